// The search bar of the extractor's text page: one hit per press of the
// search button (or Return in the word field), selected in the text area.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "runtime/ui/DesktopServices.h"
#include "runtime/ui/Dialogs.h"
#include "settings/prefa.h"

using myglobal::Pref;

void MainWindow::BevelButton6_Action() {
    // The search selects its hit in the text area, so that page is brought to the front before the
    // search gives the area the focus.
    PagePanel1().SetValue(1);
    MP_kensakuStart();
}

bool MainWindow::EditField2_KeyDown(const std::string& key) {
    // Return arrives as "\r" and the keypad's Enter as character 3; both start a search.
    if (key == "\r" || key == "\x03")
        MP_kensakuStart();
    return false;
}

void MainWindow::EditField3_TextChange() {
    p_Search.WidthChanged(EditField3().Text());
}

void MainWindow::RadioButton1_Action() {
    if (RadioButton1().Value()) {
        BevelButton6().SetCaption("URLサーチ");
        CheckBox3().SetEnabled(true);
        EditField3().SetEnabled(true);
        EditField2().SetEnabled(false);
    }
    // This stands outside the test, so the condition is dropped on every action of the button,
    // whether it ends up on or off.
    p_Search.ClearCondition();
}

void MainWindow::RadioButton2_Action() {
    if (RadioButton2().Value()) {
        BevelButton6().SetCaption("語句サーチ");
        CheckBox3().SetEnabled(false);
        EditField3().SetEnabled(false);
        EditField2().SetEnabled(true);
    }
    p_Search.ClearCondition();
}

// Each of the three searches is handed the text area's current selection. Since showHit leaves the
// hit selected, the next press starts out from the previous hit unless the user has moved the
// selection.
void MainWindow::MP_kensakuStart() {
    if (TextSearch::WidthNeedsReset(EditField3().Text()))
        EditField3().SetText("100");
    urlEditfield_A& area = EditField1();
    const std::string word = EditField2().Text();
    if (RadioButton1().Value()) {
        if (CheckBox3().Value()) {
            if (word.empty()) {
                rt::Dialogs::MsgBox("条件検索語句を入力して下さい", content());
                return;
            }
            area.SetFocus();
            showHit(p_Search.mesop_urlbubunkensaku(area.Text(), area.SelStart(), area.SelLength(),
                                                   word));
        } else {
            area.SetFocus();
            // Moving the selection onto a URL must not open it.
            area.URL_OFF = true;
            showHit(p_Search.mesop_urlkensaku(area.Text(), area.SelStart(), area.SelLength()));
            // The links become clickable again only when the setting asks for it; otherwise
            // URL_OFF stays set, as PrefsConfirmed leaves it for a setting of 0.
            if (Pref && Pref->ClickableURL == 1)
                area.URL_OFF = false;
        }
    } else {
        if (word.empty()) {
            rt::Dialogs::MsgBox("検索語句を入力して下さい", content());
            return;
        }
        area.SetFocus();
        showHit(p_Search.mesop_mojikensaku(area.Text(), area.SelStart(), area.SelLength(), word));
    }
    ListBox1().SetVisible(true);
}

void MainWindow::showHit(const TextSearch::Outcome& o) {
    urlEditfield_A& area = EditField1();
    if (o.hit) {
        // Hit positions count from 1 and selection positions from 0: a hit with start 11 and
        // length 5 gives SelStart 10 and SelLength 5. The length is 0 when the empty text is set,
        // so no characters of the page are replaced.
        area.SetSelStart(o.start - 1);
        area.SetSelLength(0);
        area.SetSelText("");
        area.SetSelStart(o.start - 1);
        area.SetSelLength(o.length);
        return;
    }
    if (o.message.empty())
        return;
    if (o.beep)
        rt::DesktopServices::Beep();
    rt::Dialogs::MsgBox(o.message, content());
}
