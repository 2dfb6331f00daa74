#include "settings/PrefProperty.h"
#include "settings/prefa.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A member added to prefa but not to the property table would be neither
// read nor written. The table's members must tile the object: between two
// listed members, and after the last, there may be padding only, never room
// for a member of the next one's alignment. (An int32 slipped into what
// would otherwise be padding before an 8-byte member is the one addition
// this cannot see.)
TEST(PrefPropertyTest, TableCoversEveryMemberOfPrefa) {
    struct Span {
        std::size_t offset, size, align;
        const char* name;
    };
    const prefa object;
    const auto* base = reinterpret_cast<const unsigned char*>(&object);
    std::vector<Span> spans;
    for (const PrefProperty& p : PrefProperty::All()) {
        std::visit(
            [&]<class T>(T prefa::*member) {
                const auto* at = reinterpret_cast<const unsigned char*>(&(object.*member));
                spans.push_back(
                    {static_cast<std::size_t>(at - base), sizeof(T), alignof(T), p.Name});
            },
            p.Field);
    }
    std::sort(spans.begin(), spans.end(),
              [](const Span& a, const Span& b) { return a.offset < b.offset; });

    std::size_t end = 0;
    for (const Span& s : spans) {
        ASSERT_GE(s.offset, end) << s.name << " overlaps the member before it";
        EXPECT_LT(s.offset - end, s.align)
            << "unlisted bytes before " << s.name << ": a member is missing from the table";
        end = s.offset + s.size;
    }
    EXPECT_LT(sizeof(prefa) - end, alignof(prefa)) << "unlisted bytes after the last member";
}

TEST(PrefPropertyTest, ThirteenSettingsStayOutOfTheFile) {
    std::set<std::string> notKept, secrets;
    for (const PrefProperty& p : PrefProperty::All()) {
        if (p.Kept == PrefProperty::Storage::None)
            notKept.insert(p.Name);
        if (p.Kept == PrefProperty::Storage::CredentialStore)
            secrets.insert(p.Name);
    }
    const std::set<std::string> expected = {
        "ScriptDLtouroku",  "ScriptReload",        "ScriptDLFolder",       "ScriptReferer",
        "ScriptExtractor",  "ScriptMainExtractor", "ScriptURLTranslation", "CustomHeader",
        "CustomHeaderUse",  "DebugHTTPLog",        "QuickURLFilter",       "QuickURLFilterNo",
        "AuthorizationList"};
    EXPECT_EQ(notKept, expected);
    EXPECT_EQ(secrets, std::set<std::string>{"AuthorizationPass"});
    EXPECT_EQ(PrefProperty::All().size(), 168u);
}

TEST(PrefPropertyTest, FindIgnoresLetterCase) {
    ASSERT_NE(PrefProperty::Find("kidou_dropwindow"), nullptr);
    EXPECT_STREQ(PrefProperty::Find("kidou_dropwindow")->Name, "kidou_DropWindow");
    EXPECT_STREQ(PrefProperty::Find("CURLENGINE")->Name, "cURLengine");
    EXPECT_EQ(PrefProperty::Find("TimeOutX"), nullptr);
    EXPECT_EQ(PrefProperty::Find(""), nullptr);
}

} // namespace
