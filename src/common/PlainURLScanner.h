#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The one scanner of URLs written out in plain text, for the extractor's
// list-up of a text ("http://", "ftp://"), for the plain-text links of a
// fetched page and for the page tools' lists (the scrap pad, the item sheet).
// It finds the scheme byte for byte (letter case counts) and takes the bytes
// after it up to the first terminator or the end of the text. The bytes in
// front of a scheme are never looked at, and the next search starts at the
// terminator.
//
// Terminators, all sets: space, CR, LF, TAB, VT, byte 23, '"', '<', '>', ','
// and, after the host, every byte from 128 (the first byte of any non-ASCII
// character: the text a URL is written in resumes there). The list-up and
// page sets also end a URL at "'", the page and tool sets at '(' and ')'.
// Nothing else ends a URL.
//
// Read as a person means it: a host is taken whole in any script ("日本語.jp"),
// but where text runs on into its last label without a path
// ("example.comから") the URL ends before that text; a sentence's final ".",
// "," or unmatched ")" is not part of the URL; and a scheme without a host
// ("http://" alone, "http:///x") is no URL and is not handed over.
//
// The scanner is incremental: the text may come in chunks split anywhere,
// even inside the scheme, and the URLs found are the same. It owns no run
// state beyond the chunk boundary; progress and stopping are its caller's.
class PlainURLScanner {
public:
    enum class Terminators { ListUp, Page, ToolList };

    // Receives each URL; returns false to end the scan at once.
    using Sink = std::function<bool(const std::string& url)>;

    // scheme: not empty.
    PlainURLScanner(std::string scheme, Terminators terminators);

    static bool IsTerminator(unsigned char byte, Terminators terminators);

    // Scans the next chunk of the text, handing each URL it completes to
    // sink. False when the sink ended the scan.
    bool Feed(std::string_view chunk, const Sink& sink);
    // The end of the text: a URL still open runs to the end and is handed
    // over. False when the sink ended the scan.
    bool Finish(const Sink& sink);

    // Schemes found so far (a URL still open included).
    std::int64_t Found() const { return found_; }

private:
    // Ends the URL in hand and hands it to sink when it names a host.
    bool endURL(const Sink& sink);

    std::string scheme_;
    Terminators terminators_;
    bool inURL_ = false;
    bool inHost_ = false; // the URL in hand has not reached its path yet
    std::string url_;
    // While searching: the last bytes of the text so far that may begin the
    // scheme, fewer than its length.
    std::string carry_;
    std::int64_t found_ = 0;
};
