#include "common/LogModule.h"

#include "base/myglobal.h"
#include "common/LogWindowFeed.h"
#include "runtime/SaveFile.h"
#include "runtime/StandardFolders.h"
#include "runtime/Text.h"
#include "settings/prefa.h"

#include <QtCore/QDateTime>

namespace LogModule {

namespace {

std::function<LocalTime()>& clockSlot() {
    static std::function<LocalTime()> clock;
    return clock;
}

LogWindowFeed* g_window = nullptr;

LocalTime systemNow() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

std::string dateStamp(const LocalTime& t) {
    return std::to_string(t.year) + MP_zeroset(t.month) + MP_zeroset(t.day);
}

std::string timeOfDay(const LocalTime& t) {
    return MP_zeroset(t.hour) + ":" + MP_zeroset(t.minute) + ":" + MP_zeroset(t.second);
}

// A CR or LF inside a field would split one history line into two rows that
// the log window then reads as separate, garbled records.
std::string oneLine(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    return s;
}

bool endsAuthority(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '\\' || c == '"' ||
           c == '\'' || c == '<' || c == '>';
}

std::string withoutUserInfo(const std::string& s) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t sep = s.find("://", pos);
        if (sep == std::string::npos) {
            out.append(s, pos, std::string::npos);
            return out;
        }
        const std::size_t start = sep + 3;
        out.append(s, pos, start - pos);
        std::size_t end = start;
        std::size_t lastAt = std::string::npos;
        while (end < s.size() && !endsAuthority(static_cast<unsigned char>(s[end]))) {
            if (s[end] == '@')
                lastAt = end;
            ++end;
        }
        pos = lastAt == std::string::npos ? start : lastAt + 1;
    }
}

std::string maskedHeaderLine(const std::string& line) {
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t'))
        ++lead;
    const std::string_view rest = std::string_view(line).substr(lead);
    std::size_t nameLength = 0;
    if (rt::StartsWithCI(rest, "authorization:"))
        nameLength = 14;
    else if (rt::StartsWithCI(rest, "proxy-authorization:"))
        nameLength = 20;
    else
        return line;
    std::size_t p = lead + nameLength;
    while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
        ++p;
    std::size_t schemeEnd = p;
    while (schemeEnd < line.size() && line[schemeEnd] != ' ' && line[schemeEnd] != '\t')
        ++schemeEnd;
    std::string out = line.substr(0, lead + nameLength) + " ";
    // A lone token is taken for the credentials themselves, not a scheme.
    if (schemeEnd < line.size())
        out += line.substr(p, schemeEnd - p) + " ";
    return out + "****";
}

std::string maskedHeaders(const std::string& s) {
    std::string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = s.size();
        out += maskedHeaderLine(s.substr(pos, end - pos));
        std::size_t next = end;
        while (next < s.size() && (s[next] == '\r' || s[next] == '\n'))
            ++next;
        out.append(s, end, next - end);
        pos = next;
    }
    return out;
}

rt::FolderItem fallbackBase() {
    return rt::SpecialFolder::Documents().Child("Brackenmoore");
}

// Appends one line to a file of the "logs" folder, creating the folders on
// the way: the one writer of the history files. A line that cannot be
// written whole is lost, nothing of it left; the error log says so.
//
// The history names every URL downloaded, tokens in their queries included:
// the folders the program keeps it in ("logs", and the Documents fallback
// folder) and its files are made for their owner alone, and ones an older
// run left open to others are closed to them. A history folder the user
// chose keeps its permissions.
void saveLine(const std::string& fileName, const std::string& line, const char* method) {
    const std::string path = myglobal::Pref ? myglobal::Pref->DownloadRirekiFolder : "";
    rt::FolderItem base(path);
    if (!base.Exists()) {
        base = fallbackBase();
        // On a new account the Documents folder itself may be missing.
        rt::FolderItem documents = base.Parent();
        if (documents.IsValid() && !documents.Exists())
            documents.CreateAsFolder();
    }
    const bool own = base.Path() == fallbackBase().Path();
    if (!base.Exists())
        base.CreateAsFolder(own);
    else if (own)
        base.TightenToOwner();
    rt::FolderItem logs = rt::FolderItem(base.AbsolutePath()).Child("logs");
    if (!logs.Exists())
        logs.CreateAsFolder(true);
    else
        logs.TightenToOwner();
    logs = rt::FolderItem(logs.AbsolutePath());
    const rt::FolderItem file = logs.Child(fileName);
    if (!file.IsValid())
        return;
    // Whole or not at all: a line a full volume cut short would have the
    // next one glued onto it.
    if (!rt::AppendWhole(file, line + "\n", true))
        MG_ErrorLogPrint(std::string("Error<") + method + ">");
}

} // namespace

void SetClock(std::function<LocalTime()> clock) {
    clockSlot() = std::move(clock);
}

LocalTime Now() {
    const auto& clock = clockSlot();
    return clock ? clock() : systemNow();
}

std::string MP_zeroset(std::int32_t n) {
    std::string s = std::to_string(n);
    if (s.size() == 1)
        s.insert(0, "0");
    return s;
}

std::string MP_SaveTime() {
    return dateStamp(Now());
}

void MG_ErrorLogPrint(const std::string& msg) {
    if (!myglobal::Pref || myglobal::Pref->ErrorLogCheck != 1)
        return;
    const LocalTime t = Now();
    const std::string line =
        MP_zeroset(t.day) + "-" + timeOfDay(t) + "  " + HideSecrets(msg) + myglobal::CL;
    myglobal::g_ErrorLog += line;
    if (myglobal::g_LogwindowCheck && g_window)
        g_window->AppendErrorLine(line);
}

void MG_Log(const std::string& result, const std::string& url, const std::string& fileName,
            const std::string& size) {
    if (!myglobal::Pref)
        return;
    const bool daily = myglobal::Pref->Log_hozon == 1;
    const bool backup = myglobal::Pref->Log_kiroku == 1;
    if (!daily && !backup)
        return;
    // One reading serves the time field and the daily file's name, so a line
    // stamped 23:59:59 never lands in the next day's file.
    const LocalTime t = Now();
    const std::string time = timeOfDay(t);
    const std::string r = oneLine(HideSecrets(result));
    const std::string u = oneLine(HideSecrets(url));
    const std::string f = oneLine(HideSecrets(fileName));
    const std::string s = oneLine(HideSecrets(size));
    const std::string line = time + "\t" + r + "\t" + f + "\t" + u + "\t" + s;
    if (daily)
        saveLine(dateStamp(t) + "_log.txt", line, "MP_LogSave");
    if (backup) {
        saveLine("backuplog.txt", line, "MP_LogSave2");
        if (myglobal::g_LogwindowCheck && g_window) {
            g_window->MP_LogList(r, u, f, time, s);
            g_window->ScrollHistoryToEnd();
        }
    }
}

void MP_LogSave(const std::string& line) {
    saveLine(MP_SaveTime() + "_log.txt", oneLine(HideSecrets(line)), "MP_LogSave");
}

void MP_LogSave2(const std::string& line) {
    saveLine("backuplog.txt", oneLine(HideSecrets(line)), "MP_LogSave2");
}

rt::FolderItem HistoryBaseFolder() {
    rt::FolderItem base(myglobal::Pref ? myglobal::Pref->DownloadRirekiFolder : std::string());
    return base.Exists() ? base : fallbackBase();
}

void SetLogWindow(LogWindowFeed* window) {
    g_window = window;
}

LogWindowFeed* LogWindow() {
    return g_window;
}

namespace {
std::function<void()>& logWindowOpener() {
    static std::function<void()> opener;
    return opener;
}
} // namespace

void SetLogWindowOpener(std::function<void()> opener) {
    logWindowOpener() = std::move(opener);
}

void OpenLogWindow() {
    if (logWindowOpener())
        logWindowOpener()();
}

std::string HideSecrets(const std::string& text) {
    return withoutUserInfo(maskedHeaders(text));
}

} // namespace LogModule
