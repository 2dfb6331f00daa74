#pragma once
#include "runtime/FolderItem.h"

#include <cstdint>
#include <functional>
#include <string>

class LogWindowFeed;

// The program's two logs: the error log of the run, kept in memory in
// myglobal::g_ErrorLog, and the download history, appended to the files of
// the "logs" folder of the history folder: the daily file
// "YYYYMMDD_log.txt" (Pref->Log_hozon) and "backuplog.txt"
// (Pref->Log_kiroku). While the log window is open both also feed it. Neither
// writer ever creates the window, reports a failure to its caller, or writes
// anything while its settings are off.
//
// Lines never carry secrets: the user name and password of a URL
// ("http://user:pass@host/") and the credentials of an Authorization header
// are removed before a line is made (see HideSecrets).
namespace LogModule {

// A reading of the local clock.
struct LocalTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The clock the logs read, once per line. Tests install a fixed one; an empty
// function puts the system's local clock back.
void SetClock(std::function<LocalTime()> clock);
LocalTime Now();

// Records msg as "DD-hh:mm:ss", two spaces, msg and CR when
// Pref->ErrorLogCheck is 1.
void MG_ErrorLogPrint(const std::string& msg);
// Records the history line "hh:mm:ss TAB result TAB fileName TAB url TAB
// size" (note the order) when Pref->Log_hozon or Pref->Log_kiroku is 1.
void MG_Log(const std::string& result, const std::string& url, const std::string& fileName,
            const std::string& size);
// Append a line to today's daily file, or to the backup file.
void MP_LogSave(const std::string& line);
void MP_LogSave2(const std::string& line);
// Today's local date as eight digits, year, month, day.
std::string MP_SaveTime();
// n's decimal text with a "0" in front when it is one character long.
std::string MP_zeroset(std::int32_t n);

// The base folder of the history files: the item at the absolute path
// Pref->DownloadRirekiFolder when one exists there, otherwise the folder
// "Brackenmoore" in the user's Documents folder. Nothing is created.
rt::FolderItem HistoryBaseFolder();

// The open log window, or nullptr. Set by the window when it opens and
// cleared when it closes; writers still test myglobal::g_LogwindowCheck.
void SetLogWindow(LogWindowFeed* window);
LogWindowFeed* LogWindow();

// Opens the log window (or brings it forward). The application installs the
// opener at start-up; without one (tests, tools) nothing opens.
void SetLogWindowOpener(std::function<void()> opener);
void OpenLogWindow();

// The text with the user information of every URL in it removed
// ("ftp://u:p@host/" becomes "ftp://host/") and the credentials of
// "Authorization:" and "Proxy-Authorization:" lines replaced by "****".
std::string HideSecrets(const std::string& text);

} // namespace LogModule
