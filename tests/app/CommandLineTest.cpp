#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using app::CommandLine;
using app::SecondStartMessage;
using Messages = std::vector<SecondStartMessage>;

struct Case {
    const char* name;
    std::vector<std::string> args;
    Messages messages;
    const char* error;
};

const Case kCases[] = {
    {"Nothing", {}, {}, ""},
    {"EachVerb",
     {"--uasw", "http://h/a", "--uamw", "http://h/b", "--extu", "http://h/c"},
     {{"uasw", "http://h/a"}, {"uamw", "http://h/b"}, {"extu", "http://h/c"}},
     ""},
    {"FilesBecomeAbsoluteInOrder",
     {"list.txt", "--uasw", "http://h/a", "../x/y.txt", "/abs/z.txt"},
     {{"odoc", "/work/dir/list.txt"},
      {"uasw", "http://h/a"},
      {"odoc", "/work/x/y.txt"},
      {"odoc", "/abs/z.txt"}},
     ""},
    {"AURLMayLookLikeAnOption", {"--uasw", "--extu"}, {{"uasw", "--extu"}}, ""},
    {"VerbWithoutURL", {"http://h/", "--uasw"}, {}, "--uasw needs a URL"},
    {"UnknownOption", {"--open", "x"}, {}, "unknown option --open"},
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
    const Case& c = GetParam();
    const CommandLine::Result r = CommandLine::Parse(c.args, "/work/dir");
    EXPECT_EQ(r.error, c.error);
    if (r.error.empty()) {
        EXPECT_EQ(r.messages, c.messages);
    }
}

INSTANTIATE_TEST_SUITE_P(App, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
