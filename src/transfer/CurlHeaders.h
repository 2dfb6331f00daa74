#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the response heads that curl writes (the output of "curl -I", or the
// file of "-D"): one block per response, a status line, header lines and a
// blank line, with one block for every redirect curl followed, every interim
// 1xx answer and a proxy's answer to CONNECT. Fed in chunks cut anywhere;
// lines may end in CR LF, LF or CR. Pure: owns no process or file.
//
// A status line is "HTTP/" and a version ("1.1", "1.0", "2", "3"), blanks
// and a three-digit code, so HTTP/2 answers read like HTTP/1.1 ones. A line
// that begins with "HTTP/" always starts a new block, also without a blank
// line before it.
class CurlHeaders {
public:
    struct Response {
        // The status line as received, without its line end.
        std::string statusLine;
        // The code; 0 when the status line holds none.
        int status = 0;
        // Header lines in order: the name as received and the value with
        // surrounding blanks and tabs removed.
        std::vector<std::pair<std::string, std::string>> fields;

        bool Has(std::string_view name) const;
        // The value of the first field of that name, letter case ignored; ""
        // when there is none.
        std::string Value(std::string_view name) const;
        // The values of every field of that name, in order.
        std::vector<std::string> Values(std::string_view name) const;
        // The validator a range request names for the version this answer
        // is of (HeaderFields::RangeValidator); "" when none can.
        std::string RangeValidator() const;
        // The answer's length cannot be believed (HeaderFields::
        // ContentLength: named twice differently, or not in digits).
        bool LengthInvalid() const;
        // The body comes in chunks (HeaderFields::Chunked), which curl
        // decodes whatever Content-Length stands beside them.
        bool Chunked() const;
        // The answer announces its body's length: a Content-Length, unless
        // the body is chunked.
        bool HasLength() const;
    };

    // A head that grows past this is not read further: curl's own limits
    // keep real heads far below it.
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    void Feed(std::string_view bytes);
    // Takes a last line that has no line end.
    void Finish();
    void Reset();

    const std::vector<Response>& Blocks() const { return blocks_; }

    // The index of the answer to the request itself: the first block that is
    // neither an interim 1xx answer nor, when `tunnel` (an https URL through a
    // proxy), the proxy's 2xx answer to CONNECT that comes before it. -1 when
    // there is none.
    int FirstAnswer(bool tunnel) const;
    // The last block that is no interim 1xx answer: the answer curl kept after
    // following redirects. -1 when there is none.
    int LastAnswer() const;

    // The code of a status line, 0 when it is none.
    static int StatusOf(std::string_view statusLine);

private:
    void endLine();

    std::vector<Response> blocks_;
    std::string line_;
    std::size_t fed_ = 0;
    bool inBlock_ = false;
    bool lastWasCR_ = false;
};
