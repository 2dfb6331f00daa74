#pragma once
#include <string>
#include <vector>

// The program's named file types, set up at start (InitFileTypes). Windows
// accept file drops by these names and filter their open dialogs with them.
// Linux files carry no Mac type and creator: a file is of a type by its
// name's extension, and a type without extensions ("special/any", "All",
// "www/msie") admits any file.
class FileTypes {
public:
    struct FileType {
        std::string name;
        // Without the dot, lower case.
        std::vector<std::string> extensions;
        std::string macType;
        std::string macCreator;
    };

    // "text/plain", "special/any", "crc/text", "text/ttro", "www/msie",
    // "rtf", "All".
    static const std::vector<FileType>& All();
    // The type of that name, or nullptr.
    static const FileType* Find(const std::string& name);
    // Whether a file of that name belongs to the type (extension compared
    // without ASCII case); false for an unknown type.
    static bool Matches(const std::string& typeName, const std::string& fileName);
};
