#pragma once
#include <QtCore/QString>

#include <string>
#include <string_view>

// Program text crossing into a user script and back. Script strings are
// UTF-16; program strings are bytes, mostly UTF-8 but not always: a page
// source arrives as the server sent it, and percent-decoding can yield
// Shift_JIS or EUC-JP bytes that a script converts afterwards
// (MS_ConvertEncoding). So the crossing must keep every byte:
//
// - well-formed UTF-8 becomes the characters it encodes;
// - any other byte b (always 0x80 to 0xFF) becomes the lone surrogate
//   U+DC00 + b, which no well-formed text holds;
// - on the way back such a surrogate becomes its byte again, every other
//   character its UTF-8, and any other lone surrogate U+FFFD.
//
// FromScript(ToScript(bytes)) == bytes for all bytes.
class ScriptText {
public:
    static QString ToScript(std::string_view bytes);
    static std::string FromScript(const QString& text);
};
