// The include rules between the program's folders, read from the sources:
// a window reaches a window of another subsystem only through the
// application, the subsystems below the download windows include nothing of
// them, and the layers below the windows include nothing of app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace include_rules {

namespace fs = std::filesystem;

const fs::path kSources = fs::path(BM_TEST_DATA_DIR) / ".." / ".." / "src";

struct Include {
    std::string file; // relative to src/, with "/"
    std::string target;
};

std::vector<Include> allIncludes() {
    std::vector<Include> out;
    for (const auto& entry : fs::recursive_directory_iterator(kSources)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
            continue;
        const std::string file = fs::relative(entry.path(), kSources).generic_string();
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            const std::string mark = "#include \"";
            if (line.rfind(mark, 0) != 0)
                continue;
            const std::size_t end = line.find('"', mark.size());
            if (end != std::string::npos)
                out.push_back({file, line.substr(mark.size(), end - mark.size())});
        }
    }
    return out;
}

std::string topFolder(const std::string& path) {
    return path.substr(0, path.find('/'));
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

struct Rule {
    const char* name;
    // Folders whose files the rule reads.
    std::set<std::string> from;
    // Whether an include of `target` by `file` breaks the rule.
    bool (*breaks)(const std::string& file, const std::string& target);
};

const std::set<std::string> kWindowSubsystems{"multi", "single", "items",  "intake",
                                              "prefs", "forms",  "extract"};

const Rule kRules[] = {
    {"a window includes no window of another subsystem", kWindowSubsystems,
     [](const std::string& file, const std::string& target) {
         const std::string from = topFolder(file);
         const std::string to = topFolder(target);
         return startsWith(file, from + "/ui/") && kWindowSubsystems.count(to) != 0 && to != from &&
                startsWith(target, to + "/ui/");
     }},
    {"nothing below the download windows includes them",
     {"items", "extract", "intake", "prefs", "forms"},
     [](const std::string&, const std::string& target) {
         return startsWith(target, "multi/") || startsWith(target, "single/");
     }},
    {"the layers below the windows include nothing of app/",
     {"common", "net", "transfer", "scripts", "extract", "settings"},
     [](const std::string&, const std::string& target) {
         return startsWith(target, "app/");
     }},
};

TEST(IncludeRules, EveryFolderKeepsItsRules) {
    const std::vector<Include> includes = allIncludes();
    ASSERT_GT(includes.size(), 100u) << "no sources under " << kSources;
    for (const Rule& rule : kRules) {
        SCOPED_TRACE(rule.name);
        for (const Include& i : includes)
            if (rule.from.count(topFolder(i.file)) != 0 && rule.breaks(i.file, i.target))
                ADD_FAILURE() << i.file << " includes " << i.target;
    }
}

} // namespace include_rules
