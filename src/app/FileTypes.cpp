/*
 * Decides from a file's name whether it belongs to a named type. Matches looks the type up with
 * Find, which scans the fixed table held by All.
 */
#include "app/FileTypes.h"

#include "runtime/Text.h"

const std::vector<FileTypes::FileType>& FileTypes::All() {
    // Built on the first call and kept until the program ends, so pointers returned by Find stay
    // valid.
    static const std::vector<FileType> types = {
        {"text/plain", {"asc", "ascii", "text", "txt"}, "TEXT", "****"},
        {"special/any", {}, "????", "????"},
        {"crc/text", {"crc", "md5"}, "????", "????"},
        {"text/ttro", {"txt"}, "ttro", "****"},
        {"www/msie", {}, "WAFF", "****"},
        {"rtf", {"rtf"}, "????", "????"},
        {"All", {}, "????", "????"},
    };
    return types;
}

const FileTypes::FileType* FileTypes::Find(const std::string& name) {
    for (const FileType& t : All())
        if (t.name == name)
            return &t;
    return nullptr;
}

bool FileTypes::Matches(const std::string& typeName, const std::string& fileName) {
    const FileType* t = Find(typeName);
    if (!t)
        return false;
    // Tested before the dot, so that such a type also admits names without an extension.
    if (t->extensions.empty())
        return true;
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Only the last part counts: "a.tar.TXT" gives "TXT", which matches "txt".
    const std::string ext = fileName.substr(dot + 1);
    for (const std::string& e : t->extensions)
        if (rt::EqualsCI(ext, e))
            return true;
    return false;
}
