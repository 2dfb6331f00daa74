// The extractor window's toolbar, its settings button, the browser button,
// the save button's menu and the list received from a scrap pad.

#include "extract/ui/MainWindow.h"

#include "base/myglobal.h"
#include "extract/ExtractionStart.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "runtime/ui/ProjectPictures.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/ToolButton.h"
#include "settings/prefa.h"

// Receives -1 from the toolbar's settings button, or the chosen row of the settings menu, counted
// from 0. While it is unset, both do nothing.
std::function<void(int page)> MainWindow::ShowPreferences;
// Receives the URLs gathered by MP_URLlistScrapSend with their stored values; the dictionary is
// that method's local, so the receiver must copy what it wants to keep.
std::function<void(const rt::URLDictionary& links)> MainWindow::NewScrapWindow;

using myglobal::Pref;

namespace {

// One toolbar item. The order of kTools is the order on the toolbar, and an item's index there is
// also its index in p_ToolButton. The names are what Toolbar21_Action compares, so a renamed item
// needs its branch there changed too.
struct ToolSpec {
    const char* name;
    int style;
    const char* picture;
    const char* caption;
    const char* helpTag;
};

// clang-format off
const ToolSpec kTools[] = {
    {"ToolExtractor", rt::ToolButton::StyleDropDown,   "MainExtractor.pct",  "抽出",         "抽出方法を選んでURLを抽出します"},
    {"ToolReload",    rt::ToolButton::StylePushButton, "MainReload.pct",     "更新",         "フィルタを適用してURLリストを更新します"},
    {"ToolFix",       rt::ToolButton::StylePushButton, "MainFix.pct",        "確定",         "URLリストを確定します"},
    {"ToolDelete",    rt::ToolButton::StylePushButton, "MainDelete.pct",     "削除",         "URLリスト削除します"},
    {"ToolSep1",      rt::ToolButton::StyleSeparator,  "",                   "",             ""},
    {"ToolLook",      rt::ToolButton::StylePushButton, "MainLook.pct",       "確認",         "URLをブラウザで開きます"},
    {"ToolFile",      rt::ToolButton::StylePushButton, "MainFile.pct",       "保存",         "URLリストをファイルに保存します"},
    {"ToolToroku",    rt::ToolButton::StylePushButton, "MainToroku.pct",     "登録",         "URLリストをダウンロードウインドウへ登録します"},
    {"ToolSep2",      rt::ToolButton::StyleSeparator,  "",                   "",             ""},
    {"ToolPref",      rt::ToolButton::StylePushButton, "Mainpref.pct",       "設定",         "環境設定を開きます"},
    {"ToolQS",        rt::ToolButton::StylePushButton, "MainQS.pct",         "クイック設定", "クイックURL抽出設定を開きます"},
    {"ToolQE",        rt::ToolButton::StylePushButton, "MainQE.pct",         "クイック抽出", "現在ブラウザで開いているURLから抽出します"},
};
// clang-format on

const char* const kSettingsRows[] = {"抽出...",        "ダウンロード...", "フィルタ...",
                                     "認証...",        "特殊...",         "システム...",
                                     "スクリプト1...", "スクリプト2..."};

} // namespace

// Builds the items once. A second pass would append them again and make p_ToolButton longer than
// kTools, which MP_ToolButtonSet indexes with the same number.
void MainWindow::Toolbar21_Open() {
    if (!p_ToolButton.empty())
        return;
    for (const ToolSpec& t : kTools) {
        auto item = std::make_unique<rt::ToolButton>(t.name, t.style);
        item->SetHelpTag(t.helpTag);
        if (*t.picture)
            item->SetIcon(rt::ProjectPictures::Icon(t.picture));
        if (t.style == rt::ToolButton::StyleDropDown)
            for (const char* row : {"Webから抽出", "ファイルから抽出", "URLリストの選択URLから抽出",
                                    "URLリストの全リストから抽出"})
                item->AddDropDownRow(row);
        // The toolbar takes over the item, and p_ToolButton keeps only a plain pointer to it.
        // Separators are entered as well, so that the indexes stay level with kTools.
        p_ToolButton.push_back(&toolbar_->Append(std::move(item)));
    }
    MP_ToolButtonSet();
}

// Also called when the preferences are confirmed, so captions come and go without rebuilding the
// toolbar. Before the toolbar is opened the vector is empty and nothing happens.
void MainWindow::MP_ToolButtonSet() {
    const bool captions = Pref && Pref->ToolbarText == 1;
    for (std::size_t i = 0; i < p_ToolButton.size(); ++i) {
        if (kTools[i].style == rt::ToolButton::StyleSeparator)
            continue;
        p_ToolButton[i]->SetCaption(captions ? kTools[i].caption : "");
    }
}

// Dispatches on the item's name; a name without a branch does nothing. ToolExtractor is one of
// these, as its work starts from the rows handled in Toolbar21_DropDownMenuAction.
void MainWindow::Toolbar21_Action(const std::string& name) {
    if (name == "ToolReload") {
        BevelButton5_Action();
    } else if (name == "ToolFix") {
        MP_URLlistkakutei();
    } else if (name == "ToolDelete") {
        MP_ListDelete();
    } else if (name == "ToolLook") {
        // The URL comes from whichever page is in front: the list's text on page 0, the selected
        // text on page 1.
        if (PagePanel1().Value() == 0) {
            const std::string text = ListBox1().Text();
            if (!text.empty())
                ShowURL(text);
        } else if (PagePanel1().Value() == 1) {
            const std::string text = EditField1().SelText();
            if (!text.empty())
                ShowURL(text);
        }
    } else if (name == "ToolToroku") {
        MP_Download();
    } else if (name == "ToolFile") {
        saveListTo();
    } else if (name == "ToolPref") {
        if (ShowPreferences)
            ShowPreferences(-1);
    } else if (name == "ToolQS") {
        BevelButton12_Action();
    } else if (name == "ToolQE") {
        // The drawer's filters are taken over first, because the extraction that follows works
        // with the settings as they then stand.
        MP_QuickFilters();
        MP_OneTouch();
    }
}

// The rows are told apart by their text, so these strings must match the ones added in
// Toolbar21_Open exactly; a changed label would silently stop its row from working.
void MainWindow::Toolbar21_DropDownMenuAction(const std::string& name, const std::string& row) {
    if (name != "ToolExtractor")
        return;
    if (row == "Webから抽出") {
        ShowWebImport();
    } else if (row == "ファイルから抽出") {
        mesop_yomikomi();
    } else if (row == "URLリストの選択URLから抽出" || row == "URLリストの全リストから抽出") {
        SelListBox& list = ListBox1();
        if (list.ListCount() == 0)
            return;
        const bool selectedOnly = row == "URLリストの選択URLから抽出";
        for (int r = 0; r < list.ListCount(); ++r) {
            const std::string text = list.List(r);
            if ((rt::StartsWithCI(text, "http://") || rt::StartsWithCI(text, "https://")) &&
                (!selectedOnly || list.Selected(r)))
                p_URLListLink.push_back(text);
        }
        MP_URLListLink();
    }
}

void MainWindow::BevelButton11_Open() {
    rt::BevelButton& b = BevelButton11();
    b.DeleteAllRows();
    for (const char* row : kSettingsRows)
        b.AddRow(row);
}

// The row number is passed on as the page number, so the order of kSettingsRows matters: "フィルタ..."
// is the third row and asks for page 2.
void MainWindow::BevelButton11_Action() {
    if (ShowPreferences)
        ShowPreferences(BevelButton11().MenuValue());
}

void MainWindow::BevelButton4_Open() {
    rt::BevelButton& b = BevelButton4();
    b.DeleteAllRows();
    b.AddRow("ファイルに保存...");
    b.AddRow("スクラップウインドウに保存");
}

// The values follow the order in which BevelButton4_Open adds its rows.
void MainWindow::BevelButton4_Action() {
    if (BevelButton4().MenuValue() == 0)
        saveListTo();
    else if (BevelButton4().MenuValue() == 1)
        MP_URLlistScrapSend();
}

void MainWindow::MP_URLlistScrapSend() {
    // Rows without a value are left out; a URL on several rows goes once.
    const rt::URLDictionary& links = URLALL::Links().g_zenlink;
    rt::URLDictionary sent;
    const SelListBox& list = ListBox1();
    // The row count is read anew on each pass, since the yield at the end of the loop lets other
    // work run that may change the list.
    for (int r = 0; r < list.ListCount(); ++r) {
        const std::string url = list.List(r);
        // The test is for the key, so a URL stored with an empty value is still sent, while a row
        // unknown to the link store is not.
        if (links.HasKey(url))
            sent[url] = links.Value(url);
        rt::yieldToLoop();
    }
    if (NewScrapWindow)
        NewScrapWindow(sent);
}

void MainWindow::BevelButton8_Action() {
    // The button's state decides the source: the list's text when it is on, otherwise the
    // selection in the text area.
    if (BevelButton1().Value()) {
        const std::string text = ListBox1().Text();
        if (!text.empty())
            ShowURL(text);
        return;
    }
    const std::string text = EditField1().SelText();
    if (!text.empty())
        ShowURL(text);
}

// Merges the received URLs into the link store and appends them to the list. A URL already stored
// with a page keeps that page when it arrives with an empty value, and takes the new value
// otherwise. It gets a further row in either case, as rows are not checked for duplicates.
void MainWindow::MP_URLListUketori(const rt::URLDictionary& d) {
    rt::URLDictionary& links = URLALL::Links().g_zenlink;
    for (std::int64_t i = 0; i < d.Count(); ++i) {
        const std::string key = d.Key(i);
        const std::string value = d.Item(i);
        // A URL typed into the scrap pad comes without a value; it does not
        // wipe the page it was found on.
        if (!value.empty() || !links.HasKey(key))
            links[key] = value;
        if (!key.empty())
            ListBox1().AddRow(key);
    }
}
