#pragma once
#include "common/LogWindowFeed.h"
#include "common/ui/ContextTextArea.h"
#include "runtime/FolderItem.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"

#include <cstdint>
#include <memory>
#include <string>

// The log window: the download history as a five-column list (tab 0), the
// run's error log as read-only text (tab 1) and a free text area for debug
// output (tab 2). There is at most one; Instance() creates it, shown, on
// first use, and closing releases it, so the next Instance() makes a new one.
//
// While it is open, myglobal::g_LogwindowCheck is true and the window is
// LogModule's feed: new error-log lines and history rows arrive at once.
// Writers test the flag (or use Current()) and never call Instance() merely
// to write, so that logging never creates the window.
class LogWindow : public rt::Window, public LogWindowFeed {
public:
    // The one log window, created when none exists (the class library's
    // implicit instance `LogWindow.LogWindow`).
    static LogWindow& Instance();
    // The open log window, or nullptr; never creates one.
    static LogWindow* Current();

    ~LogWindow() override;

    rt::TabPanel& PagePanel1() { return *PagePanel1_; }
    rt::Listbox& Listbox1() { return *Listbox1_; }
    ContextTextArea& EditField1() { return *EditField1_; }
    ContextTextArea& ContextTextArea1() { return *ContextTextArea1_; }

    // Appends the text (or n's decimal text) and CR to the free text.
    void MP_print(const std::string& text) override;
    void MP_print(std::int32_t n);
    // Adds a history row: columns result, url, fileName, size, time.
    void MP_LogList(const std::string& result, const std::string& url, const std::string& fileName,
                    const std::string& time, const std::string& size) override;
    // Refill the history list from today's daily file, or from the backup
    // file ("backuplog.txt", today's daily file when there is none).
    void MP_LogRead();
    void MP_LogRead2();
    // Today's date as eight digits and the two-digit number rule, as
    // LogModule writes them.
    std::string MP_SaveTime() const;
    std::string MP_zeroset(std::int32_t n) const;

    void AppendErrorLine(const std::string& line) override;
    void ScrollHistoryToEnd() override;

private:
    LogWindow();

    void Event_Open();
    bool Event_CancelClose(bool appQuitting);
    int openingWidth() const;
    void fitColumns();
    void refill(bool backupFirst);
    bool readHistoryFile(const rt::FolderItem& file);

    static LogWindow* instance_;

    std::unique_ptr<rt::TabPanel> PagePanel1_;
    std::unique_ptr<rt::Listbox> Listbox1_;
    std::unique_ptr<ContextTextArea> EditField1_;
    std::unique_ptr<ContextTextArea> ContextTextArea1_;
    // Lowered when the window goes, for a reader that yielded meanwhile.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
