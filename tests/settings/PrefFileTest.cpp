#include "SettingsFixture.h"

#include "runtime/StandardFolders.h"
#include "settings/PrefFile.h"
#include "settings/PrefProperty.h"
#include "settings/prefa.h"
#include "support/ScopedPref.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <variant>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using settings_test::Mode;
using settings_test::ReadText;
using settings_test::SettingsFixture;
using settings_test::WriteText;
using Kept = PrefProperty::Storage;

template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

bool sameValue(const prefa& a, const prefa& b, const PrefProperty& p) {
    return std::visit([&](auto member) { return a.*member == b.*member; }, p.Field);
}

prefa firstRunValues() {
    prefa p;
    p.SetDefaults();
    return p;
}

// Gives every setting a value of its own, different from its first-run value
// and from every other setting's: the texts carry the bytes the file must
// escape or keep as they are.
class DistinctValues {
public:
    void Fill(prefa& p) {
        for (const PrefProperty& row : PrefProperty::All())
            std::visit([&](auto member) { set(p.*member); }, row.Field);
        // Values the rest of the program compares byte for byte, and the
        // corners of the number forms.
        p.Proxy = "ランダム";
        p.Referer = "";
        p.ScriptSelReferer = "参照元\\スクリプト";
        p.UserAgent = "UA with\ttab, back\\slash and\r\nline break";
        p.DownloadSize = 1e10;
        p.DownloadBufferSize = 0.1 + 0.2;
        p.Retry = std::numeric_limits<int32_t>::min();
        p.TimeOut = std::numeric_limits<int32_t>::max();
        p.FilterLink = {1, -1};
        p.AuthorizationPass = "pass\tword\\ひみつ";
    }

private:
    void set(int32_t& v) {
        ++n_;
        v = (n_ % 2 ? -1 : 1) * (1000 + n_);
    }
    void set(double& v) {
        ++n_;
        v = -n_ - 0.25;
    }
    void set(bool& v) { v = true; }
    void set(std::string& v) {
        static const char* const kForms[] = {"ランダム",     "back\\slash",    "two\nlines",
                                             "cr\rtoo",      "a\ttab",         "\\n stays text",
                                             "ends with \\", " spaced = path/"};
        ++n_;
        v = std::string(kForms[n_ % std::size(kForms)]) + " #" + std::to_string(n_);
    }
    template <class T, std::size_t N> void set(std::array<T, N>& cells) {
        for (T& c : cells)
            set(c);
    }
    void set(std::vector<std::string>& list) { list = {"kept for", "one run only"}; }
    void set(std::vector<std::array<std::string, 11>>& table) {
        table.assign(1, {});
        table[0][0] = "one.usc";
    }

    int n_ = 0;
};

class PrefFileTest : public SettingsFixture {};

TEST_F(PrefFileTest, EverySettingKeptBetweenRunsReadsBackEqual) {
    prefa written;
    DistinctValues().Fill(written);
    const prefa defaults = firstRunValues();
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept != Kept::None) {
            ASSERT_FALSE(sameValue(written, defaults, p)) << p.Name << " keeps its default";
        }
    }

    auto store = Store();
    ASSERT_EQ(PrefFile::Write(written, true, folder, store), PrefFile::WriteResult::Written);

    prefa read;
    auto freshStore = Store();
    ASSERT_EQ(PrefFile::Read(read, folder, freshStore), PrefFile::ReadResult::Read);
    const prefa created;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept == Kept::None) {
            EXPECT_TRUE(sameValue(read, created, p)) << p.Name << " came back from the file";
        } else if (std::string_view(p.Name) != "BunkatsuMaeCheck") {
            EXPECT_TRUE(sameValue(read, written, p)) << p.Name;
        }
    }
    EXPECT_EQ(read.BunkatsuMaeCheck, 1) << "forced on at every start";
}

TEST_F(PrefFileTest, FileHoldsOneLinePerKeptValueAndNothingElse) {
    prefa written;
    DistinctValues().Fill(written);
    auto store = Store();
    ASSERT_EQ(PrefFile::Write(written, true, folder, store), PrefFile::WriteResult::Written);
    const rt::FolderItem file = folder.Folder.Child(PrefFile::kFileName);
    const std::string text = ReadText(file);

    EXPECT_EQ(Mode(file), 0600u);
    std::set<std::string> keys;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "last line has no line end";
        const std::string line = text.substr(start, end - start);
        EXPECT_EQ(line.find('\r'), std::string::npos) << line;
        EXPECT_EQ(line.find('\t'), std::string::npos) << line;
        const std::size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        keys.insert(line.substr(0, eq));
        start = end + 1;
    }
    std::set<std::string> expected;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept != Kept::File)
            continue;
        std::visit(Overloaded{[&]<class T, std::size_t N>(std::array<T, N> prefa::*) {
                                  for (std::size_t i = 0; i < N; ++i)
                                      expected.insert(std::string(p.Name) + "(" +
                                                      std::to_string(i) + ")");
                              },
                              [&](auto) {
                                  expected.insert(p.Name);
                              }},
                   p.Field);
    }
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(keys.size(), 158u) << "154 settings, four of them two-element arrays";
    EXPECT_EQ(text.find("pass"), std::string::npos) << "a password reached the file";
    EXPECT_EQ(text.find("ひみつ"), std::string::npos) << "a password reached the file";
    EXPECT_NE(text.find("Proxy=ランダム\n"), std::string::npos);
    EXPECT_EQ(store.Read("AuthorizationPass"), written.AuthorizationPass);
}

TEST_F(PrefFileTest, DoublesKeepEveryBit) {
    const double values[] = {
        1e10, 0.1 + 0.2, 32, -0.5, 1.7976931348623157e308, 5e-324, -2.5e-300, 123456789012345678.0};
    for (const double v : values) {
        prefa written;
        written.DownloadSize = v;
        prefa read;
        PrefFile::Apply(PrefFile::Format(written), read);
        EXPECT_EQ(read.DownloadSize, v) << v;
    }
}

struct LenientCase {
    const char* name;
    const char* text;
    std::function<void(const prefa&)> check;
};

const LenientCase kLenientCases[] = {
    {"LeadingNumber", "TimeOut=12x",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 12);
     }},
    {"GarbageIsZero", "Retry=abc",
     [](const prefa& p) {
         EXPECT_EQ(p.Retry, 0);
     }},
    {"EmptyIsZero", "Retry=",
     [](const prefa& p) {
         EXPECT_EQ(p.Retry, 0);
     }},
    {"BlanksAndSign", "Retry=  -7 ",
     [](const prefa& p) {
         EXPECT_EQ(p.Retry, -7);
     }},
    {"FractionCutOff", "MaxDownload=3.9",
     [](const prefa& p) {
         EXPECT_EQ(p.MaxDownload, 3);
     }},
    {"IntegerClamped", "Retry=99999999999",
     [](const prefa& p) {
         EXPECT_EQ(p.Retry, std::numeric_limits<int32_t>::max());
     }},
    {"DoubleLeadingNumber", "DownloadSize=1.5e3 bytes",
     [](const prefa& p) {
         EXPECT_EQ(p.DownloadSize, 1500);
     }},
    {"DoubleGarbage", "DownloadBufferSize=KB",
     [](const prefa& p) {
         EXPECT_EQ(p.DownloadBufferSize, 0);
     }},
    {"MissingKeysKeepFirstRunValues", "TimeOut=7",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 7);
         EXPECT_EQ(p.Retry, 5);
         EXPECT_EQ(p.Referer, "Server");
         EXPECT_EQ(p.DownloadBufferSize, 32);
     }},
    {"UnknownKeyIgnored", "NoSuchSetting=5\nTimeOut=8",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 8);
     }},
    {"KeyLetterCaseIgnored", "timeout=9\nKIDOU_DROPWINDOW=1",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 9);
         EXPECT_EQ(p.kidou_DropWindow, 1);
     }},
    {"CRLFLines", "TimeOut=10\r\nRetry=2\r\n",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 10);
         EXPECT_EQ(p.Retry, 2);
     }},
    {"CRLines", "TimeOut=11\rRetry=3\r",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 11);
         EXPECT_EQ(p.Retry, 3);
     }},
    {"ByteOrderMark", "\xEF\xBB\xBFTimeOut=12",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 12);
     }},
    {"LineWithoutEqualsSkipped", "garbage line\nTimeOut=13",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 13);
     }},
    {"LastLineWins", "TimeOut=1\nTimeOut=14",
     [](const prefa& p) {
         EXPECT_EQ(p.TimeOut, 14);
     }},
    {"ValueHoldsEquals", "UserAgent=a=b",
     [](const prefa& p) {
         EXPECT_EQ(p.UserAgent, "a=b");
     }},
    {"ValueKeepsBlanks", "Referer= x ",
     [](const prefa& p) {
         EXPECT_EQ(p.Referer, " x ");
     }},
    {"UnknownEscapeKept", "Referer=C:\\q\\",
     [](const prefa& p) {
         EXPECT_EQ(p.Referer, "C:\\q\\");
     }},
    {"ArrayElements", "FilterLink(0)=1\nFilterLink(1)=-1\nFilter_Text(1)=x",
     [](const prefa& p) {
         EXPECT_EQ(p.FilterLink, (std::array<int32_t, 2>{1, -1}));
         EXPECT_EQ(p.Filter_Text[1], "x");
     }},
    {"BadArrayIndexIgnored", "FilterLink(2)=5\nFilterLink=5\nFilterLink(x)=5\nTimeOut(0)=5",
     [](const prefa& p) {
         EXPECT_EQ(p.FilterLink, (std::array<int32_t, 2>{0, 0}));
         EXPECT_EQ(p.TimeOut, 30);
     }},
    {"SettingsNotKeptIgnored",
     "QuickURLFilter=1\nCustomHeader(0)=X: y\nDebugHTTPLog=1\nAuthorizationList=a\t\tb",
     [](const prefa& p) {
         EXPECT_EQ(p.QuickURLFilter, 0);
         EXPECT_EQ(p.CustomHeader[0], "");
         EXPECT_FALSE(p.DebugHTTPLog);
         EXPECT_TRUE(p.AuthorizationList.empty());
     }},
};

class LenientReadTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientReadTest, ReadsWhatItCan) {
    prefa p;
    p.SetDefaults();
    PrefFile::Apply(GetParam().text, p);
    GetParam().check(p);
}

INSTANTIATE_TEST_SUITE_P(Lines, LenientReadTest, ::testing::ValuesIn(kLenientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefFileTest, TruncatedFileIsUnreadableAndKeepsFirstRunValuesForWhatIsCut) {
    prefa written;
    DistinctValues().Fill(written);
    const std::string full = PrefFile::Format(written);
    // Cut inside the key of a line half-way through, as a crash of an
    // editor might leave it.
    const std::size_t lastWholeLineEnd = full.find('\n', full.size() / 2);
    WriteText(folder.Folder.Child(PrefFile::kFileName), full.substr(0, lastWholeLineEnd + 4));

    prefa read;
    auto store = Store();
    std::string problem;
    ASSERT_EQ(PrefFile::Read(read, folder, store, &problem), PrefFile::ReadResult::Unreadable);
    EXPECT_EQ(problem, "it is cut short");
    const prefa defaults = firstRunValues();
    const std::string lines = "\n" + full;
    int kept = 0, cutOff = 0;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept != Kept::File || std::string_view(p.Name) == "BunkatsuMaeCheck")
            continue;
        // The last line of the setting (element 1 of an array).
        std::size_t at = lines.find("\n" + std::string(p.Name) + "(1)=");
        if (at == std::string::npos)
            at = lines.find("\n" + std::string(p.Name) + "=");
        ASSERT_NE(at, std::string::npos) << p.Name;
        if (full.find('\n', at) <= lastWholeLineEnd) {
            EXPECT_TRUE(sameValue(read, written, p)) << p.Name;
            ++kept;
        } else {
            EXPECT_TRUE(sameValue(read, defaults, p)) << p.Name;
            ++cutOff;
        }
    }
    EXPECT_GT(kept, 50);
    EXPECT_GT(cutOff, 50);
}

struct WholeCase {
    const char* name;
    std::string bytes;
    PrefFile::ReadResult result;
    const char* problem;
};

const WholeCase kWholeCases[] = {
    {"EndsInLF", "TimeOut=45\n", PrefFile::ReadResult::Read, ""},
    {"EndsInCR", "TimeOut=45\r", PrefFile::ReadResult::Read, ""},
    {"WithAByteOrderMark", "\xEF\xBB\xBFTimeOut=45\r\n", PrefFile::ReadResult::Read, ""},
    {"LastLineWithoutBreak", "TimeOut=45\nRetry=3", PrefFile::ReadResult::Unreadable,
     "it is cut short"},
    {"Empty", "", PrefFile::ReadResult::Unreadable, "it is cut short"},
    {"InvalidUTF8", "TimeOut=45\nProxy=\xC3\n", PrefFile::ReadResult::Unreadable,
     "it is not UTF-8 text"},
    {"NulByte", std::string("TimeOut=45\n\0\n", 13), PrefFile::ReadResult::Unreadable,
     "it is not UTF-8 text"},
};

class WholeFileTest : public SettingsFixture, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeFileTest, OnlyAWholeUTF8FileIsRead) {
    const WholeCase& c = GetParam();
    WriteText(folder.Folder.Child(PrefFile::kFileName), c.bytes);
    prefa read;
    auto store = Store();
    std::string problem;
    EXPECT_EQ(PrefFile::Read(read, folder, store, &problem), c.result);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(read.BunkatsuMaeCheck, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, WholeFileTest, ::testing::ValuesIn(kWholeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrefFileTest, AFileItsOwnerMayNotReadIsUnreadableAndStaysSo) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    const rt::FolderItem file = folder.Folder.Child(PrefFile::kFileName);
    WriteText(file, "TimeOut=45\n");
    ASSERT_EQ(::chmod(file.Path().c_str(), 0040), 0);
    prefa read;
    auto store = Store();
    std::string problem;
    EXPECT_EQ(PrefFile::Read(read, folder, store, &problem), PrefFile::ReadResult::Unreadable);
    EXPECT_EQ(problem, "Permission denied");
    EXPECT_EQ(read.TimeOut, firstRunValues().TimeOut);
    EXPECT_EQ(Mode(file), 0000u) << "tightened, never opened up";
}

TEST_F(PrefFileTest, ReadingTakesTheGroupAndOtherBitsOffTheFile) {
    const rt::FolderItem file = folder.Folder.Child(PrefFile::kFileName);
    WriteText(file, "TimeOut=45\n");
    ASSERT_EQ(::chmod(file.Path().c_str(), 0664), 0);
    prefa read;
    auto store = Store();
    ASSERT_EQ(PrefFile::Read(read, folder, store), PrefFile::ReadResult::Read);
    EXPECT_EQ(read.TimeOut, 45);
    EXPECT_EQ(Mode(file), 0600u);
}

TEST_F(PrefFileTest, PasswordInClearInAnOlderFileMovesToTheStore) {
    const rt::FolderItem file = folder.Folder.Child(PrefFile::kFileName);
    WriteText(file, "TimeOut=20\nAuthorizationPass=old\\tsecret\n");
    auto store = Store();
    ASSERT_TRUE(store.Write("AuthorizationPass", "stale"));

    prefa read;
    ASSERT_EQ(PrefFile::Read(read, folder, store), PrefFile::ReadResult::Read);
    EXPECT_EQ(read.AuthorizationPass, "old\tsecret");

    ASSERT_EQ(PrefFile::Write(read, true, folder, store), PrefFile::WriteResult::Written);
    EXPECT_EQ(ReadText(file).find("secret"), std::string::npos);
    EXPECT_EQ(store.Read("AuthorizationPass"), "old\tsecret");

    prefa again;
    ASSERT_EQ(PrefFile::Read(again, folder, store), PrefFile::ReadResult::Read);
    EXPECT_EQ(again.AuthorizationPass, "old\tsecret");
}

TEST_F(PrefFileTest, EmptyPasswordLeavesTheStore) {
    auto store = Store();
    prefa p;
    p.AuthorizationPass = "first";
    ASSERT_EQ(PrefFile::Write(p, true, folder, store), PrefFile::WriteResult::Written);
    p.AuthorizationPass.clear();
    ASSERT_EQ(PrefFile::Write(p, true, folder, store), PrefFile::WriteResult::Written);
    EXPECT_FALSE(store.Read("AuthorizationPass").has_value());
}

TEST_F(PrefFileTest, NothingWrittenBeforeStartUpHasFinished) {
    auto store = Store();
    prefa p;
    p.AuthorizationPass = "never";
    EXPECT_EQ(PrefFile::Write(p, false, folder, store), PrefFile::WriteResult::NotOpen);
    EXPECT_FALSE(folder.Folder.Child(PrefFile::kFileName).Exists());
    EXPECT_FALSE(store.Read("AuthorizationPass").has_value());
}

TEST_F(PrefFileTest, LockedFolderIsNeitherReadNorWritten) {
    // A file where the Preferences folder should be: nothing can be created
    // there, for root as for anyone.
    const rt::FolderItem blocker = root.Child("config");
    WriteText(blocker, "not a folder");
    const SettingsFolder::Resolution locked = SettingsFolder::Resolve(root.Child("app"), blocker);
    ASSERT_TRUE(locked.Locked);

    rt::CredentialStore store(locked.Folder, rt::CredentialStore::Backend::FileOnly);
    prefa p;
    p.TimeOut = 77;
    EXPECT_EQ(PrefFile::Read(p, locked, store), PrefFile::ReadResult::Locked);
    EXPECT_EQ(p.TimeOut, 77) << "a locked read leaves the settings alone";
    EXPECT_EQ(PrefFile::Write(p, true, locked, store), PrefFile::WriteResult::Locked);
    EXPECT_EQ(ReadText(blocker), "not a folder");
}

// The start-up path as the application takes it, with the user's folders
// moved into a temporary home.
class FirstRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        ASSERT_FALSE(rt::SpecialFolder::ApplicationFolder().Child("pref").Exists())
            << "a settings folder beside the test program would take precedence";
        save("HOME", home_.path().toStdString());
        // Without a session bus the credential store keeps to its file in the
        // temporary home, never touching the user's keyring.
        save("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        save("XDG_RUNTIME_DIR", std::nullopt);
        save("XDG_CONFIG_HOME", home_.path().toStdString() + "/config");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void save(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    std::string Home() const { return home_.path().toStdString(); }

    QTemporaryDir home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

using Stated = std::variant<int32_t, double, std::string>;

// The first-run values the program states; every setting not listed here
// starts at 0, false or empty.
const std::pair<const char*, Stated> kStatedFirstRunValues[] = {
    {"ExTimeOut", 30},
    {"ExRetry", 3},
    {"URLListSave", 1},
    {"Renbantenkai", 1},
    {"Retry", 5},
    {"ReTryTimerTicks", 5000},
    {"ListEndRetry", 1},
    {"TimeOut", 30},
    {"GuessFileName", 1},
    {"KakuchoshiSuisoku", 1},
    {"KakuchoshiHogo", 1},
    {"bunkatuDL", 1},
    {"DownloadBufferSize", 32.0},
    {"MaxDownload", 2},
    {"LimitSpeed", std::string("100")},
    {"BunkatsuMaeCheck", 1},
    {"DownloadwindowMkeika", 1},
    {"MDLwindowListSave", 1},
    {"SDLwindowListSave", 1},
    {"URLEncodeCheck", 1},
    {"Referer", std::string("Server")},
    {"UserAgentCheck", 1},
    {"UserAgent", std::string("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 5.1; Trident/4.0)")},
    {"ErrorLogCheck", 1},
};

TEST_F(FirstRunTest, EmptyConfigFolderGivesTheStatedValuesAndTheDownloadFolder) {
    bm::test::ScopedPref pref;
    ASSERT_EQ(PrefFile::Read(*pref), PrefFile::ReadResult::FirstRun);

    EXPECT_TRUE(rt::FolderItem(Home() + "/config/Brackenmoore").Directory());
    const std::string downloads = Home() + "/Documents/Brackenmoore Downloads";
    EXPECT_EQ(pref->DLFolder, downloads);
    EXPECT_TRUE(rt::FolderItem(downloads).Directory());

    const prefa created;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (std::string_view(p.Name) == "DLFolder")
            continue;
        const auto stated =
            std::find_if(std::begin(kStatedFirstRunValues), std::end(kStatedFirstRunValues),
                         [&](const auto& row) { return row.first == std::string_view(p.Name); });
        if (stated == std::end(kStatedFirstRunValues)) {
            EXPECT_TRUE(sameValue(*pref, created, p)) << p.Name << " should start empty";
            continue;
        }
        std::visit(Overloaded{[&](int32_t prefa::*m) {
                                  EXPECT_EQ(Stated(pref.get()->*m), stated->second) << p.Name;
                              },
                              [&](double prefa::*m) {
                                  EXPECT_EQ(Stated(pref.get()->*m), stated->second) << p.Name;
                              },
                              [&](std::string prefa::*m) {
                                  EXPECT_EQ(Stated(pref.get()->*m), stated->second) << p.Name;
                              },
                              [&](auto) {
                                  ADD_FAILURE() << p.Name << " has no stated value";
                              }},
                   p.Field);
    }
}

TEST_F(FirstRunTest, ExistingDownloadFolderIsLeftAsItIs) {
    const rt::FolderItem downloads(Home() + "/Documents/Brackenmoore Downloads");
    ASSERT_TRUE(std::filesystem::create_directories(downloads.Path()));
    settings_test::WriteText(downloads.Child("kept.bin"), "data");

    bm::test::ScopedPref pref;
    ASSERT_EQ(PrefFile::Read(*pref), PrefFile::ReadResult::FirstRun);
    EXPECT_EQ(settings_test::ReadText(downloads.Child("kept.bin")), "data");
}

TEST_F(FirstRunTest, SecondStartReadsWhatTheFirstWrote) {
    {
        bm::test::ScopedPref pref;
        ASSERT_EQ(PrefFile::Read(*pref), PrefFile::ReadResult::FirstRun);
        pref->TimeOut = 45;
        ASSERT_EQ(PrefFile::Write(*pref, true), PrefFile::WriteResult::Written);
    }
    bm::test::ScopedPref pref;
    ASSERT_EQ(PrefFile::Read(*pref), PrefFile::ReadResult::Read);
    EXPECT_EQ(pref->TimeOut, 45);
}

} // namespace
