#pragma once
#include "app/DownloadWindowPort.h"
#include "app/ui/PortWindow.h"
#include "common/ProgressPace.h"
#include "common/ui/EditCMenu.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "multi/CountDownTimer.h"
#include "multi/MQueue.h"
#include "multi/MultiWindowState.h"
#include "multi/ReTryTimer.h"
#include "multi/ui/MQueueGlue.h"
#include "multi/ui/MSoceGetGlue.h"
#include "multi/ui/TimerWindow.h"
#include "net/CookieSocket.h"
#include "net/DownloadSocket.h"
#include "net/ErrorNextOwner.h"
#include "net/ErrorNextTimer.h"
#include "net/ItemFiles.h"
#include "net/ScheduleTimer.h"
#include "net/SoceGetHTTPSocket.h"
#include "runtime/Thread.h"
#include "runtime/Timer.h"
#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/ControlArray.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/ProgressBar.h"
#include "runtime/ui/ProgressWheel.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/StaticText.h"
#include "transfer/curlShell.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace rt {
class DragItem;
class Graphics;
} // namespace rt

// The multi-download window: one queue shown as a list, up to ten downloads
// in parallel slots, and the window's own copy of the download settings.
//
// The visible controls are built from the layout table (multi/MultiLayout)
// and reached by accessors named as the controls; arrays take the slot (or
// the pool index of SoceGetHTTPSocket1). Every event is wired to the window
// method Control_Event; members of an array share one handler, which gets
// the member's index first. The handlers live in files by concern:
// DownloadWindowM.cpp (the window's own events), ...Builder.cpp (making and
// wiring the controls), ...Pages.cpp, ...Menus.cpp, ...Engine.cpp (runs,
// slots, item outcomes), ...Events.cpp (the engines' events),
// ...Settings.cpp and ...Queue.cpp.
//
// Life: the constructor builds and wires everything; EnsureOpen (or Show)
// runs the open event. Closing stops the slots, their timers, sockets and
// shells, takes the window out of the module registries, ends the slot
// threads (a close from a slot thread ends that thread at its next yield) and
// leaves no reference to the window anywhere; the object is released by its
// owner after the close (OwnSelf makes the window release itself).
class DownloadWindowM : public app::PortWindow<app::DownloadWindowPort>,
                        public MultiWindowState,
                        public ErrorNextOwner {
public:
    DownloadWindowM();
    ~DownloadWindowM() override;

    // The window deletes itself at the next turn of the event loop after its
    // close (the windows the application opens own themselves).
    void OwnSelf();

    // --- app::DownloadWindowPort.
    void SetFirstSetupCheck(bool on) override { p_FirstSetupCheck = on; }
    void ReadURL(const std::string& url, const std::string& referer) override;
    void ReadDroppedFile(const rt::FolderItem& file) override;
    void MP_ListRead(const std::string& number) override;
    // The stamp of the URL extractor list that registration created this
    // window for; 0 for a window it did not create.
    double p_Label = 0;

    // --- Accessors: the bar and the page panel.
    rt::PushButton& PushButton1() const { return ctl<rt::PushButton>("PushButton1"); }
    rt::PopupMenu& PopupMenu14() const { return ctl<rt::PopupMenu>("PopupMenu14"); }
    rt::PagePanel& PagePanel1() const { return ctl<rt::PagePanel>("PagePanel1"); }
    rt::BevelButton& BevelButton1() const { return ctl<rt::BevelButton>("BevelButton1"); }
    rt::Separator& Separator5() const { return ctl<rt::Separator>("Separator5"); }
    rt::BevelButton& BevelButton2() const { return ctl<rt::BevelButton>("BevelButton2"); }
    rt::StaticText& StaticText3() const { return ctl<rt::StaticText>("StaticText3"); }
    rt::BevelButton& BevelButton5() const { return ctl<rt::BevelButton>("BevelButton5"); }
    rt::BevelButton& BevelButton6() const { return ctl<rt::BevelButton>("BevelButton6"); }
    rt::BevelButton& BevelButton8() const { return ctl<rt::BevelButton>("BevelButton8"); }
    allEditfield& EditField1() const { return ctl<allEditfield>("EditField1"); }
    rt::PushButton& PushButton6() const { return ctl<rt::PushButton>("PushButton6"); }
    rt::DisclosureTriangle& DisclosureTriangle1() const {
        return ctl<rt::DisclosureTriangle>("DisclosureTriangle1");
    }
    // The list page.
    SelListBox& ListBox1() const { return ctl<SelListBox>("ListBox1"); }
    allEditfield& EditField2() const { return ctl<allEditfield>("EditField2"); }
    rt::BevelButton& BevelButton9() const { return ctl<rt::BevelButton>("BevelButton9"); }
    rt::BevelButton& BevelButton3() const { return ctl<rt::BevelButton>("BevelButton3"); }
    rt::BevelButton& BevelButton4() const { return ctl<rt::BevelButton>("BevelButton4"); }
    // The progress page, by slot.
    rt::ProgressBar& ProgressBar1(int slot) const {
        return ctl<rt::ProgressBar>("ProgressBar1", slot);
    }
    rt::StaticText& StaticText1(int slot) const { return ctl<rt::StaticText>("StaticText1", slot); }
    rt::StaticText& StaticText2(int slot) const { return ctl<rt::StaticText>("StaticText2", slot); }
    rt::PushButton& PushButton2(int slot) const { return ctl<rt::PushButton>("PushButton2", slot); }
    rt::Separator& Separator1() const { return ctl<rt::Separator>("Separator1"); }
    rt::Separator& Separator2() const { return ctl<rt::Separator>("Separator2"); }
    rt::Separator& Separator3() const { return ctl<rt::Separator>("Separator3"); }
    rt::Separator& Separator4() const { return ctl<rt::Separator>("Separator4"); }
    rt::Separator& Separator6() const { return ctl<rt::Separator>("Separator6"); }
    rt::Separator& Separator8() const { return ctl<rt::Separator>("Separator8"); }
    rt::Separator& Separator9() const { return ctl<rt::Separator>("Separator9"); }
    rt::Separator& Separator10() const { return ctl<rt::Separator>("Separator10"); }
    rt::Separator& Separator11() const { return ctl<rt::Separator>("Separator11"); }
    rt::Separator& Separator12() const { return ctl<rt::Separator>("Separator12"); }
    // The settings page.
    rt::GroupBox& GroupBox1() const { return ctl<rt::GroupBox>("GroupBox1"); }
    rt::CheckBox& CheckBox3() const { return ctl<rt::CheckBox>("CheckBox3"); }
    rt::GroupBox& GroupBox11() const { return ctl<rt::GroupBox>("GroupBox11"); }
    rt::CheckBox& CheckBox24() const { return ctl<rt::CheckBox>("CheckBox24"); }
    rt::CheckBox& CheckBox29() const { return ctl<rt::CheckBox>("CheckBox29"); }
    rt::CheckBox& CheckBox30() const { return ctl<rt::CheckBox>("CheckBox30"); }
    rt::CheckBox& CheckBox5() const { return ctl<rt::CheckBox>("CheckBox5"); }
    rt::CheckBox& CheckBox7() const { return ctl<rt::CheckBox>("CheckBox7"); }
    rt::CheckBox& CheckBox6() const { return ctl<rt::CheckBox>("CheckBox6"); }
    rt::CheckBox& CheckBox42() const { return ctl<rt::CheckBox>("CheckBox42"); }
    rt::PushButton& PushButton7() const { return ctl<rt::PushButton>("PushButton7"); }
    rt::StaticText& StaticText19() const { return ctl<rt::StaticText>("StaticText19"); }
    rt::GroupBox& GroupBox9() const { return ctl<rt::GroupBox>("GroupBox9"); }
    rt::PopupMenu& PopupMenu1() const { return ctl<rt::PopupMenu>("PopupMenu1"); }
    rt::GroupBox& GroupBox8() const { return ctl<rt::GroupBox>("GroupBox8"); }
    rt::PushButton& PushButton3() const { return ctl<rt::PushButton>("PushButton3"); }
    rt::StaticText& StaticText6() const { return ctl<rt::StaticText>("StaticText6"); }
    rt::PopupMenu& PopupMenu4() const { return ctl<rt::PopupMenu>("PopupMenu4"); }
    rt::PopupMenu& PopupMenu6() const { return ctl<rt::PopupMenu>("PopupMenu6"); }
    rt::PopupMenu& PopupMenu2() const { return ctl<rt::PopupMenu>("PopupMenu2"); }
    rt::CheckBox& CheckBox10() const { return ctl<rt::CheckBox>("CheckBox10"); }
    rt::CheckBox& CheckBox11() const { return ctl<rt::CheckBox>("CheckBox11"); }
    rt::CheckBox& CheckBox31() const { return ctl<rt::CheckBox>("CheckBox31"); }
    rt::GroupBox& GroupBox12() const { return ctl<rt::GroupBox>("GroupBox12"); }
    rt::CheckBox& CheckBox27() const { return ctl<rt::CheckBox>("CheckBox27"); }
    rt::PopupMenu& PopupMenu3() const { return ctl<rt::PopupMenu>("PopupMenu3"); }
    allEditfield& allEditfield8() const { return ctl<allEditfield>("allEditfield8"); }
    rt::GroupBox& GroupBox2() const { return ctl<rt::GroupBox>("GroupBox2"); }
    rt::CheckBox& CheckBox1() const { return ctl<rt::CheckBox>("CheckBox1"); }
    rt::PopupMenu& PopupMenu5() const { return ctl<rt::PopupMenu>("PopupMenu5"); }
    allEditfield& EditField6() const { return ctl<allEditfield>("EditField6"); }
    rt::GroupBox& GroupBox5() const { return ctl<rt::GroupBox>("GroupBox5"); }
    allEditfield& EditField5() const { return ctl<allEditfield>("EditField5"); }
    rt::PushButton& PushButton4() const { return ctl<rt::PushButton>("PushButton4"); }
    rt::Listbox& ListBox2() const { return ctl<rt::Listbox>("ListBox2"); }
    rt::PushButton& PushButton5() const { return ctl<rt::PushButton>("PushButton5"); }
    rt::ProgressWheel& ChasingArrows1() const { return ctl<rt::ProgressWheel>("ChasingArrows1"); }
    rt::GroupBox& GroupBox28() const { return ctl<rt::GroupBox>("GroupBox28"); }
    allEditfield& allEditfield7() const { return ctl<allEditfield>("allEditfield7"); }
    rt::CheckBox& CheckBox41() const { return ctl<rt::CheckBox>("CheckBox41"); }
    rt::PopupMenu& PopupMenu12() const { return ctl<rt::PopupMenu>("PopupMenu12"); }
    rt::GroupBox& GroupBox6() const { return ctl<rt::GroupBox>("GroupBox6"); }
    allEditfield& allEditfield5() const { return ctl<allEditfield>("allEditfield5"); }
    rt::StaticText& StaticText14() const { return ctl<rt::StaticText>("StaticText14"); }
    rt::GroupBox& GroupBox7() const { return ctl<rt::GroupBox>("GroupBox7"); }
    rt::CheckBox& CheckBox8() const { return ctl<rt::CheckBox>("CheckBox8"); }
    rt::GroupBox& GroupBox10() const { return ctl<rt::GroupBox>("GroupBox10"); }
    allEditfield& allEditfield6() const { return ctl<allEditfield>("allEditfield6"); }
    rt::StaticText& StaticText18() const { return ctl<rt::StaticText>("StaticText18"); }
    rt::GroupBox& GroupBox4() const { return ctl<rt::GroupBox>("GroupBox4"); }
    rt::CheckBox& CheckBox4() const { return ctl<rt::CheckBox>("CheckBox4"); }
    rt::GroupBox& GroupBox13() const { return ctl<rt::GroupBox>("GroupBox13"); }
    allEditfield& allEditfield3() const { return ctl<allEditfield>("allEditfield3"); }
    rt::StaticText& StaticText4() const { return ctl<rt::StaticText>("StaticText4"); }
    allEditfield& EditField4() const { return ctl<allEditfield>("EditField4"); }
    rt::StaticText& StaticText12() const { return ctl<rt::StaticText>("StaticText12"); }
    rt::CheckBox& CheckBox9() const { return ctl<rt::CheckBox>("CheckBox9"); }
    rt::GroupBox& GroupBox14() const { return ctl<rt::GroupBox>("GroupBox14"); }
    rt::StaticText& StaticText13() const { return ctl<rt::StaticText>("StaticText13"); }
    allEditfield& allEditfield4() const { return ctl<allEditfield>("allEditfield4"); }
    rt::StaticText& StaticText7() const { return ctl<rt::StaticText>("StaticText7"); }
    // Controls without a place.
    EditCMenu& EditCMenu1() { return editCMenu1_; }
    rt::ContextualMenu& ContextualMenu1() { return contextualMenu1_; }
    CountDownTimer& Timer3() { return timer3_; }
    rt::Timer& AutoStartTimer() { return autoStartTimer_; }
    rt::Timer& DLLoopTimer() { return dlLoopTimer_; }
    CookieSocket& CookieSocket1() { return cookieSocket1_; }
    ScheduleTimer& ScheduleTimer1() { return scheduleTimer1_; }
    DownloadSocket& DownloadSocket1(int slot) const { return downloadSocket1_(slot); }
    curlShell& curlShell1(int slot) const { return curlShell1_(slot); }
    rt::Thread& MDLThread1(int slot) const { return mdlThread1_(slot); }
    rt::Thread& MDLcheckThread1(int slot) const { return mdlCheckThread1_(slot); }
    rt::Timer& DLSTimer(int slot) const { return dlsTimer_(slot); }
    SoceGetHTTPSocket& SoceGetHTTPSocket1(int index) const { return soceGetHTTPSocket1_(index); }
    int SoceGetHTTPSocket1Count() const { return soceGetHTTPSocket1_.Count(); }

    // One deferred-error timer per slot, made by the open event.
    std::vector<std::unique_ptr<ErrorNextTimer>> p_ErrorNextTimer;
    // The script window attached by the disclosure triangle; nullptr while
    // none is shown. Closed and released with this window.
    std::unique_ptr<rt::Window> p_ScriptWindow;
    // How the triangle makes a script window (installed by the program, as
    // for the single-download window); without one it opens nothing.
    static std::function<std::unique_ptr<rt::Window>()> NewScriptWindow;

    // ===== window events and shell handlers =====
    void Event_Open();
    void Event_Activate();
    bool Event_CancelClose(bool appQuitting);
    void Event_Close();
    void Event_Resized();
    void Event_EnableMenuItems();
    void AddMenuHandlers();
    void MP_Browser();
    void BevelButton1_Action();
    void BevelButton2_Action();
    void BevelButton5_Action();
    void BevelButton6_Action();
    void DisclosureTriangle1_Action();
    void PushButton6_Open();
    // Clicks the page button of page 0, 1 or 2.
    void ShowPage(int page);

    // ===== engine (slots, workers, start and stop) =====
    virtual void PushButton1_Action();
    virtual void PushButton2_Action(int slot);
    virtual void DownloadSocket1_DownloadError(int slot, int code, const std::string& fileName,
                                               const std::string& url, const std::string& reason);
    virtual void DownloadSocket1_DownloadComplete(int slot, double saved, bool hashChecked);
    virtual void DownloadSocket1_I_FileSize(int slot, double total, double saved);
    virtual void DownloadSocket1_I_DownloadStart(int slot, double total, double resumedFrom,
                                                 const std::string& fileName);
    virtual void DownloadSocket1_Connected(int slot);
    virtual void DownloadSocket1_Error(int slot);
    virtual void curlShell1_DownloadError(int slot, int code, const std::string& fileName,
                                          const std::string& url, const std::string& reason);
    virtual void curlShell1_DownloadProcess(int slot, int percent, const std::string& sizes,
                                            const std::string& timeLeft, const std::string& speed,
                                            const std::string& received);
    virtual void curlShell1_Completed(int slot, const std::string& output, bool hashChecked,
                                      double total, const rt::FolderItem& folder);
    virtual void curlShell1_DownloadStart(int slot, const std::string& name,
                                          const rt::FolderItem& folder);
    virtual void MDLThread1_Run(int slot);
    virtual void MDLcheckThread1_Run(int slot);
    virtual void DLSTimer_Action(int slot);
    virtual void SoceGetHTTPSocket1_Connected(int index);
    virtual void SoceGetHTTPSocket1_Error(int index);
    virtual void SoceGetHTTPSocket1_Get(int index, const std::string& request);
    virtual void SoceGetHTTPSocket1_GotData(int index, const std::string& raw);
    virtual void ScheduleTimer1_JustTime(const std::string& text);
    virtual void Timer3_TimeUp();
    virtual void Timer3_TimeDisplay(const std::string& text);
    virtual void AutoStartTimer_Action();
    virtual void DLLoopTimer_Action();
    virtual void BevelButton8_Action();
    virtual void MP_StartPush();
    virtual void MP_AllDownloadStart(int slot);
    virtual void MP_AllDownloadComplete(int slot);
    virtual void MP_AllStop(bool finished);
    virtual void MP_Stop(int slot);
    void MP_Error(int slot, const std::string& message) override;
    virtual void MP_DownloadStartfirst();
    void MP_DownloadFolder();
    // The folder chosen for the run; invalid when the dialog was cancelled.
    virtual rt::FolderItem MP_DownloadFolderSelect();
    // Sets up the engine of `slot` for the item `index` and starts it.
    virtual void MP_DownloadStart(int slot, const std::string& url, double index);
    virtual void MP_DownloadComplete(int slot);
    // True when no row is waiting, downloading, retrying or converting.
    bool MP_AllStopSerch();
    void MP_DownloadSize(int slot, const std::string& text);
    std::string MP_SpeedCheck(int slot, double saved);
    std::string MP_RemainTime(int slot, double total, double saved, int speed);
    std::string MP_RefererSet(const std::string& rule, const std::string& url);
    void MP_SourceGetThread(const std::string& url, int splitNo, const std::string& scriptName,
                            const std::string& originalURL, const std::string& container,
                            bool headerCheck, const std::string& formText,
                            const std::string& indexLabel, int slot);
    virtual void SoceGetHTTPSocket1_DownloadError(int index, int code, const std::string& url);
    void ReTryTimer_Action(ReTryTimer& timer);
    // Per slot: the retry timer its dispatcher armed last, or none (the
    // window owns every timer until it has fired).
    std::array<ReTryTimer*, kSlots> RetryTimer1{};
    // The window as the page-source threads see it.
    MSoceGetGlue& SoceGetGlue() { return soceGetGlue_; }

    // ===== settings page, presets, saved state, cookies =====
    // Pref into the properties and the page (a new window, a preset without
    // a file).
    virtual void MP_PrefSetDefault();
    // The properties into the page (after a preset or a saved state was
    // read); stops the queue like MP_PrefSetDefault.
    void MP_PrefSet();
    // The page back into the properties (at each start and stop press).
    void MP_SetDLPref();
    // The proxy, referer and folder choice lists from the list files.
    void MP_ProxyRead();
    void MP_RefererRead();
    void MP_DLfolderRead();
    // Preset n (0 to 9) into the properties, the name field, the cookie list
    // and the page; Pref's values when there is no such preset.
    void MP_MwindowprefRead(int n);
    // The page's values as preset n; false when the file was not written.
    bool MP_MwindowPrefSave(int n);
    virtual void MP_ListSave();
    virtual void MP_DLfolderOpen();
    // Fetches the cookies of url (the cookie URL field when empty), sending
    // body as form data when url is given.
    void MP_GetCookie(const std::string& url, const std::string& body, bool isGet);
    // Merges one cookie entry into p_SetCookie and redraws the cookie list.
    void MP_CookieAppend(const std::string& entry);
    // A fetched page at address offers forms to send: opens a form sender
    // that sends through MP_GetCookie.
    virtual void MP_OpenFormWindow(const std::string& address, const std::string& forms);
    // The timer drawer; made at the first showing, kept until the window
    // closes.
    std::unique_ptr<TimerWindow> p_TimerWindow;
    // The timer button's picture for on and off.
    void SetTimerButtonPicture(bool on);
    void CheckBox10_Action();
    void CheckBox11_Action();
    void CheckBox31_Action();
    void CheckBox3_Action();
    void CheckBox24_Action();
    void CheckBox29_Action();
    void CheckBox30_Action();
    void CheckBox5_Action();
    void CheckBox7_Action();
    void CheckBox6_Action();
    void CheckBox42_Action();
    void CheckBox27_Action();
    void CheckBox41_Action();
    void CheckBox8_Action();
    void CheckBox4_Action();
    void CheckBox9_Action();
    void CheckBox1_Action();
    void PopupMenu1_Change();
    void PopupMenu6_Change();
    void PopupMenu2_Change();
    void PopupMenu3_Change();
    void PopupMenu5_Change();
    void PopupMenu4_Change();
    void PopupMenu12_Change();
    void PopupMenu14_Change();
    void PushButton3_Action();
    void PushButton7_Action();
    void PushButton4_Action();
    void PushButton5_Action();
    void PushButton6_Action();
    bool EditField1_MouseDown(int x, int y);
    bool allEditfield8_MouseDown(int x, int y);
    bool EditField6_MouseDown(int x, int y);
    bool EditField5_MouseDown(int x, int y);
    bool allEditfield7_MouseDown(int x, int y);
    bool allEditfield5_MouseDown(int x, int y);
    bool allEditfield6_MouseDown(int x, int y);
    bool allEditfield3_MouseDown(int x, int y);
    bool EditField4_MouseDown(int x, int y);
    bool allEditfield4_MouseDown(int x, int y);
    // The settings fields reach their properties only when the queue starts
    // or stops, so their text changes do nothing.
    void allEditfield8_TextChange() {}
    void EditField6_TextChange() {}
    void allEditfield7_TextChange() {}
    void allEditfield5_TextChange() {}
    void allEditfield6_TextChange() {}
    void allEditfield3_TextChange() {}
    void EditField4_TextChange() {}
    void allEditfield4_TextChange() {}
    void EditField4_myLostFocus() {}
    void CookieSocket1_GetCookie(const std::string& cookies);
    void CookieSocket1_HTMLform(const std::string& forms);
    void CookieSocket1_DownloadError(int code, const std::string& text);
    void CookieSocket1_Error();

    // ===== queue (list page, drops, list menu commands) =====
    bool ListBox1_MouseDown(int x, int y);
    void ListBox1_DoubleClick();
    bool ListBox1_CellBackgroundPaint(rt::Graphics& g, int row, int column);
    bool ListBox1_CellTextPaint(rt::Graphics& g, int row, int column, int x, int y);
    bool ListBox1_KeyDown(const std::string& key);
    void ListBox1_DropObject(rt::DragItem& item, int action);
    void ListBox1_Open();
    bool ListBox1_DragRow(rt::DragItem& item, int row);
    bool EditField2_MouseDown(int x, int y);
    bool EditField2_KeyDown(const std::string& key);
    void BevelButton9_Action();
    void BevelButton3_Action();
    void BevelButton4_Open();
    void BevelButton4_Action();
    void ContextualMenu1_Action(const std::string& itemText);
    void Event_DropObject(rt::DragItem& item, int action);
    bool _EditPaste_Action();
    bool _menu_URLlistExport_Action();
    bool _menu_SelDel_Action();
    bool _menu_All_Action();
    bool _menu_del_Action();
    bool _menu_urlcopy_Action();
    bool _EditCopy_Action();
    bool _menu_CRCListRead_Action();
    bool _menu_ItemInfo_Action();
    void MP_ReadDownloadList(const std::string& text, const std::string& referer, bool noAutoStart,
                             bool translateNow);
    // Items, their maintenance and the checksum lists; the logic is MQueue's.
    void MP_AddDownloadItem(const std::string& url, const std::string& referer,
                            const std::string& saveName, const std::string& cookies);
    void MP_SelectDelete();
    void MP_CompleteDelete();
    void MP_ErrorDelete();
    void MP_SelectInitialize();
    void MP_AllInitialize();
    void MP_CountDisplay();
    void MP_ListStatus();
    void MP_CRCListRead(const std::string& text, const std::string& separator, bool hashFirst);
    // The item settings sheet for the selected rows (none selected: nothing).
    virtual void MP_SelectItemInfo();
    // The item settings sheet opened last; released with the window.
    std::unique_ptr<rt::Window> p_ItemInfoWindow;
    // URL translation of url for the item index in slot ("" and -1 at
    // intake): the URL to download (several separated by line breaks, their
    // names likewise in fileName), or "" when a page fetch took over.
    virtual std::string MP_URLhenkan(const std::string& url, std::string& fileName,
                                     const std::string& referer, const std::string& index,
                                     int slot);
    MQueue& Queue() { return queue_; }
    // The item INDEX was taken out of the queue: it ends for good, as a
    // failure would end it.
    void ItemLeftQueue(const std::string& index) { files_.Ended(index, true); }

private:
    MQueueGlue queueGlue_{*this};
    MQueue queue_{*this, queueGlue_, queueGlue_};
    // The file types a drop on the window, or on its queue list, may bring;
    // both read the first file of the drop.
    static constexpr std::array<const char*, 3> kDroppedFileTypes{"text/plain", "special/any",
                                                                  "crc/text"};
    void readFirstDroppedFile(rt::DragItem& item);
    // ===== end queue =====

    // ===== engine state =====
    void wirePageSourceErrors();
    // Runs the slot's dispatcher thread, or has it run once more when it
    // runs now (a thread ignores Run while it runs).
    void runDispatcher(int slot);
    void runCompletionCheck(int slot);
    // A transfer that could not be started fails like one the engine
    // refused: the item is retried or fails, and the slot is freed.
    void failStart(int slot, int code, const std::string& url);
    void finishSlotItem(int slot);
    void endOfQueueActions();
    void watchConversions();
    bool itemHasPageFetch(const std::string& index) const;
    int rowOfSlot(int slot) const;
    MSoceGetGlue soceGetGlue_{*this};
    std::vector<std::unique_ptr<ReTryTimer>> retryTimers_;
    // What a slot's transfer settled: the history line of a completed file
    // waits for the end of its connection; after a DownloadError the
    // socket's trailing Error reports nothing more.
    struct SlotOutcome {
        std::string result;
        std::string url;
        std::string fileName;
        std::string size;
        bool errorReported = false;
    };
    PerSlot<SlotOutcome> outcome_{};
    // The owners the items download for, and the window's hold on the
    // files they began, from an item's first byte to its end or its stop.
    ItemFiles files_;
    void holdNoMore(int slot);
    // The item's own part a failed try went on with (the engine's
    // OwnPartGoneOn) is held for the item as the parts it wrote are.
    void holdOwnPart(int slot, const rt::FolderItem& part);
    // The same-name policy each slot's transfer runs under: a same-name
    // refusal ends the item as chosen only under "don't download".
    PerSlot<int> startedPolicy_{};
    // Each slot's progress is drawn at a bounded rate, not per read.
    PerSlot<ProgressPace> progressPace_{};
    // The whole size the slot's transfer announced (-1 unknown), and the
    // size column made to show what the item's file holds once the transfer
    // stops short of its end: the last report drawn is older than the last
    // bytes written.
    PerSlot<double> announcedTotal_{};
    void showWhatTheFileHolds(int slot);
    void cancelPageFetches(const std::string& index);
    bool slotFree(int slot) const;
    PerSlot<bool> redispatch_{};
    PerSlot<bool> recheck_{};
    // Raised at every start and end of a run.
    unsigned runSerial_ = 0;
    // Checks, a turn after a page fetch ended, that the item it worked for
    // did not stay converting with no fetch left.
    rt::Timer conversionWatch_;
    // The page-source threads of this window's translations at start, with
    // the item each works for.
    std::vector<std::pair<std::weak_ptr<SoceGetThread>, std::string>> pageFetches_;
    // ===== end engine =====

private:
    template <typename T> T& ctl(const char* name, int index = -1) const {
        return static_cast<T&>(control(name, index));
    }
    rt::Control& control(const char* name, int index) const;

    // The settings page from the properties; with defaults, the properties
    // from Pref first.
    void showSettings(bool defaults);
    int refererRow(std::int32_t choice, bool defaults);
    void setFlagFrom(std::int32_t& property, const rt::CheckBox& box);
    // Entries appended to p_SetCookie and as rows of the cookie list.
    void appendCookies(const std::vector<std::string>& entries);
    // The cookie list rebuilt from p_SetCookie.
    void showCookies();
    // Timer3 or ScheduleTimer1 fired.
    void timerFired();

    void buildControls();
    void makeEngineControls();
    void wireControls();
    void wireEngineControls();
    void wireSettingsControls();
    void wireQueueControls();
    void stopWorkers();
    void killThreads();
    void forgetWindow();
    void setPagePictures(int page);
    void pageButtonClicked(int page);

    // The visible controls, in creation order.
    std::vector<std::unique_ptr<rt::Control>> controls_;
    // (name, handler) for the menu items this window answers.
    std::vector<std::pair<std::string, bool (DownloadWindowM::*)()>> menuHandlers_;

    EditCMenu editCMenu1_;
    rt::ContextualMenu contextualMenu1_;
    CountDownTimer timer3_;
    rt::Timer autoStartTimer_;
    CookieSocket cookieSocket1_;
    rt::Timer dlLoopTimer_;
    ScheduleTimer scheduleTimer1_;
    rt::ControlArray<DownloadSocket> downloadSocket1_;
    rt::ControlArray<curlShell> curlShell1_;
    rt::ControlArray<rt::Timer> dlsTimer_;
    rt::ControlArray<SoceGetHTTPSocket> soceGetHTTPSocket1_;
    // Threads last: they are killed first when the window goes.
    rt::ControlArray<rt::Thread> mdlThread1_;
    rt::ControlArray<rt::Thread> mdlCheckThread1_;
    bool ownSelf_ = false;
    bool forgotten_ = false;
};
