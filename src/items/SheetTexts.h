#pragma once
#include "items/SheetValues.h"

#include <string>
#include <string_view>
#include <vector>

// The texts and rules of the item settings sheet that need no window: the
// Referer of the sheet's own requests, the probe's result line, the links of
// a form's answer, the cookie rows of a fetch, the comment removal before a
// form hand-off, the origin of cookies handed to a download window and the
// check of the numeric fields. Pure.
namespace items::SheetTexts {

// The Referer for a request of the sheet to url by the text of its referer
// field: "" for an empty rule; "Server" the URL up to and including its last
// "/"; "index.html" that followed by "index.html"; the name of a referer
// script what that script gives for url; any other text itself. A
// "user:pass@" of url is no part of a Referer it gives.
std::string MP_RefererSet(const std::string& rule, const std::string& url);

// The status text of a probe's code: 200 "ダウンロード可能", the engines'
// codes 0 to 13 their texts, any other "<code> 不明 Error".
std::string StatusText(int code);
// The probe's result line: status, "  /  ", text2 (the file name), "  /  ",
// text1 (the size text).
std::string InfoLine(int code, const std::string& text1, const std::string& text2);
// A size in bytes as the result line shows it: whole KB rounded, digits
// grouped in threes, " KB"; " サイズ不明" for no size (0 or less).
std::string SizeText(double size);

// Every "http://" link of text in order, duplicates kept: from "http://"
// (lower case, byte-wise) up to the first space, CR, LF, TAB, VT, byte 23,
// double quote, "<", ">", "(", ")", ",", byte above 127, or the end.
std::vector<std::string> MP_URLFormListup(std::string_view text);

// The text a cookie row shows for a Set-Cookie value: the value before its
// first "; " (so "" for one that begins with it: no row).
std::string CookieRowText(std::string_view setCookie);

// The forms text without its HTML comments, pass by pass: a comment goes
// when text stands both before its "<!--" and after its "-->"; the first
// comment that cannot go stops the removal, so it and every later one stay.
std::string RemoveComments(std::string text);

// The origin that cookies handed to a download window are kept under, from
// the cookie source URL: the URL without user name and password, up to and
// including the last "/" of its path ("http://host" gives "http://host/").
// "" when the text names no host: such cookies would match every host, so
// the sheet refuses them.
std::string CookieOrigin(const std::string& url);

// The message for the first numeric field of the sheet that is not a number
// ("" and "---" pass: they remove or keep the items' values), or "" when all
// are numbers. `retries`: the retry count and interval are written (the
// multi-download window's sheet).
std::string NumberProblem(const SheetValues& values, bool retries);

} // namespace items::SheetTexts
