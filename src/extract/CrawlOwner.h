#pragma once
#include <cstdint>
#include <string>

// The URL extractor window and its progress sheet (waitwindow) as the
// crawler reaches them. The window implements it; a test implements it in a
// few lines.
class CrawlOwner {
public:
    virtual ~CrawlOwner() = default;

    // Thread2's start: the text area emptied, the progress sheet shown over
    // the window (created when none is open).
    virtual void CrawlBegins() = 0;
    // waitwindow.StaticText1, the status line.
    virtual void SetStatus(const std::string& text) = 0;
    // waitwindow.StaticText6, the URL line.
    virtual void SetURLLine(const std::string& text) = 0;
    // waitwindow.StaticText7, the depth line ("追跡[d]: pos/last"); shown.
    virtual void SetDepthLine(const std::string& text) = 0;
    // waitwindow.StaticText3 and StaticText5 ("HTTP:", "FTP:") shown.
    virtual void ShowCaptions() = 0;
    // waitwindow.ProgressBar1 (parse) and ProgressBar2 (walk).
    virtual void SetParseBar(std::int64_t maximum) = 0;
    virtual void SetWalkBar(std::int64_t maximum, std::int64_t value, bool visible) = 0;
    // The crawl has ended (its last level walked, or nothing left to fetch):
    // meso_listkousin, which lists the links or goes on with a list crawl.
    // Called once per crawl, never for a crawl that was stopped.
    virtual void CrawlEnded() = 0;
};
