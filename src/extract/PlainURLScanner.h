#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The one scanner of URLs written out in plain text, for the extractor's
// list-up of a text ("http://", "ftp://") and for the plain-text links of a
// fetched page. It finds the scheme byte for byte (letter case counts) and
// takes the bytes after it up to the first terminator or the end of the
// text: at least the scheme itself. The bytes in front of a scheme are never
// looked at, and the next search starts at the terminator.
//
// Terminators, both sets: space, CR, LF, TAB, VT, byte 23, '"', '\'', '<',
// '>', ',' and every byte from 128 (the first byte of any non-ASCII
// character). The page set also ends a URL at '(' and ')', which the list-up
// set keeps inside it. Nothing else ends a URL.
//
// The scanner is incremental: the text may come in chunks split anywhere,
// even inside the scheme, and the URLs found are the same. It owns no run
// state beyond the chunk boundary; progress and stopping are its caller's.
class PlainURLScanner {
public:
    enum class Terminators { ListUp, Page };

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
    std::string scheme_;
    Terminators terminators_;
    bool inURL_ = false;
    std::string url_;
    // While searching: the last bytes of the text so far that may begin the
    // scheme, fewer than its length.
    std::string carry_;
    std::int64_t found_ = 0;
};
