/*
 * Runs one scenario for each row of a table, whose lambdas find the widget to click and read back
 * the selection. The fixture sets the interface texts before the test builds its window and resets
 * them afterwards. Both fields get different texts, so a selection from the wrong field fails the
 * comparison.
 */
#include "single/ui/InfoWindow.h"

#include "common/InterfaceTexts.h"
#include "common/ui/TestInput.h"
#include "common/ui/allEditfield.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/TextArea.h"
#include "support/Spin.h"

#include <QtWidgets/QAbstractScrollArea>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A contextual click on either read-only field of the URL information sheet
// opens the edit menu, whose Select All selects the field's text.
struct InfoFieldRow {
    const char* name;
    QWidget* (*widget)(InfoWindow& w);
    std::string (*selected)(InfoWindow& w);
};

QWidget* clickable(QWidget* widget) {
    // A scroll area receives mouse events through its viewport; for other widgets the cast gives
    // null and the widget itself is clicked.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
        return area->viewport();
    return widget;
}

const InfoFieldRow kInfoFields[] = {
    {"URL", [](InfoWindow& w) { return clickable(w.EditField1().widget()); },
     [](InfoWindow& w) {
         return w.EditField1().SelText();
     }},
    {"Headers", [](InfoWindow& w) { return clickable(w.EditField2().widget()); },
     [](InfoWindow& w) {
         return w.EditField2().SelText();
     }},
};

class InfoWindowFields : public ::testing::TestWithParam<InfoFieldRow> {
protected:
    void SetUp() override { InterfaceTexts::SetTable("", {}); }
    void TearDown() override { InterfaceTexts::Reset(); }
    rt::TestDialogs dialogs;
};

TEST_P(InfoWindowFields, AContextualClickOpensTheEditMenu) {
    InfoWindow* w = InfoWindow::New();
    w->SetHeight(InfoWindow::kOpenHeight);
    w->Show();
    ASSERT_TRUE(bm::test::spinUntil([&] { return w->Visible(); }));
    w->EditField1().SetText("http://example.com/a.zip");
    w->EditField2().SetText("HTTP/1.1 200 OK");
    // Must come before the click, so the answer is ready when the menu opens.
    dialogs.AnswerPopupMenu("Select All");
    bm::test::clickThroughWindow(GetParam().widget(*w), Qt::RightButton);
    // Ends the test on a mismatch, because the next check reads element 0.
    ASSERT_EQ(dialogs.Questions().size(), 1u) << "no edit menu";
    EXPECT_EQ(dialogs.Questions()[0].choices, std::vector<std::string>{"Select All"});
    // Any row name other than "URL" expects the header text, so a new or renamed row needs a
    // change here.
    const std::string whole =
        std::string(GetParam().name) == "URL" ? "http://example.com/a.zip" : "HTTP/1.1 200 OK";
    EXPECT_EQ(GetParam().selected(*w), whole);
    EXPECT_TRUE(dialogs.Errors().empty());
    w->Close();
}

INSTANTIATE_TEST_SUITE_P(Fields, InfoWindowFields, ::testing::ValuesIn(kInfoFields),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
