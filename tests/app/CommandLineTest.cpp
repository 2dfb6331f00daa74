#include "app/CommandLine.h"
#include "app/SecondStartCodec.h"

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
     {"list.txt", "../x/y.txt", "/abs/z.txt", "--uasw", "http://h/a"},
     {{"odoc", "/work/dir/list.txt"},
      {"odoc", "/work/x/y.txt"},
      {"odoc", "/abs/z.txt"},
      {"uasw", "http://h/a"}},
     ""},
    // The URLs of one --uamw or --uasw go to one window as one text, a line
    // each, as a drop of several lines does.
    {"EachWindowVerbTakesEveryURLUpToTheNextOptionAsOneText",
     {"--uamw", "http://h/1", "http://h/2", "--uasw", "http://h/3", "http://h/4", "--uamw",
      "http://h/5"},
     {{"uamw", "http://h/1\rhttp://h/2"},
      {"uasw", "http://h/3\rhttp://h/4"},
      {"uamw", "http://h/5"}},
     ""},
    {"ExtractionTakesEachURLAlone",
     {"--extu", "http://h/1", "http://h/2"},
     {{"extu", "http://h/1"}, {"extu", "http://h/2"}},
     ""},
    {"AfterAVerbEvenAFileNameIsAURL",
     {"--extu", "http://h/a", "list.txt"},
     {{"extu", "http://h/a"}, {"extu", "list.txt"}},
     ""},
    {"AVerbFollowedByAnOptionHasNoURL",
     {"--uasw", "--extu", "http://h/"},
     {},
     "--uasw needs a URL"},
    {"VerbWithoutURL", {"--uasw"}, {}, "--uasw needs a URL"},
    {"ABareURLIsNoFile",
     {"http://h/a"},
     {},
     "a URL needs --uamw, --uasw or --extu before it: http://h/a"},
    {"ABareURLOfAnySchemeWithSlashes",
     {"list.txt", "sftp://h/a"},
     {},
     "a URL needs --uamw, --uasw or --extu before it: sftp://h/a"},
    {"AKnownSchemeWithoutSlashes",
     {"HTTP:h/a"},
     {},
     "a URL needs --uamw, --uasw or --extu before it: HTTP:h/a"},
    {"AFileWithAColonIsAFile",
     {"notes:2024.txt", "./http:x"},
     {{"odoc", "/work/dir/notes:2024.txt"}, {"odoc", "/work/dir/http:x"}},
     ""},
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

// However many URLs follow one window option, they make one text for one
// window, which the running copy takes as it is: a window per part of the
// text would give each part its own slots.
TEST(CommandLineWindowText, EveryURLOfOneWindowOptionGoesToOneWindow) {
    for (const char* verb : {"uamw", "uasw"}) {
        SCOPED_TRACE(verb);
        std::vector<std::string> args = {std::string("--") + verb};
        std::string text;
        for (int i = 1; i <= 5000; ++i) {
            args.push_back("http://127.0.0.1:8080/downloads/file-" + std::to_string(i) + ".bin");
            text += (i > 1 ? "\r" : "") + args.back();
        }
        args.push_back("--extu");
        args.push_back("http://h/e");
        const CommandLine::Result r = CommandLine::Parse(args, "/work/dir");
        ASSERT_EQ(r.error, "");
        std::string verbs;
        for (const SecondStartMessage& m : r.messages)
            verbs += m.verb + " ";
        ASSERT_EQ(verbs, std::string(verb) + " extu ");
        EXPECT_TRUE(r.messages[0].argument == text) << "the text is not the URLs, a line each";
        EXPECT_EQ(app::SecondStartCodec::CheckBatch(r.messages), "");
    }
}

TEST(CommandLineQtOptions, TheOptionsOfTheWindowLayerAreLeftOut) {
    const std::vector<std::string> args = {
        "-platform", "offscreen",  "--uamw", "http://h/a", "--style=fusion",
        "-reverse",  "--geometry", "10x10",  "list.txt",   "-open"};
    EXPECT_EQ(CommandLine::WithoutQtOptions(args),
              (std::vector<std::string>{"--uamw", "http://h/a", "list.txt", "-open"}));
}

} // namespace
