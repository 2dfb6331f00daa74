#include "net/SaveFolderRules.h"

#include "common/FieldCursor.h"
#include "common/URIed.h"
#include "common/WebURL.h"
#include "common/myNTFCF.h"
#include "net/NameSafety.h"
#include "net/ScriptHooks.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"

namespace SaveFolderRules {

namespace {

// Fields `first` to `last` of `text` split at "/".
std::vector<std::string> fields(const std::string& text, int first, int last) {
    std::vector<std::string> names;
    myNTFCF::FieldCursor cursor(text, "/");
    for (int k = first; k <= last; ++k)
        names.push_back(cursor.NthField(k));
    return names;
}

void append(std::vector<std::string>& to, std::vector<std::string> names) {
    to.insert(to.end(), std::make_move_iterator(names.begin()),
              std::make_move_iterator(names.end()));
}

} // namespace

std::string MP_zeroset(int n) {
    std::string text = std::to_string(n);
    if (text.size() == 1)
        text.insert(0, "0");
    return text;
}

std::string URLText(std::string_view inURL) {
    // An http or https URL names the host it is fetched from: a backslash
    // ends the host as it does for the fetch, so "http://evil\\@good/" is a
    // file of host evil. Its levels stay as written, for Walk to skip "."
    // and "..".
    const std::string read = WebURL::ReadKeepingLevels(inURL);
    const URIed::URLParts parts = URIed::SplitURL(read);
    if (!parts.valid)
        return rt::ReplaceAllB(myNTFCF::MG_nthField(read, "//", 2), ":", "_");
    // The URL as it is asked for, read as every client reads it: no user
    // name or password in a folder's name, the path "/" before a query, and
    // no fragment.
    std::string asked = std::string(parts.scheme) + "://" + std::string(parts.host);
    if (parts.hasPort)
        asked += ":" + std::string(parts.port);
    if (!parts.path.empty() || !parts.query.empty())
        asked += URIed::PathAndQuery(parts);
    return rt::ReplaceAllB(myNTFCF::MG_nthField(asked, "//", 2), ":", "_");
}

std::vector<std::string> DirectoryAllNames(std::string_view inURL) {
    const std::string u = URLText(inURL);
    return fields(u, 1, myNTFCF::MG_countFields(u, "/") - 1);
}

std::string Directory1UpName(std::string_view inURL) {
    const std::string u = URLText(inURL);
    return myNTFCF::MG_nthField(u, "/", myNTFCF::MG_countFields(u, "/") - 1);
}

std::string DirectoryRootName(std::string_view inURL) {
    return myNTFCF::MG_nthField(URLText(inURL), "/", 1);
}

std::vector<std::string> DirectoryRand1UpNames(std::string_view inURL) {
    return {DirectoryRootName(inURL), Directory1UpName(inURL)};
}

std::string DirectoryDayName(const QDate& day) {
    return MP_zeroset(day.year()) + MP_zeroset(day.month()) + MP_zeroset(day.day());
}

std::vector<std::string> ScriptDirectoryNames(std::string_view path) {
    const std::string p = rt::ReplaceAllB(path, ":", "_");
    return fields(p, 1, myNTFCF::MG_countFields(p, "/") - 1);
}

bool RunsScript(int rule, RuleZero zero) {
    if (rule == 0)
        return zero == RuleZero::Script;
    return rule < 1 || rule > 9;
}

std::vector<std::string> FolderSteps(std::string_view inURL, int rule, RuleZero zero,
                                     const QDate& today, std::string_view scriptPath) {
    if (RunsScript(rule, zero))
        return ScriptDirectoryNames(scriptPath);
    std::vector<std::string> names;
    if (rule < 1 || rule > 9)
        return names;
    if (rule >= 5)
        names.push_back(DirectoryDayName(today));
    switch (rule >= 5 ? rule - 5 : rule) {
    case 1:
        append(names, DirectoryAllNames(inURL));
        break;
    case 2:
        names.push_back(Directory1UpName(inURL));
        break;
    case 3:
        names.push_back(DirectoryRootName(inURL));
        break;
    case 4:
        append(names, DirectoryRand1UpNames(inURL));
        break;
    default:
        break;
    }
    return names;
}

std::string ScriptName(std::string_view entry) {
    const std::string first = myNTFCF::MG_nthField(entry, ";", 1);
    return first.empty() ? first : first.substr(1);
}

std::string ScriptFolderPath(const std::vector<std::string>& scripts, std::string_view scriptName,
                             const std::string& inURL) {
    for (const std::string& entry : scripts) {
        if (rt::EqualsCI(ScriptName(entry), scriptName))
            return entry.empty() ? std::string() : ScriptHooks::RunFolderScript(entry, inURL);
        rt::yieldToLoop();
    }
    return {};
}

rt::FolderItem Walk(const rt::FolderItem& root, rt::FolderItem from,
                    const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        from = NameSafety::EnterFolder(root, from, name);
        rt::yieldToLoop();
    }
    return from;
}

} // namespace SaveFolderRules
