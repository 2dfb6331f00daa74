#include "net/SaveFolderRules.h"

#include "common/FieldCursor.h"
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
    return URLText(WebURL::ReadingOf(inURL));
}

std::string URLText(const WebURL::Reading& url) {
    // An http or https URL names the host it is fetched from: a backslash
    // ends the host as it does for the fetch, so "http://evil\\@good/" is a
    // file of host evil. Its levels stay as written, for Walk to skip "."
    // and "..".
    if (!url.valid)
        return rt::ReplaceAllB(myNTFCF::MG_nthField(url.text, "//", 2), ":", "_");
    // The URL as it is asked for, read as every client reads it: no user
    // name or password in a folder's name, the path "/" before a query, and
    // no fragment. The host stays as written, as the user reads it.
    std::string asked = url.scheme + "://" + url.host;
    if (url.hasPort)
        asked += ":" + url.port;
    if (!url.path.empty() || !url.query.empty())
        asked += (url.path.empty() ? std::string("/") : url.path) + url.query;
    return rt::ReplaceAllB(myNTFCF::MG_nthField(asked, "//", 2), ":", "_");
}

namespace {

// The folder names of the URL text U (URLText), read once per rule.
std::vector<std::string> allNames(const std::string& u) {
    return fields(u, 1, myNTFCF::MG_countFields(u, "/") - 1);
}

std::string oneUpName(const std::string& u) {
    return myNTFCF::MG_nthField(u, "/", myNTFCF::MG_countFields(u, "/") - 1);
}

std::string rootName(const std::string& u) {
    return myNTFCF::MG_nthField(u, "/", 1);
}

} // namespace

std::vector<std::string> DirectoryAllNames(std::string_view inURL) {
    return allNames(URLText(inURL));
}

std::string Directory1UpName(std::string_view inURL) {
    return oneUpName(URLText(inURL));
}

std::string DirectoryRootName(std::string_view inURL) {
    return rootName(URLText(inURL));
}

std::vector<std::string> DirectoryRand1UpNames(std::string_view inURL) {
    const std::string u = URLText(inURL);
    return {rootName(u), oneUpName(u)};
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
    const int method = rule >= 5 ? rule - 5 : rule;
    if (method == 0)
        return names;
    const std::string u = URLText(inURL);
    switch (method) {
    case 1:
        append(names, allNames(u));
        break;
    case 2:
        names.push_back(oneUpName(u));
        break;
    case 3:
        names.push_back(rootName(u));
        break;
    case 4:
        names.push_back(rootName(u));
        names.push_back(oneUpName(u));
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
