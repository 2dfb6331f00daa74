#include "common/InterfaceTexts.h"

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

// The Japanese table as the build ships it beside the program.
const std::filesystem::path kShipped = BM_BINARY_DIR "/src/translations";

// Sets the language variables for one case and puts them back afterwards.
class LanguageEnv {
public:
    explicit LanguageEnv(const std::map<std::string, std::string>& values) {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            saved_[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
            auto it = values.find(name);
            if (it == values.end())
                qunsetenv(name);
            else
                qputenv(name, QByteArray::fromStdString(it->second));
        }
    }
    LanguageEnv(const LanguageEnv&) = delete;
    LanguageEnv& operator=(const LanguageEnv&) = delete;
    ~LanguageEnv() {
        for (const auto& [name, value] : saved_)
            value ? qputenv(name.c_str(), *value) : qunsetenv(name.c_str());
        InterfaceTexts::Reset();
    }

private:
    std::map<std::string, std::optional<QByteArray>> saved_;
};

TEST(JapaneseTexts, EveryKeyHasAJapaneseText) {
    LanguageEnv env(std::map<std::string, std::string>{{"LANG", "ja_JP.UTF-8"}});
    InterfaceTexts::LoadTable("", kShipped, InterfaceTexts::UserLanguages());
    ASSERT_EQ(InterfaceTexts::All().size(), 54u);
    for (const auto& e : InterfaceTexts::All()) {
        const std::string text = e.text();
        EXPECT_FALSE(text.empty()) << e.key;
        // "URL" is the same word in both languages.
        if (std::string(e.defaultText) != "URL") {
            EXPECT_NE(text, e.defaultText) << e.key;
        }
    }
    EXPECT_EQ(S_Menu::Copy(), "コピー");
    EXPECT_EQ(S_WindowText::DownloadWindow_PushButton(), "ダウンロード");
}

struct LanguageCase {
    const char* name;
    std::map<std::string, std::string> env;
    const char* copy;
};

const LanguageCase kLanguages[] = {
    {"LangJapanese", {{"LANG", "ja_JP.UTF-8"}}, "コピー"},
    {"LangEnglish", {{"LANG", "en_US.UTF-8"}}, "Copy"},
    {"NoLanguageSet", {}, "Copy"},
    {"LcAllWinsOverLang", {{"LC_ALL", "ja_JP.eucJP"}, {"LANG", "en_US.UTF-8"}}, "コピー"},
    {"LcMessagesWinsOverLang", {{"LC_MESSAGES", "en_GB"}, {"LANG", "ja_JP.UTF-8"}}, "Copy"},
    {"LanguageListFirst", {{"LANGUAGE", "fr:ja"}, {"LANG", "en_US.UTF-8"}}, "コピー"},
    {"PosixLocale", {{"LANG", "C.UTF-8"}}, "Copy"},
};

class JapaneseByEnvironment : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(JapaneseByEnvironment, ChoosesTheTable) {
    LanguageEnv env(GetParam().env);
    InterfaceTexts::LoadTable("", kShipped, InterfaceTexts::UserLanguages());
    EXPECT_EQ(S_Menu::Copy(), GetParam().copy);
}

INSTANTIATE_TEST_SUITE_P(JapaneseTexts, JapaneseByEnvironment, ::testing::ValuesIn(kLanguages),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
