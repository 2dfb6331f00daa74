// The TextEdit page: picking URLs out of the text into the list, emptying
// the text and writing it to a file.

#include "intake/ui/ScrapWindow.h"

#include "extract/ListSave.h"
#include "intake/ScrapPadTextPage.h"
#include "runtime/Thread.h"
#include "runtime/ui/Dialogs.h"

void ScrapWindow::MP_URLlistUp(const std::string& text) {
    p_urllistupcount = 0;
    takeRows(ScrapPad::ListUpURLs(text));
    p_urllistupcount = 0;
}

void ScrapWindow::PushButton1_Action() {
    MP_URLlistUp(EditField2().Text());
    MP_KirikaeURLlist();
    rt::Dialogs::MsgBox("URL抽出完了", content());
}

void ScrapWindow::BevelButton11_Action() {
    EditField2().SetText("");
}

void ScrapWindow::BevelButton3_Action() {
    const std::string text = EditField2().Text();
    if (text.empty())
        return;
    const std::optional<rt::FolderItem> file =
        rt::Dialogs::GetSaveFile(ScrapPad::kSavePrompt, ScrapPad::kSaveSuggestedName,
                                 myglobal::MG_ListSaveFolder().AbsolutePath(), content());
    if (!file)
        return;
    // The user would otherwise take a text that never reached the disk for
    // saved.
    if (!ScrapPad::SaveText(text, *file))
        rt::Dialogs::MsgBox("テキストを保存できませんでした", content());
}
