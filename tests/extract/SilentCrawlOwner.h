#pragma once
#include "extract/CrawlOwner.h"

#include <cstdint>
#include <string>

namespace extract_test {

// A crawl's owner that shows nothing and counts the crawl's ends: for tests
// that read what a crawl asked and listed, not what it showed.
class SilentCrawlOwner : public CrawlOwner {
public:
    void CrawlBegins() override {}
    void SetStatus(const std::string&) override {}
    void SetURLLine(const std::string&) override {}
    void SetDepthLine(const std::string&) override {}
    void ShowCaptions() override {}
    void SetParseBar(std::int64_t) override {}
    void SetWalkBar(std::int64_t, std::int64_t, bool) override {}
    void CrawlEnded() override { ++ended; }
    int ended = 0;
};

} // namespace extract_test
