#pragma once
#include <string>

// The communication log of the single-download window's page-source fetches
// (the log window's free text, while Pref.Debug is 1, the log window is open
// and the translation script asked for it): one entry per event, a heading
// line of dashes, the text, and an empty line.
//
// Credentials never reach the log: the values of Authorization,
// Proxy-Authorization, Cookie and Set-Cookie lines are replaced by "***".
class PageSourceLog {
public:
    enum class Kind { Connected, Send, Receive, DisConnected };

    static std::string Heading(Kind kind);
    // The whole entry for MP_print (which adds the final CR).
    static std::string Entry(Kind kind, const std::string& text);
    static std::string AddressLine(const std::string& address, int port);
    static std::string Redacted(const std::string& text);
};
