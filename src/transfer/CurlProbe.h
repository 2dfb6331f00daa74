#pragma once
#include <string>
#include <string_view>
#include <vector>

// What the curl engine takes from the output of its header probe
// ("curl -I -s"): the answer to the request itself (the first response after
// interim 1xx answers and, through a proxy to an https URL, after the proxy's
// answer to CONNECT) and its header values, trimmed. Pure.
class CurlProbe {
public:
    struct Answer {
        // The first answer's status; 0 when the output holds none.
        int status = 0;
        bool hasLength = false;
        double length = 0;
        std::string contentType;
        // The first answer has a Content-Disposition header, and the file
        // name it gives: the text after "filename=", quotes removed, cut
        // before ";", trimmed. The server's text as it stands, not cleaned.
        bool hasDisposition = false;
        std::string dispositionName;
        std::string lastModified;
        // The first answer's validator (CurlHeaders::Response::RangeValidator).
        std::string validator;
        // Each Set-Cookie value up to its first "; " ("name=value").
        std::vector<std::string> cookies;
        // The Location value (blanks inside kept, RedirectResolver encodes
        // them).
        bool hasLocation = false;
        std::string location;
        // The realm its WWW-Authenticate names (HeaderFields::ChallengeRealm).
        std::string realm;
    };

    static Answer Read(std::string_view output, bool tunnel);

    // What the probe of an ftp:// URL shows: curl writes the answers to MDTM
    // and SIZE as "Last-Modified:" and "Content-Length:" lines, with no
    // status line before them (through an HTTP proxy the proxy's answer
    // stands there, which names them only when its status is 200).
    struct FtpAnswer {
        bool hasLength = false;
        double length = 0;
        // The file's version (FtpVersion::Of); "" when the server names no
        // time or no size.
        std::string version;
    };

    static FtpAnswer ReadFtp(std::string_view output);
};
