#pragma once
#include "common/ui/EditCMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/CrawlOwner.h"
#include "extract/Crawler.h"
#include "extract/ListUpRun.h"
#include "extract/TextSearch.h"
#include "extract/ui/urlEditfield_A.h"
#include "extract/ui/waitwindow.h"
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"
#include "runtime/ScriptHost.h"
#include "runtime/Thread.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/Toolbar.h"
#include "runtime/ui/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DownloadWindow;
class DownloadWindowM;
class QuickWindow;
class TourokuWindows;

namespace URLALL {
class ExtractRun;
}

// The URL extractor window: one list of URLs found in text and web pages,
// with the page each was found on, the text it was found in, and the crawler
// whose jobs run in it. At most one exists; Instance() creates and opens it
// when none is open.
//
// The controls are made from one table (MainWindowControls.cpp) and reached
// by accessors named as the controls. The handlers lie in files by concern:
// MainWindow.cpp (life, pages, drops), MainWindowList.cpp (the list, its
// menus and the saved list), MainWindowRegister.cpp (registration into the
// download windows and its filter script), MainWindowCrawl.cpp (the crawler's
// and the list-up's window side) and MainWindowToolbar.cpp (toolbar, the
// settings button, export).
class MainWindow : public rt::Window, public CrawlOwner, public ListUpOwner {
public:
    MainWindow();
    ~MainWindow() override;

    // The accessor: the open window, or a new one, opened.
    static MainWindow& Instance();
    // The open window, or nullptr (never creates one).
    static MainWindow* IfOpen();

    // The start-up download windows of the application (App.Downloader and
    // App.DownloaderM); the application installs them.
    static std::function<DownloadWindow*()> StartupSingle;
    static std::function<DownloadWindowM*()> StartupMulti;
    // How the window reaches windows of other kinds; the application
    // installs them (without them registration keeps its rows, and the
    // preferences and scrap pad commands do nothing): the download windows
    // of a kind as registration reaches them, the preferences window shown
    // at a page (-1: the page it shows), a new scrap pad for a URL list.
    static std::function<std::unique_ptr<TourokuWindows>(bool multi)> RegistrationWindows;
    static std::function<void(int page)> ShowPreferences;
    static std::function<void(const rt::URLDictionary& links)> NewScrapWindow;

    // --- Controls.
    rt::PagePanel& PagePanel1() const { return ctl<rt::PagePanel>("PagePanel1"); }
    urlEditfield_A& EditField1() const { return ctl<urlEditfield_A>("EditField1"); }
    rt::BevelButton& BevelButton6() const { return ctl<rt::BevelButton>("BevelButton6"); }
    allEditfield& EditField2() const { return ctl<allEditfield>("EditField2"); }
    rt::StaticText& StaticText3() const { return ctl<rt::StaticText>("StaticText3"); }
    rt::StaticText& StaticText5() const { return ctl<rt::StaticText>("StaticText5"); }
    allEditfield& EditField3() const { return ctl<allEditfield>("EditField3"); }
    rt::CheckBox& CheckBox3() const { return ctl<rt::CheckBox>("CheckBox3"); }
    rt::RadioButton& RadioButton1() const { return ctl<rt::RadioButton>("RadioButton1"); }
    rt::RadioButton& RadioButton2() const { return ctl<rt::RadioButton>("RadioButton2"); }
    SelListBox& ListBox1() const { return ctl<SelListBox>("ListBox1"); }
    rt::BevelButton& BevelButton1() const { return ctl<rt::BevelButton>("BevelButton1"); }
    rt::BevelButton& BevelButton2() const { return ctl<rt::BevelButton>("BevelButton2"); }
    rt::BevelButton& BevelButton3() const { return ctl<rt::BevelButton>("BevelButton3"); }
    rt::BevelButton& BevelButton4() const { return ctl<rt::BevelButton>("BevelButton4"); }
    rt::BevelButton& BevelButton5() const { return ctl<rt::BevelButton>("BevelButton5"); }
    rt::StaticText& StaticText2() const { return ctl<rt::StaticText>("StaticText2"); }
    rt::BevelButton& BevelButton7() const { return ctl<rt::BevelButton>("BevelButton7"); }
    rt::BevelButton& BevelButton8() const { return ctl<rt::BevelButton>("BevelButton8"); }
    rt::BevelButton& BevelButton9() const { return ctl<rt::BevelButton>("BevelButton9"); }
    rt::BevelButton& BevelButton10() const { return ctl<rt::BevelButton>("BevelButton10"); }
    rt::BevelButton& BevelButton11() const { return ctl<rt::BevelButton>("BevelButton11"); }
    rt::BevelButton& BevelButton12() const { return ctl<rt::BevelButton>("BevelButton12"); }
    rt::BevelButton& BevelButton13() const { return ctl<rt::BevelButton>("BevelButton13"); }
    rt::ContextualMenu& ContextualMenu1() { return contextualMenu1_; }
    // The edit menu of the search bar's two fields.
    EditCMenu& EditCMenu1() { return editCMenu1_; }
    rt::Toolbar& Toolbar21() const { return *toolbar_; }
    myHttpSocket& HttpSocket1(int i) const { return crawler_.HttpSocket1(i); }
    Crawler& crawler() { return crawler_; }
    // The progress sheet of the moment (made when none is open).
    waitwindow& Wait();
    waitwindow* WaitIfOpen() const;

    // --- Properties.
    double p_Label = 0;
    bool p_URLListAllLinkStartCheck = false;
    std::vector<std::string> p_URLListLink;
    std::vector<std::string> p_URLList;
    std::vector<std::string> p_TourokuURLList;
    std::vector<std::string> p_TourokuURLList2;
    bool p_menuActionCheck = false;
    std::vector<rt::ToolButton*> p_ToolButton;
    // The search bar's state (urlkensakucheck, kensakucheck, joukeniti,
    // junkan, kensakubyte).
    TextSearch p_Search;
    // The open quick settings drawer, or nullptr.
    QuickWindow* p_QuickWindow = nullptr;
    // The settings folder's list file; tests point it elsewhere.
    static std::function<rt::FolderItem()> ListFileLocation;

    // --- Life (MainWindow.cpp).
    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_Resized();
    void Event_DropObject(rt::DragItem& item, int action);
    void BevelButton1_Action();
    void BevelButton2_Action();
    void MP_Label();

    // --- The list (MainWindowList.cpp).
    bool ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int column);
    bool ListBox1_MouseDown(int x, int y);
    bool ListBox1_KeyDown(const std::string& key);
    void ListBox1_DoubleClick();
    bool ListBox1_DragRow(rt::DragItem& item, int row);
    void ListBox1_Change();
    void ContextualMenu1_Action(const std::string& item);
    // The context menu's rows as ListBox1_MouseDown would fill them.
    std::vector<std::string> ContextMenuRows() const;
    void BevelButton7_Action();
    void MP_SelDelete();
    void MP_ListDelete();
    void Event_EnableMenuItems();
    bool _EditCopy_Action();
    bool _menu_urlcopy_Action();
    bool _menu_All_Action();
    bool _menu_SelDel_Action();
    bool _menu_del_Action();
    bool _menu_URLListExport_Action();
    void MP_ListSave() override;
    void MP_ListRead();
    void MP_URLlistkakutei();
    std::vector<std::string> Rows() const;

    // --- Registration (MainWindowRegister.cpp).
    void MP_Download() override;
    void MP_DLURLTouroku();
    void MP_ReloadScript();
    void BevelButton5_Action();
    // The registration filter script's run is under way.
    bool FilterRunning() const;
    // The reload filter script's run is under way.
    bool ReloadFilterRunning() const;

    // --- The crawler's and list-up's window side (MainWindowCrawl.cpp).
    void MP_Initialize();
    void StartCrawl(std::shared_ptr<URLALL::ExtractRun> run);
    void meso_listkousin();
    void MP_URLListLink();
    void MP_DropObject(rt::DragItem& item);
    void mesop_yomikomi();
    void OpenDocument(const std::string& path);
    void mesop_textsyokika();
    void AbortRun();
    // A list-up run (Thread1) of the text area or the gathered links.
    void StartListUp();
    // The messages of sequence expansion and filtering (a bad pattern, a set
    // number past the end, a range too large), each shown once per run.
    void ShowRunMessage(const std::string& text);
    void BeginMessageRun();

    // --- Toolbar, settings button, export (MainWindowToolbar.cpp).
    void Toolbar21_Open();
    void Toolbar21_Action(const std::string& name);
    void Toolbar21_DropDownMenuAction(const std::string& name, const std::string& row);
    void MP_ToolButtonSet();
    void BevelButton4_Open();
    void BevelButton4_Action();
    void BevelButton11_Open();
    void BevelButton11_Action();
    void BevelButton8_Action();
    void MP_URLListUketori(const rt::URLDictionary& d);
    // Opens a new scrap pad with the listed URLs that have a link origin
    // value, each with its value ("保存" → "スクラップウインドウに保存").
    void MP_URLlistScrapSend();
    void MP_OneTouch();
    // The web import dialog as a sheet of this window, its URL field as it
    // opened (Pref.URLsave) or holding url, selected.
    void ShowWebImport();
    void ShowWebImport(const std::string& url);

    // --- Extraction sources (MainWindowSources.cpp).
    void BevelButton3_Open();
    void BevelButton3_Action();
    // A row of the source menu chosen (the action's work, by row number).
    void MP_SourceChoice(int row);
    void BevelButton10_Action();
    void MP_Browser();
    // The quick filter sets rebuilt from the drawer, or emptied without one.
    void MP_QuickFilters();
    // The quick settings toggle (BevelButton12, the toolbar's "ToolQS").
    void BevelButton12_Action();
    // The drawer has closed itself.
    void DrawerGone(QuickWindow* drawer);
    // The preferences confirmed: the text area's clickable URLs, the
    // drawer's options, the browser icon and the toolbar captions follow the
    // settings.
    void PrefsConfirmed();
    // The browser queries: the front page's address (source false) or HTML
    // source (true) of a browser (Pref.DefaultBrowser numbering); tests
    // answer for them.
    static std::function<std::string(int browser, bool source)> BrowserQuery;

    // --- The text search bar (MainWindowSearch.cpp).
    void BevelButton6_Action();
    bool EditField2_KeyDown(const std::string& key);
    void EditField3_TextChange();
    void RadioButton1_Action();
    void RadioButton2_Action();
    void MP_kensakuStart();

    // The URL opener of the window: http, https and ftp only.
    static std::function<bool(const std::string&)> ShowURL;

    // --- CrawlOwner.
    void CrawlBegins() override;
    void SetStatus(const std::string& text) override;
    void SetURLLine(const std::string& text) override;
    void SetDepthLine(const std::string& text) override;
    void ShowCaptions() override;
    void SetParseBar(std::int64_t maximum) override;
    void SetWalkBar(std::int64_t maximum, std::int64_t value, bool visible) override;
    void CrawlEnded() override;

    // --- ListUpOwner (ExtractorList).
    void AddRow(const std::string& url) override;
    int ListCount() const override;
    std::string List(int row) const override;
    void DeleteAllRows() override;
    void SetHeadingIndex(int column) override;
    void SetListVisible(bool visible) override;
    void SetCountLabel(const std::string& text) override;
    std::string ListUpText() const override;
    void OpenProgress(const std::shared_ptr<URLALL::ExtractRun>& run,
                      const std::string& status) override;
    void CloseProgress() override;
    void ShowAfterRun() override;

private:
    template <typename C> C& ctl(const char* name) const {
        return static_cast<C&>(*FindControl(name));
    }
    void buildControls();
    void wire();
    void saveListTo();
    bool handleMenu(const std::string& name);
    // Registers the rows pending in p_TourokuURLList: through the
    // registration filter when it is switched on and its script is loaded,
    // else at once.
    void registerPending();
    void runTourokuFilter(const std::string& script);
    void runReloadFilter(const std::string& script);
    // One filter script run over a queue of URLs behind the wait sheet, one
    // script run per URL; `print` takes each non-empty text the script
    // prints, `finish` runs once the queue is done and the sheet is closed.
    void runFilter(const std::string& script, std::vector<std::string>& queue,
                   const std::string& status, const std::string& errorLabel,
                   std::unique_ptr<rt::Thread>& thread, std::unique_ptr<rt::ScriptHost>& host,
                   std::function<void(const std::string&)> print, std::function<void()> finish);

    std::vector<std::unique_ptr<rt::Control>> controls_;
    std::set<std::string> shownMessages_;
    rt::ContextualMenu contextualMenu1_;
    EditCMenu editCMenu1_;
    std::unique_ptr<rt::Toolbar> toolbar_;
    Crawler crawler_;
    std::unique_ptr<waitwindow> wait_;
    std::vector<std::unique_ptr<rt::Window>> closedWaits_;
    std::unique_ptr<rt::Thread> thread1_;
    // thread1_ has not been started yet: it waits for the list-ups it
    // replaced, which still wind down.
    bool listUpWaiting_ = false;
    std::vector<std::unique_ptr<rt::Thread>> windingDown_;
    // Starts the waiting thread1_ once no list-up it replaced runs any more
    // (ending: the list-up whose body is returning, or nullptr).
    void startWaitingListUp(const rt::Thread* ending);
    std::vector<std::unique_ptr<rt::Thread>> retiredThreads_;
    std::shared_ptr<URLALL::ExtractRun> listRun_;
    std::unique_ptr<rt::Thread> scriptThreadTouroku_;
    std::unique_ptr<rt::ScriptHost> rbScript2_;
    std::unique_ptr<rt::Thread> scriptThreadReload_;
    std::unique_ptr<rt::ScriptHost> rbScript1_;
    rt::Timer followUp_;
    std::map<std::string, bool (MainWindow::*)()> menuHandlers_;
    std::unique_ptr<QuickWindow> drawer_;
    void closeDrawer();
    void showHit(const TextSearch::Outcome& o);
};
