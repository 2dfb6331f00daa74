#pragma once
#include "app/DownloadWindowPort.h"
#include "app/ui/PortWindow.h"
#include "common/ProgressPace.h"
#include "common/ui/URLField.h"
#include "net/ItemFiles.h"
#include "net/SoceGetWindowS.h"
#include "net/SplitFolders.h"
#include "runtime/Dictionary.h"
#include "runtime/FolderItem.h"
#include "runtime/OffThread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class allEditfield;
class curlShell;
class FileJointThread;
class DownloadSocket;
class EditCMenu;
class ExtractorThread;
class InfoDownloadSocket;
class InfoWindow;
class DownloadWindowPageSource;
class myHttpSocket;
class SelListBox;
class SoceGetHTTPSocket;
class SpeedDownloadSocket;
class TimerInterval;
namespace rt {
class BevelButton;
class Canvas;
class CheckBox;
class Control;
class DisclosureTriangle;
class DragItem;
class PopupMenu;
class ProgressBar;
class ProgressWheel;
class PushButton;
class StaticText;
class Thread;
class Timer;
} // namespace rt

// The single-download window: one queue of URLs downloaded one item at a
// time, over one connection or as five byte-range segments. Any number may
// be open; each has its own controls, item records and number.
//
// This file is the window's shell: its properties, its controls (the layout
// is data, DownloadWindowControls) and its non-visual members, reached by
// accessors named after them, and the binding of their events to the
// handlers, which live in files by concern beside it: the life of the window
// (opening, the registries of myglobal, closing), its layout passes and side
// panels, its menus and texts, and the queue and engine handlers.
//
// A window owns itself: New() makes one and runs its Open; after it has
// closed it is released at the next turn of the event loop, so nothing may
// keep a plain pointer to it past its close (the registries of myglobal are
// cleared by the close; the application holds it through app::WindowRef).
class DownloadWindow : public app::PortWindow<app::DownloadWindowPort> {
public:
    // A new window, its Open run, not shown yet.
    static DownloadWindow* New();
    ~DownloadWindow() override;

    // --- The application's port.
    void SetFirstSetupCheck(bool on) override { p_FirstSetupCheck = on; }
    void ReadURL(const std::string& url, const std::string& referer) override;
    void ReadDroppedFile(const rt::FolderItem& file) override { MP_DroppedFile(file); }
    void MP_ListRead(const std::string& number) override;

    // --- Controls, by the names of the layout.
    URLField& EditField1() const;
    rt::PushButton& PushButton1() const;
    rt::ProgressBar& ProgressBar1() const;
    rt::StaticText& StaticText1() const;
    rt::StaticText& StaticText2() const;
    rt::StaticText& StaticText3() const;
    rt::StaticText& StaticText4() const;
    rt::StaticText& StaticText5() const;
    rt::StaticText& StaticText6() const;
    rt::ProgressWheel& ChasingArrows1() const;
    rt::Canvas& StopCanvas() const;
    SelListBox& ListBox1() const;
    allEditfield& EditField2() const;
    rt::DisclosureTriangle& DisclosureTriangle1() const;
    rt::DisclosureTriangle& DisclosureTriangle2() const;
    rt::BevelButton& BevelButton1() const;
    rt::BevelButton& BevelButton2() const;
    rt::BevelButton& BevelButton3() const;
    rt::BevelButton& BevelButton6() const;
    rt::BevelButton& BevelButton7() const;
    // Members 0 to 4; nullptr outside that range.
    rt::ProgressBar* ProgressBar2(int i) const;
    rt::PopupMenu& PopupMenu1() const;
    rt::CheckBox& CheckBox1() const;
    rt::CheckBox& CheckBox2() const;
    EditCMenu& EditCMenu1() const { return *EditCMenu1_; }

    // --- Non-visual members (sockets, shells, the link-import thread, timers).
    SpeedDownloadSocket* SpeedDownloadSocket1(int i) const;
    InfoDownloadSocket& InfoDownloadSocket1() const { return *InfoDownloadSocket1_; }
    InfoDownloadSocket& InfoDownloadSocket2() const { return *InfoDownloadSocket2_; }
    DownloadSocket& DownloadSocket1() const { return *DownloadSocket1_; }
    curlShell& curlShell1() const { return *curlShell1_; }
    curlShell* SpeedcurlShell(int i) const;
    SoceGetHTTPSocket* SoceGetHTTPSocket1(int i) const;
    myHttpSocket& myHttpSocket1() const { return *myHttpSocket1_; }
    ExtractorThread& ExtractorThread1() const { return *ExtractorThread1_; }
    rt::Timer& SegmentCheckTimer() const { return *SegmentCheckTimer_; }
    rt::Timer& AutoDownloadTimer() const { return *AutoDownloadTimer_; }
    TimerInterval& Timer_Interval() const { return *Timer_Interval_; }
    rt::Timer& BackgroundTimer() const { return *BackgroundTimer_; }
    rt::Timer& WindowCloseTimer() const { return *WindowCloseTimer_; }
    rt::Timer& DownloadWindowRetryTimer() const { return *DownloadWindowRetryTimer_; }

    // --- Properties.
    bool p_DownloadComplete = false;
    bool p_DownloadStartCheck = false;
    std::array<double, 5> p_Segment{};
    double p_FileSize = 0;
    std::array<bool, 5> p_SegmentDLcomplete{};
    std::string p_FileName;
    std::array<double, 5> p_DownloadSize{};
    rt::FolderItem p_DownloadFolder;
    double p_SpeedTicks = 0;
    std::array<double, 5> p_SpeedResumeSize{};
    double p_AllSpeedResumeSize = 0;
    double p_AllSpeedSize = 0;
    int p_ModeCheck = 0;
    // This window stores its bounds into Pref when it closes.
    bool p_FirstSetupCheck = false;
    double p_Label = 0;
    bool p_DragCheck = false;
    int p_WindowWidth = 0;
    int p_WindowChangeSize = 0;
    std::vector<std::string> p_SetCookie;
    // 0: split downloads allowed; 1: one connection only.
    int p_bunkatuDL = 0;
    bool p_OS9check = false;
    // The item records, key id + "#" + field; made by the Open.
    std::unique_ptr<rt::Dictionary> p_ListInfo;
    double LabelCount = 0;
    std::string p_StageIndex;
    std::string p_CRC;
    // This window's number within the run.
    int p_SDLwindowCount = 0;
    int p_SegmentCheckTimerCount = 0;
    std::vector<std::string> p_Cookie;
    // The item settings sheet opened last; released with the window.
    std::unique_ptr<rt::Window> p_ItemInfoWindow;
    std::string p_BunkatsumaeHash;
    // The first answer's validator, sent as If-Range with every segment's
    // request, so that segments of two versions of the file are never joined.
    std::string ifRange_;
    // The probe's same-name choice for the current item (OwnFile::Choose),
    // and the name it was made for: the file's own name before any number.
    // The engine over one connection goes on from it (handed on once), as
    // from the version the probe found a file there begun or whole for.
    OwnFile::Choice chosen_;
    std::string chosenVersion_;
    // A segment was answered with other bytes than its range (the engines'
    // AnsweredOtherBytes): what the segment files hold may be of a version
    // the server no longer sends.
    bool segmentAnswerForeign_ = false;
    // Progress texts and bars are drawn at a bounded rate, not per read.
    ProgressPace progressPace_;
    bool p_BunkatsuMaeKakunin = false;
    bool p_itijiBunkatsuDLStop = false;
    int p_RetryCount = 0;
    int p_TotalItemCount = 0;
    int p_WindowIndex = 0;
    std::string p_OriginalURL;
    bool p_AddresshenkanStartCheck = false;
    rt::FolderItem p_DownloadFolder2;
    bool p_BackgroundMode = false;
    rt::FolderItem p_SegmentDownloadFolder;
    // The script window the triangle opened and this window still holds; it
    // may have been closed by its own close box meanwhile.
    rt::Window* ScriptWindowHeld() const { return p_ScriptWindow.get(); }

    // The script windows of the URL translation scripts are another part of
    // the program: it installs here how one is made (a floating window that
    // stores its bounds into Pref.ScriptWindow* as it closes). Without a
    // maker the triangle opens nothing.
    static std::function<std::unique_ptr<rt::Window>()> NewScriptWindow;

    // Cooperative threads the window started (the link import, page-source
    // steps): the close kills those still running, since they call the
    // window's methods and the window is released after its close.
    void AdoptWorker(std::weak_ptr<rt::Thread> worker);

    // --- Window events.
    void Event_Open();
    void Event_Activate();
    void Event_Moved();
    bool Event_MouseDown(int x, int y);
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_Resized();
    void Event_EnableMenuItems();
    void Event_DropObject(rt::DragItem& item, int action);

    // --- Lifecycle and the shell's own controls.
    bool EditField1_MouseDown(allEditfield& field, int x, int y);
    void EditField1_Open(allEditfield& field);
    void BevelButton6_Action(rt::BevelButton& button);
    void MP_DLfolderOpen();
    void MP_Browser();

    // --- Layout and side panels.
    void DisclosureTriangle1_Action(rt::DisclosureTriangle& triangle);
    void DisclosureTriangle2_Action(rt::DisclosureTriangle& triangle);

    // --- Menus and texts.
    void AddMenuHandlers();
    void MP_WindowText();
    bool _EditPaste_Action();
    bool _menu_URLListExport_Action();
    bool _menu_SelDel_Action();
    bool _menu_del_Action();
    bool _menu_All_Action();
    bool _menu_urlcopy_Action();
    bool _EditCopy_Action();
    bool _menu_CRCListRead_Action();
    bool _menu_ItemInfo_Action();

    // --- The queue and its URL tools.
    void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& fileName, const std::string& cookie);
    void MP_ReadDownloadList(const std::string& text, const std::string& referer,
                             bool translateNow);
    void MP_TotalCountInfo(bool recount);
    void MP_ListSave();
    void MP_SaveListDelete();
    void MP_SelDelete();
    void MP_SelectItemInfo();
    // The common value of one field over the items gathered so far: "" before
    // the first item, "---" where they differ (compared byte for byte).
    std::string MP_ItemChofukuCheck(const std::string& common, int field, const std::string& id);
    void MP_CRCListRead(const std::string& text, const std::string& separator, bool hashFirst);
    // A file dropped onto the window: a checksum list, or else a URL list.
    void MP_DroppedFile(const rt::FolderItem& file);
    void MP_MemURL(const std::string& url);
    void MP_Info(const std::string& url, int code, const std::string& sizeText,
                 const std::string& fileName, const std::string& headerText,
                 const std::string& reason = {});
    // Puts url into the item with the given id, the current item or a waiting
    // row; false when that item has left the queue.
    bool MP_ReplaceItemURL(const std::string& id, const std::string& url);
    void MP_HTTPGet(const std::string& url);
    void MP_BackgrowndMode(const std::string& url);
    // Starts one page-source step of URL translation and returns at once.
    // stepID names what the step serves (see PageStepTarget).
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& untranslatedURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& stepID);
    // Where the answer of a page-source step goes. A step started while an
    // item is taken up serves that item, and only while it is still the one
    // being started and waiting (the same item, not stopped or started again
    // since); a step of an intake makes new items.
    SoceGetWindowS::StepTarget PageStepTarget(const std::string& stepID) const;
    // The chain of page fetches of stepID has ended.
    void PageStepEnded(const std::string& stepID);
    // A translation of the current item that came to nothing: with
    // translation at item start the item fails (error-log and history lines)
    // and the queue goes on. fileName: the name the failing translation gave
    // ("" for none; the history then names the item's save-as name).
    void MP_TranslationFailed(const std::string& untranslatedURL, const std::string& fileName);
    // The window as its page-source threads see it.
    DownloadWindowPageSource& PageSource();
    // Goes on with the current item once a page-source step has replaced it,
    // or with the next one when the step failed it: the dispatch of the
    // engine (MP_DownloadSelect2), which installs it.
    std::function<void(bool startNow)> DispatchCurrentItem;
    // Hands an http, https or ftp URL to the desktop's URL opener; any other
    // text (a file: URL, a program's path) is refused.
    static void ShowWebURL(const std::string& url);
    // Stage 1 of URL translation for one URL: the URL to download (several
    // separated by CR), url itself when no script claims it, "" when a page
    // fetch adds the items later or the claim gave nothing. A page fetch it
    // starts serves the item being started, or with forIntake no item: its
    // answer then becomes new items.
    std::string MP_URLhenkan(const std::string& url, std::string& fileName, std::string& referer,
                             bool forIntake = false);
    void BevelButton1_Action(rt::BevelButton& button);
    void BevelButton2_Open(rt::BevelButton& button);
    void BevelButton2_Action(rt::BevelButton& button);
    void BevelButton3_Action(rt::BevelButton& button);
    void BevelButton7_Open(rt::BevelButton& button);
    void BevelButton7_Action(rt::BevelButton& button);
    bool EditField2_KeyDown(allEditfield& field, const std::string& key);
    bool EditField2_MouseDown(allEditfield& field, int x, int y);
    void EditField2_Open(allEditfield& field);
    void ExtractorThread1_Run(ExtractorThread& thread);
    void ListBox1_DoubleClick(SelListBox& list);
    bool ListBox1_KeyDown(SelListBox& list, const std::string& key);
    bool ListBox1_MouseDown(SelListBox& list, int x, int y);
    void ListBox1_DropObject(SelListBox& list, rt::DragItem& item, int action);
    bool ListBox1_DragRow(SelListBox& list, rt::DragItem& item, int row);
    void ListBox1_Open(SelListBox& list);
    // The rows of the list's contextual menu and the window's, in order ("-"
    // a separator), and the action of a chosen row.
    std::vector<std::string> ListBox1_ContextualRows();
    std::vector<std::string> WindowContextualRows();
    void ListBox1_ContextualMenuAction(const std::string& row);
    void Event_ContextualMenuAction(const std::string& row);
    void PopupMenu1_Change(rt::PopupMenu& popup);
    bool StopCanvas_MouseDown(rt::Canvas& canvas, int x, int y);
    void BackgroundTimer_Action(rt::Timer& timer);
    void InfoDownloadSocket2_DownloadInfo(double size, const std::string& fileName,
                                          const std::string& url, const std::string& headers);
    // `reason`: the probe's cause (a refused certificate's reasons).
    void InfoDownloadSocket2_DownloadError(int code, const std::string& url,
                                           const std::string& headers,
                                           const std::string& reason = {});
    void myHttpSocket1_URLkanryou(const std::string& body, const std::string& url,
                                  const std::string& cookies);
    // Translations whose page-source steps are counted (bounded) right now.
    std::size_t SourceStepEntries() const { return sourceSteps_.size(); }
    // The latest URL information sheet (nullptr before the first check, and
    // once the user has closed it).
    InfoWindow* p_InfoWindow() const { return infoLife_.expired() ? nullptr : p_InfoWindow_; }

    // --- The engine: start, stop and the queue's steps.
    void MP_Stop();
    void MP_BunkatuCheck(bool split);
    void MP_StartPush();
    void CheckBox1_Action(rt::CheckBox& box);
    void PushButton1_Action(rt::PushButton& button);
    void AutoDownloadTimer_Action(rt::Timer& timer);
    void SegmentCheckTimer_Action(rt::Timer& timer);
    void Timer_Interval_Action(TimerInterval& timer);
    void WindowCloseTimer_Action(rt::Timer& timer);
    void DownloadWindowRetryTimer_Action(rt::Timer& timer);
    void MP_DownloadSelect(bool startNow);
    void MP_DownloadSelect2(bool startNow);
    bool translateAtDispatch();
    bool MP_URLhokan();
    void MP_DownloadFolder();
    rt::FolderItem MP_CreateDirCheck(const rt::FolderItem& folder, const std::string& url,
                                     int rule);
    std::string MP_RefererSet(const std::string& url);
    void MP_WindowCookieClear();
    std::string MP_SpeedCheck(double saved);
    std::string MP_RemainTime(double total, double saved, std::int64_t speed);

    // --- One connection (socket or curl) and the probe.
    void MP_SigleDownloadStart(bool startNow, bool useCurl);
    void MP_DownloadStart(bool first);
    void DownloadSocket1_Connected();
    void DownloadSocket1_I_DownloadStart(double total, double resumedFrom,
                                         const std::string& fileName);
    void DownloadSocket1_I_FileSize(double total, double saved);
    void DownloadSocket1_DownloadComplete(double saved, bool hashChecked);
    void DownloadSocket1_Error();
    void DownloadSocket1_DownloadError(int code, const std::string& fileName,
                                       const std::string& url, const std::string& reason);
    void curlShell1_DownloadStart(const std::string& fileName, const rt::FolderItem& folder);
    void curlShell1_DownloadProcess(int percent, const std::string& sizes,
                                    const std::string& timeLeft, const std::string& speed,
                                    const std::string& received);
    void curlShell1_DownloadError(int code, const std::string& fileName, const std::string& url,
                                  const std::string& reason);
    void curlShell1_Completed(const std::string& output, bool hashChecked, double total,
                              const rt::FolderItem& folder);
    void InfoDownloadSocket1_DownloadInfo(double size, const std::string& fileName, int httpMinor,
                                          const std::string& url, const std::string& headerText);
    // The probe's connection ended before an answer came (closed or reset).
    void InfoDownloadSocket1_Error();
    void InfoDownloadSocket1_DownloadError(int code, const std::string& fileName,
                                           const std::string& url, const std::string& headerText,
                                           const std::string& reason);

    // --- Split downloads.
    void MP_SegmentDownloadStart(int i, double start);
    void MP_JointFileSizePrint(int i, double size);
    void MP_SegmentAllDLcomplete();
    // Starts the join when every segment file has its full length.
    bool joinIfSegmentsWhole();
    void MP_SegmentJointAllComplete();
    void SpeedDownloadSocket1_Connected(int i);
    void SpeedDownloadSocket1_I_DownloadStart(int i, double resumedFrom,
                                              const rt::FolderItem& folder);
    void SpeedDownloadSocket1_DownloadComplete(int i);
    void SpeedDownloadSocket1_Error(int i);
    void SpeedcurlShell_DownloadStart(int i, const rt::FolderItem& folder);
    void SpeedcurlShell_DownloadProcess(int i, const std::string& received);
    void SpeedcurlShell_Completed(int i);
    // Segment failures of both engines; `otherBytes`: the engine's answer
    // held other bytes of the file than the segment's range.
    void MP_SegmentError(int i, int code, const std::string& url, const std::string& reason,
                         bool otherBytes);

    // Split-download state beyond the old window's: where each segment starts
    // (kept here, since a curl segment forgets it when it fails), how often
    // each was fetched again, and the folder the file goes to.
    std::array<double, 5> p_SegmentStart{};
    std::array<int, 5> p_SegmentRestarts{};
    rt::FolderItem p_TargetFolder;
    std::optional<rt::FolderItem::Date> p_ModifiedDate;
    std::shared_ptr<FileJointThread> p_FileJointThread;
    // Items of the run (since the last start) that failed: the end status
    // says how many.
    int p_FailedItemCount = 0;

private:
    DownloadWindow();
    // The file types a drop on the window, or on its "URL List", may bring;
    // both read the file that the drop stands on.
    static constexpr std::array<const char*, 3> kDroppedFileTypes{"special/any", "text/plain",
                                                                  "crc/text"};
    void readDroppedFile(const rt::DragItem& item);
    void createMembers();
    void bindEvents();
    void bindQueueEvents();
    bool handleMenu(const std::string& name);
    template <typename C> C& control(const char* name, int index = -1) const;

    std::vector<std::unique_ptr<rt::Control>> controls_;
    std::unique_ptr<EditCMenu> EditCMenu1_;
    std::array<std::unique_ptr<SpeedDownloadSocket>, 5> SpeedDownloadSocket1_;
    std::unique_ptr<InfoDownloadSocket> InfoDownloadSocket1_;
    std::unique_ptr<DownloadSocket> DownloadSocket1_;
    std::unique_ptr<rt::Timer> SegmentCheckTimer_;
    std::unique_ptr<InfoDownloadSocket> InfoDownloadSocket2_;
    std::unique_ptr<curlShell> curlShell1_;
    std::array<std::unique_ptr<curlShell>, 5> SpeedcurlShell_;
    std::array<std::unique_ptr<SoceGetHTTPSocket>, 10> SoceGetHTTPSocket1_;
    std::unique_ptr<myHttpSocket> myHttpSocket1_;
    std::unique_ptr<ExtractorThread> ExtractorThread1_;
    std::unique_ptr<rt::Timer> AutoDownloadTimer_;
    std::unique_ptr<TimerInterval> Timer_Interval_;
    std::unique_ptr<rt::Timer> BackgroundTimer_;
    std::unique_ptr<rt::Timer> WindowCloseTimer_;
    std::unique_ptr<rt::Timer> DownloadWindowRetryTimer_;

    std::unique_ptr<rt::Window> p_ScriptWindow;
    InfoWindow* p_InfoWindow_ = nullptr;
    std::weak_ptr<int> infoLife_;
    // The item the URL check examined last.
    std::string p_CheckedItem;
    // Made at its first use, released with the window: no page-source thread
    // outlives it.
    std::unique_ptr<DownloadWindowPageSource> pageSource_;
    // Page fetches taken so far per translation under way, by step id; an
    // entry leaves when its chain ends or its item ends.
    std::map<std::string, int> sourceSteps_;
    unsigned intakeSteps_ = 0;
    // The step id of the item being started now.
    std::string currentStepID() const;
    std::vector<std::weak_ptr<rt::Thread>> workers_;
    std::map<std::string, bool (DownloadWindow::*)()> menuHandlers_;

    // The engine's own.
    void bindEngineEvents();
    // `shown`, when given, is the status line's text in place of the message
    // (which the error log and the history name).
    void abandonItem(const std::string& message, const std::string& fileName,
                     const std::string& size, const std::string& historyResult = {},
                     const std::string& shown = {});
    // An item given up: counted for the end status, its name off the screen.
    void itemFailed();
    // A split item given up; its segment files go with it when a segment's
    // answer showed they may be of another version.
    void abandonSplitItem(const std::string& message);
    void segmentRestartDue(int i);
    class JointWindow;
    std::shared_ptr<JointWindow> jointWindow_;
    // Joins let go by a stop, kept until no call of theirs can still be on
    // the stack.
    std::vector<std::shared_ptr<void>> retiredJoins_;
    std::array<std::unique_ptr<rt::Timer>, 5> SegmentRestartTimer_;
    // Counts the items: a join or a deferred restart of an item that has
    // ended since does nothing.
    unsigned itemSerial_ = 0;
    // Connections closed before the end of the current item's file, and
    // whether the file's body has begun to arrive. The version a retry
    // continues the file for is the file's own (BegunVersion), never one
    // the window keeps: nothing of one item's file carries to the next.
    int closeRetries_ = 0;
    bool bodyStarted_ = false;
    // `refusal`: the reasons a refused certificate ended it with, if it did.
    void closedEarly(const std::string& fileName, const std::string& refusal = {});
    // The owners the items download for, the window's hold on the files
    // they began from an item's first byte to its end, and what the split
    // download's join replaces.
    ItemFiles files_;
    // The owner the current item's downloads work for: its own URL, before
    // the probe's redirects.
    OwnFile::Owner itemOwner() const;
    // The current item's own segment folder, as its split's start decided it
    // (splitFolders_), and the window's hold on it until the item ends,
    // across its restarts and its join. Invalid before it is decided.
    rt::FolderItem segmentsFolder() const;
    rt::FolderItem segmentsDecided_;
    // The window holds the item's segment folder once it is there.
    void holdSegments();
    // Which segment folder each item's split writes into: decided once at
    // the split's start, before any segment starts, and asked by every
    // later start of a segment, the join and the clean-up.
    SplitFolders splitFolders_;
    // The item at `index` has ended, however it ended: the window lets go
    // of the files it began and of its split's decided segment folder.
    void itemEnded(const std::string& index, bool failed);
    // The probe's answer goes on here once the same-name look through the
    // name's numbered names (off the window's thread) has answered.
    void probeLooked(const rt::FolderItem& folder, const std::string& fileName,
                     const std::string& url, bool split, const OwnFile::Look& look);
    // The split's segment folder is decided: the five segments start, one
    // a turn of the event loop (startSegmentFrom).
    void startSegments(const rt::FolderItem& segments);
    void startSegmentFrom(int i, unsigned serial);
    rt::OffThread looks_;
    // The item whose probe followed a redirect and wrote its target into the
    // URL field: the URL the field held before (the one the item's own
    // settings belong to) and the target.
    struct Redirected {
        std::string index;
        std::string from;
        std::string to;
    };
    Redirected redirected_;
    // The URL the current item's own settings (account, cookie rows, the
    // header set's credential lines) belong to when `url` is requested: the
    // URL before the probe's redirects for their target, else `url` itself.
    std::string settingsURL(const std::string& url) const;
};
