#include "transfer/CurlProbe.h"

#include "net/ContentDisposition.h"
#include "runtime/Text.h"
#include "transfer/CurlHeaders.h"

CurlProbe::Answer CurlProbe::Read(std::string_view output, bool tunnel) {
    CurlHeaders heads;
    heads.Feed(output);
    heads.Finish();
    Answer a;
    const int first = heads.FirstAnswer(tunnel);
    if (first < 0)
        return a;
    const auto& blocks = heads.Blocks();
    const CurlHeaders::Response& r = blocks[static_cast<std::size_t>(first)];
    a.status = r.status;
    if (r.Has("Content-Length")) {
        a.hasLength = true;
        a.length = rt::Val(r.Value("Content-Length"));
    }
    a.contentType = r.Value("Content-Type");
    if (r.Has("Content-Disposition")) {
        a.hasDisposition = true;
        a.dispositionName = ContentDisposition::FileNameOfValue(r.Value("Content-Disposition"));
    }
    a.lastModified = r.Value("Last-Modified");
    a.validator = r.RangeValidator();
    for (const std::string& v : r.Values("Set-Cookie"))
        a.cookies.push_back(v.substr(0, v.find("; ")));
    if (r.Has("Location")) {
        a.hasLocation = true;
        a.location = r.Value("Location");
    }
    return a;
}
