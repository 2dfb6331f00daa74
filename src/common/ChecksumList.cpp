/*
 * Recognises a checksum list from its first line and cuts it into pairs of name and checksum.
 * Detect pulls further text through its callbacks and fills a Request, whose three fields are the
 * arguments Entries takes.
 */
#include "common/ChecksumList.h"

#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace ChecksumList {

namespace {

std::string separatorOf(const std::string& text) {
    // Two spaces are tested first, since text that holds them would also pass the test for one.
    if (text.find("  ") != std::string::npos)
        return "  ";
    if (text.find(' ') != std::string::npos)
        return " ";
    return {};
}

// Blanks around a column of a padded row.
std::string column(std::string_view s, const std::string& separator) {
    // Trimming comes before the search, or leftover padding would count as a separator. With two
    // spaces as separator and five between "a.zip" and "1234", the second column arrives as three
    // spaces and "1234", and gives "1234".
    std::string text = rt::Trim(s);
    const std::size_t end = text.find(separator);
    if (end != std::string::npos)
        text = rt::Trim(std::string_view(text).substr(0, end));
    return text;
}

} // namespace

Detection Detect(const std::string& firstLine, const std::function<std::string()>& readLine,
                 const std::function<std::string()>& readRest) {
    if (rt::StartsWithCI(firstLine, "NAME")) {
        const std::string ruler = readLine();
        std::string separator = separatorOf(ruler);
        if (separator.empty())
            return {Detection::Unusable, {}};
        return {Detection::List, Request{readRest(), std::move(separator), false}};
    }
    const std::size_t space = firstLine.find(' ');
    const std::size_t firstField = space == std::string::npos ? firstLine.size() : space;
    if (firstField != 32)
        return {};
    // The first line is itself a row here, so it is put back in front of the rest.
    std::string text = firstLine + "\r" + readRest();
    std::string separator = separatorOf(text);
    if (separator.empty())
        return {Detection::Unusable, {}};
    return {Detection::List, Request{std::move(text), std::move(separator), true}};
}

std::vector<Entry> Entries(const std::string& text, const std::string& separator, bool hashFirst) {
    std::vector<Entry> out;
    if (separator.empty())
        return out;
    // Without the hyphens find gives npos, and substr keeps the whole text.
    std::string body = text.substr(0, text.find("----------"));
    // CR LF is replaced first, so that a pair becomes one CR and not two.
    body = rt::ReplaceAllB(rt::ReplaceAllB(body, "\r\n", "\r"), "\n", "\r");
    for (const std::string& line : rt::SplitFieldsB(body, "\r")) {
        rt::yieldToLoop();
        const std::size_t at = line.find(separator);
        if (at == std::string::npos)
            continue;
        std::string first = column(std::string_view(line).substr(0, at), separator);
        std::string second =
            column(std::string_view(line).substr(at + separator.size()), separator);
        Entry e = hashFirst ? Entry{std::move(second), std::move(first)}
                            : Entry{std::move(first), std::move(second)};
        if (e.name.empty() || e.checksum.empty())
            continue;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace ChecksumList
