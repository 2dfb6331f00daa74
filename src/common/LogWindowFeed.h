#pragma once
#include <string>

// What the log window offers the writers of the logs while it is open. The
// window registers itself with LogModule::SetLogWindow when it opens and
// withdraws when it closes, so core code can feed it without creating it and
// without knowing the widgets.
class LogWindowFeed {
public:
    virtual ~LogWindowFeed() = default;

    // Appends an error-log line at the end of the error text and scrolls the
    // text to its end.
    virtual void AppendErrorLine(const std::string& line) = 0;
    // Adds one history row at the end of the list (column order result, URL,
    // file name, size, time).
    virtual void MP_LogList(const std::string& result, const std::string& url,
                            const std::string& fileName, const std::string& time,
                            const std::string& size) = 0;
    // Brings the last history row into view.
    virtual void ScrollHistoryToEnd() = 0;
    // Appends a text and CR to the free text (debug output).
    virtual void MP_print(const std::string& text) = 0;
};
