#pragma once
#include <optional>
#include <string>

namespace intake {

// One look of the clipboard watcher at the clipboard's text: whether it is a
// new URL-like text, and what to register of it. A text qualifies when it is
// shorter than 1024 bytes and its first 8 characters hold "p://" (letter case
// ignored: "http://" and "ftp://", also after one blank; "https://" does not).
// A qualifying text is examined once: its MD5 digest is kept in
// myglobal::g_SaveClipboardURLhash, and the same text is passed over until
// another qualifying text has been seen. The register text is its first line,
// trimmed, through the clipboard filter set (myglobal::MG_ClipboardFilter).
class ClipboardWatch {
public:
    static constexpr std::size_t kMaxBytes = 1023;

    struct Result {
        // The text was new and has been examined (its digest is stored).
        bool examined = false;
        // What the filter kept of it; empty when it refused.
        std::string url;
    };

    // `text` is the clipboard's text, nullopt when it holds none. A failure
    // of the filter propagates before the digest is stored, so the same text
    // is examined again next time.
    static Result Examine(const std::optional<std::string>& text);
};

} // namespace intake
