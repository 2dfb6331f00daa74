#pragma once
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

// A site of linked pages for the extractor's crawl, as sites are written: a
// start page "index.html" linking to every page, and pages "p<i>.html" each
// with the same navigation (links to the first pages), links to the next
// pages, a picture, a file, a query and a fragment. Served from a folder
// (nginx's root), read by the crawl and the benchmark alike.
namespace bm::test {

constexpr int kCrawlNavigation = 20;

inline std::string CrawlPageName(int i) {
    return "p" + std::to_string(i) + ".html";
}

// Writes the site of `pages` pages into `folder`.
inline void WriteCrawlSite(const std::filesystem::path& folder, int pages) {
    std::filesystem::create_directories(folder);
    {
        std::ofstream index(folder / "index.html", std::ios::binary);
        index << "<!DOCTYPE html>\n<html><head><title>Index</title></head><body><ul>\n";
        for (int i = 0; i < pages; ++i)
            index << "<li><a href=\"" << CrawlPageName(i) << "\">Page " << i << "</a></li>\n";
        index << "</ul></body></html>\n";
    }
    for (int i = 0; i < pages; ++i) {
        std::ofstream page(folder / CrawlPageName(i), std::ios::binary);
        page << "<!DOCTYPE html>\n<html><head><title>Page " << i
             << "</title><link rel=\"stylesheet\" href=\"/style.css\"></head><body>\n<nav>";
        for (int n = 0; n < kCrawlNavigation && n < pages; ++n)
            page << "<a href=\"/" << CrawlPageName(n) << "\">" << n << "</a> ";
        page << "</nav>\n<main><h1>Page " << i << "</h1>\n<p>Text of the page, "
             << "with a <a href=\"" << CrawlPageName((i + 1) % pages) << "\">next page</a>, a "
             << "<a href=\"./" << CrawlPageName((i + 7) % pages) << "#part\">later one</a>, "
             << "<img src=\"img/" << i << ".jpg\" alt=\"picture\">, "
             << "<a href=\"files/" << i << ".zip\">a file</a> and "
             << "<a href=\"search?q=" << i << "&amp;page=2\">a query</a>.</p>\n"
             << "<p><a href=\"#top\">top</a> <a href=\"index.html\">home</a></p></main>\n"
             << "</body></html>\n";
    }
}

} // namespace bm::test
