#pragma once
#include <string>

// The texts of a URL check's result as the URL information sheet shows them.
class URLCheckTexts {
public:
    // A size in bytes as whole KB of 1024 bytes, rounded, digits grouped in
    // threes ("9,766 KB"); " サイズ不明" when the server gave no length.
    static std::string SizeText(double size);
    // The status line for a result: 200 for a successful check, else the
    // error code of the probe.
    static std::string StatusText(int code);
};
