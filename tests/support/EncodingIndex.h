#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bm::test {

// One line of an index file of the Encoding Standard: a pointer and the code
// point it stands for.
struct IndexEntry {
    unsigned pointer;
    char32_t code;
};

// The index of that name as the program's sources keep it
// (src/runtime/indexes/index-<name>.txt), read line by line: the tests check
// the program against the published file, not against its generated tables.
inline std::vector<IndexEntry> ReadEncodingIndex(const std::string& name) {
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/../../src/runtime/indexes/index-" + name +
                     ".txt");
    EXPECT_TRUE(in) << name;
    std::vector<IndexEntry> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        unsigned pointer = 0;
        std::string code;
        fields >> pointer >> code;
        out.push_back({pointer, static_cast<char32_t>(std::stoul(code, nullptr, 16))});
    }
    return out;
}

} // namespace bm::test
