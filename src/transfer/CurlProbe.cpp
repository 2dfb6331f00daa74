/*
 * Reduces the text a header probe printed to a few values. Read runs the text through CurlHeaders
 * and copies fields from the one block FirstAnswer picks, so later blocks have no say; ReadFtp
 * scans the lines itself, because CurlHeaders drops header lines that no status line precedes.
 * Both return a default answer when they find no usable one.
 */
#include "transfer/CurlProbe.h"

#include "net/ContentDisposition.h"
#include "net/FtpVersion.h"
#include "net/HeaderFields.h"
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
    if (r.HasLength()) {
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
    // A value such as "a=1; Path=/" is cut to "a=1"; without "; " find gives npos and the whole
    // value stays.
    for (const std::string& v : r.Values("Set-Cookie"))
        a.cookies.push_back(v.substr(0, v.find("; ")));
    if (r.Has("Location")) {
        a.hasLocation = true;
        a.location = r.Value("Location");
    }
    a.realm = HeaderFields::ChallengeRealm(r.Value("WWW-Authenticate"));
    return a;
}

CurlProbe::FtpAnswer CurlProbe::ReadFtp(std::string_view output) {
    std::string lastModified;
    std::string size;
    // Starts at 200 so that output without a status line passes the check below; a status line,
    // even an unreadable one that gives 0, replaces it.
    int status = 200;
    auto take = [&](std::string_view line) {
        if (rt::StartsWithCI(line, "HTTP/")) {
            // Only the last answer's lines count.
            status = CurlHeaders::StatusOf(line);
            lastModified.clear();
            size.clear();
            return;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string_view name = line.substr(0, colon);
        const std::string value = rt::Trim(std::string(line.substr(colon + 1)));
        if (rt::EqualsCI(name, "Last-Modified"))
            lastModified = value;
        else if (rt::EqualsCI(name, "Content-Length"))
            size = value;
    };
    while (!output.empty()) {
        // CR LF yields an empty line between the two, which take ignores for want of a colon.
        const std::size_t end = output.find_first_of("\r\n");
        take(output.substr(0, end));
        if (end == std::string_view::npos)
            break;
        output.remove_prefix(end + 1);
    }
    FtpAnswer a;
    if (status != 200)
        return a;
    a.version = FtpVersion::Of(lastModified, size);
    // The version is built from the size text as it came, but a length is reported for digits
    // alone: "12x" leaves hasLength false.
    if (!size.empty() && size.find_first_not_of("0123456789") == std::string::npos) {
        a.hasLength = true;
        a.length = rt::Val(size);
    }
    return a;
}
