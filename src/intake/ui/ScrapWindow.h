#pragma once
#include "app/WindowPort.h"
#include "app/ui/PortWindow.h"
#include "common/ui/ContextTextArea.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "runtime/Dictionary.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/StaticText.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class DownloadWindow;
class DownloadWindowM;

namespace rt {
class DragItem;
class Graphics;
class MenuItem;
class Thread;
} // namespace rt

// The URL scrap pad: a free-standing window where URLs are collected before
// they go to a download window or the URL extractor. Three pages, chosen by
// the three page buttons at the top: the URL list, a free text page and the
// sequence-URL generator. Each scrap pad is made anew for each use and has
// its own list, text, fields and URL dictionary; nothing keeps a reference
// to it, and it releases itself after it has closed.
//
// The controls are made from one table (ScrapWindowControls.cpp) and reached
// by accessors named as the controls. The handlers lie in files by concern:
// ScrapWindow.cpp (life, pages, count label), ScrapWindowList.cpp (intake,
// the list's keys, drags, painting and contextual menu), ScrapWindowMenus.cpp
// (the menu bar's commands and their enabling), ScrapWindowGenerator.cpp,
// ScrapWindowText.cpp (the text page) and ScrapWindowSend.cpp (registration
// into download windows and the exchange with the URL extractor).
class ScrapWindow : public app::PortWindow<app::WindowPort> {
public:
    ScrapWindow();
    ~ScrapWindow() override;

    // A new scrap pad, opened and shown at the system's default place and
    // its layout size (the extractor's send opens it so).
    static ScrapWindow* New();
    // A new scrap pad placed where the last one closed, when a place is
    // stored (Pref.ScrapWindowHeight > 0): the application menu and the item
    // settings sheet open it so.
    static ScrapWindow* NewPlaced();
    // The item settings sheet's "HTML" row: a placed scrap pad showing its
    // text page with `html` in it.
    static ScrapWindow* OpenWithText(const std::string& html);

    // The start-up download windows of the application (App.Downloader and
    // App.DownloaderM while open); the application installs them.
    static std::function<DownloadWindow*()> StartupSingle;
    static std::function<DownloadWindowM*()> StartupMulti;

    // --- Controls.
    rt::BevelButton& BevelButton1() const { return ctl<rt::BevelButton>("BevelButton1"); }
    rt::BevelButton& BevelButton2() const { return ctl<rt::BevelButton>("BevelButton2"); }
    rt::BevelButton& BevelButton4() const { return ctl<rt::BevelButton>("BevelButton4"); }
    rt::PagePanel& PagePanel1() const { return ctl<rt::PagePanel>("PagePanel1"); }
    SelListBox& ListBox1() const { return ctl<SelListBox>("ListBox1"); }
    rt::StaticText& StaticText1() const { return ctl<rt::StaticText>("StaticText1"); }
    rt::PopupMenu& PopupMenu1() const { return ctl<rt::PopupMenu>("PopupMenu1"); }
    rt::BevelButton& BevelButton10() const { return ctl<rt::BevelButton>("BevelButton10"); }
    rt::BevelButton& BevelButton9() const { return ctl<rt::BevelButton>("BevelButton9"); }
    ContextTextArea& EditField2() const { return ctl<ContextTextArea>("EditField2"); }
    rt::PushButton& PushButton1() const { return ctl<rt::PushButton>("PushButton1"); }
    rt::BevelButton& BevelButton11() const { return ctl<rt::BevelButton>("BevelButton11"); }
    rt::BevelButton& BevelButton3() const { return ctl<rt::BevelButton>("BevelButton3"); }
    allEditfield& allEditfield1() const { return ctl<allEditfield>("allEditfield1"); }
    allEditfield& allEditfield2() const { return ctl<allEditfield>("allEditfield2"); }
    allEditfield& allEditfield3() const { return ctl<allEditfield>("allEditfield3"); }
    allEditfield& allEditfield4() const { return ctl<allEditfield>("allEditfield4"); }
    allEditfield& allEditfield5() const { return ctl<allEditfield>("allEditfield5"); }
    rt::CheckBox& CheckBox1() const { return ctl<rt::CheckBox>("CheckBox1"); }
    rt::RadioButton& RadioButton1() const { return ctl<rt::RadioButton>("RadioButton1"); }
    rt::RadioButton& RadioButton2() const { return ctl<rt::RadioButton>("RadioButton2"); }
    rt::PushButton& PushButton2() const { return ctl<rt::PushButton>("PushButton2"); }

    // --- Properties.
    // True from the start of a drag of rows out of the list until the next
    // drop on the list or on the URL List page button.
    bool p_DragCheck = false;
    // Where the text page's list-up looks next; 0 outside a list-up.
    int p_urllistupcount = 0;
    // The URL dictionary: a listed URL to the link origin value it came with
    // from the URL extractor, or "".
    rt::URLDictionary p_URLDic;

    // --- Life, pages and the count label (ScrapWindow.cpp).
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_Moved();
    void MP_KirikaeURLlist();
    void MP_KirikaeEditor();
    void MP_KirikaeGenerator();
    void MP_ListCountPrint();

    // --- The list (ScrapWindowList.cpp).
    // A dropped file, and a dropped or pasted text of more lines than one
    // part, are read in parts of kLinesPerPart lines (more once the list is
    // long) on a cooperative thread of the window: the window goes on
    // between the parts, and the count label shows the rows after each part. Later intakes wait
    // behind them, so that the rows keep the order of the intakes.
    static constexpr std::size_t kLinesPerPart = 500;
    // True while such an intake is still being read.
    bool ReadingInParts() const;
    // Called on the reading thread after each part has its rows (tests hold
    // the reading there).
    static std::function<void(ScrapWindow&)> PartRead;
    void MP_ReadDownloadList(const std::string& text);
    void MP_AddDownloadItem(const std::string& url);
    void MP_SelDelete();
    // The list's rows, top first.
    std::vector<std::string> Rows() const;
    void ListBox1_DropObject(rt::DragItem& item, int action);
    void BevelButton1_DropObject(rt::DragItem& item, int action);
    bool ListBox1_KeyDown(const std::string& key);
    bool ListBox1_DragRow(rt::DragItem& item, int row);
    bool ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int column);
    bool ListBox1_ConstructContextualMenu(rt::MenuItem& base, int x, int y);
    bool ListBox1_ContextualMenuAction(rt::MenuItem& hit);

    // --- Menu commands (ScrapWindowMenus.cpp).
    void Event_EnableMenuItems();
    bool _EditCopy_Action();
    bool _EditPaste_Action();
    bool _menu_All_Action();
    bool _menu_del_Action();
    bool _menu_SelDel_Action();
    bool _menu_URLListExport_Action();
    bool _menu_urlcopy_Action();
    void BevelButton10_Action();

    // --- The URL Generator page (ScrapWindowGenerator.cpp).
    void MP_RenbanPreviw();
    void allEditfield1_TextChange();
    bool allEditfield1_KeyDown(const std::string& key);
    void PushButton2_Action();

    // --- The TextEdit page (ScrapWindowText.cpp).
    void MP_URLlistUp(const std::string& text);
    void PushButton1_Action();
    void BevelButton11_Action();
    void BevelButton3_Action();

    // --- Registration and the extractor (ScrapWindowSend.cpp).
    void BevelButton9_Action();
    void MP_DLURLTouroku(bool multi);
    void MP_URLListUketori(const rt::URLDictionary& dict);
    void MP_URLlistExSend();

private:
    template <typename C> C& ctl(const char* name) const {
        return static_cast<C&>(*FindControl(name));
    }
    void buildControls();
    void wire();
    void switchPage(int page, rt::BevelButton& on);
    // The front test of the menu commands: the scrap pad is the front window
    // (the one behind an open drop palette).
    bool isFront() const;
    // The text pass of a drop: every text item to the intake, unless the
    // drop brings back the rows this list just dragged out.
    void takeDroppedText(rt::DragItem& item);
    // What an intake brings to the list: a text, a file, or rows that are
    // already URLs (the generator's, the text page's pick-up, a list handed
    // over by the URL extractor), added as they are.
    struct PartSource {
        enum class Kind { Text, File, Rows };
        Kind kind = Kind::Text;
        std::string text; // the text, or the file's path
        std::vector<std::string> rows;
    };
    // The one way into the list for every intake: at once, or behind a long
    // read that is still going on, or in parts itself (see kLinesPerPart).
    void intake(PartSource source);
    void takeText(const std::string& text);
    void takeRows(std::vector<std::string> rows);
    void readInParts(PartSource source);
    // The reading thread's body: the sources in the order they came.
    void readParts();
    // One part, on the main stack: its lines to the list, the expansion's
    // messages kept in `messages` for the end of its source; rows are added
    // as they are.
    void takeLines(const std::vector<std::string>& lines, bool rows,
                   std::vector<std::string>& messages);
    // One intake (a text, a drop, a generation): the messages of sequence
    // expansion (a range too large) raised meanwhile are shown once each when
    // the outermost intake ends.
    class IntakeRun {
    public:
        explicit IntakeRun(ScrapWindow& w);
        ~IntakeRun();
        IntakeRun(const IntakeRun&) = delete;
        IntakeRun& operator=(const IntakeRun&) = delete;

    private:
        ScrapWindow& w_;
    };
    void keepMessages(const std::vector<std::string>& messages);
    int intakeDepth_ = 0;
    std::vector<std::string> intakeMessages_;

    std::deque<PartSource> partSources_;
    std::unique_ptr<rt::Thread> partReader_;
    // Rows added while a part is read leave the count label to the part's end.
    bool quietCount_ = false;

    std::vector<std::unique_ptr<rt::Control>> controls_;
    std::map<std::string, bool (ScrapWindow::*)()> menuHandlers_;
    // The texts of the rows dragged out last, as a drop brings them back.
    std::string draggedText_;
};
