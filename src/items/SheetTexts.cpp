/*
 * Turns what the item settings sheet holds or receives into the texts it shows, sends or stores,
 * and names the first number field that holds something else. Referers, size texts and link lists
 * are passed on to shared helpers, while status lines, cookie rows, cookie origins and comment
 * removal are worked out here. The functions share no changing state, so they can be called in any
 * order.
 */
#include "items/SheetTexts.h"

#include "common/MultiCookies.h"
#include "common/URLCheckTexts.h"
#include "net/URLListup.h"
#include "runtime/Text.h"
#include "scripts/ItemReferer.h"

#include <array>

namespace items::SheetTexts {

std::string MP_RefererSet(const std::string& rule, const std::string& url) {
    return ItemReferer::For(rule, url);
}

std::string StatusText(int code) {
    static const std::array<const char*, 14> kTexts{"Content-Length不明",
                                                    "Content-Length異常",
                                                    "URL異常",
                                                    "ダウンロードフォルダ異常",
                                                    "ダウンロードファイル異常",
                                                    "ヘッダ Error",
                                                    "同一ファイル存在",
                                                    "<Bad Request> Error",
                                                    "<403> Error",
                                                    "<404> Error",
                                                    "プロキシ不正 Error",
                                                    "タイムアウト",
                                                    "サイズ制限 Error",
                                                    "リダイレクト制限 Error"};
    if (code == 200)
        return "ダウンロード可能";
    // The table is indexed by the engines' small codes, not by HTTP numbers: 8 gives "<403>
    // Error", while 403 itself falls through to "<403> 不明 Error".
    if (code >= 0 && code < static_cast<int>(kTexts.size()))
        return kTexts[static_cast<std::size_t>(code)];
    return "<" + std::to_string(code) + "> 不明 Error";
}

std::string InfoLine(int code, const std::string& text1, const std::string& text2) {
    return StatusText(code) + "  /  " + text2 + "  /  " + text1;
}

std::string SizeText(double size) {
    return URLCheckTexts::SizeText(size);
}

std::vector<std::string> MP_URLFormListup(std::string_view text) {
    return URLListup::Every(text);
}

std::string CookieRowText(std::string_view setCookie) {
    // Without a "; " find gives npos and substr takes the whole value; "a=1; path=/" gives "a=1".
    return std::string(setCookie.substr(0, setCookie.find("; ")));
}

std::string RemoveComments(std::string text) {
    // Each pass searches from the start again, since joining the two halves can form a new "<!--";
    // a pass that goes on has shortened the text, so the loop ends.
    for (;;) {
        const std::size_t open = text.find("<!--");
        if (open == std::string::npos)
            return text;
        const std::size_t close = text.find("-->", open + 4);
        if (open == 0 || close == std::string::npos || close + 3 >= text.size())
            return text;
        text = text.substr(0, open) + text.substr(close + 3);
    }
}

std::string CookieOrigin(const std::string& url) {
    const std::string bare = MultiCookies::WithoutUserInfo(url);
    const std::size_t scheme = bare.find("://");
    if (scheme == std::string::npos || scheme == 0)
        return {};
    const std::size_t hostStart = scheme + 3;
    std::size_t hostEnd = bare.find_first_of("/?#", hostStart);
    if (hostEnd == std::string::npos)
        hostEnd = bare.size();
    if (hostEnd == hostStart || bare[hostStart] == ':')
        return {};
    if (hostEnd == bare.size() || bare[hostEnd] != '/')
        return bare.substr(0, hostEnd) + "/";
    // The folder of the path: the query may hold "/" but is no part of it.
    std::size_t pathEnd = bare.find_first_of("?#", hostEnd);
    if (pathEnd == std::string::npos)
        pathEnd = bare.size();
    return bare.substr(0, bare.rfind('/', pathEnd - 1) + 1);
}

namespace {

bool digitsOnly(const std::string& text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool decimal(const std::string& text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return digitsOnly(text);
    // A dot needs digits before it but not after it: "5." and "1.5" pass, ".5" and "1.2.3" do not.
    return digitsOnly(text.substr(0, dot)) &&
           (dot + 1 == text.size() || digitsOnly(text.substr(dot + 1)));
}

bool kept(const std::string& text) {
    return text.empty() || text == "---";
}

} // namespace

std::string NumberProblem(const SheetValues& v, bool retries) {
    struct Field {
        const std::string& text;
        const char* label;
        bool fraction;
    };
    const Field fields[] = {{v.sizeLimit, "ダウンロードサイズ制限", false},
                            {v.timeOut, "タイムアウト", false},
                            {v.bufferSize, "バッファサイズ", false},
                            {v.retryLimit, "リトライ回数", false},
                            {v.retryInterval, "リトライ間隔", true}};
    for (const Field& f : fields) {
        // The retry fields are told apart by address, which works because Field::text is a
        // reference into v; a copied string would never match, and both would then be checked even
        // without retries.
        const bool retryField = &f.text == &v.retryLimit || &f.text == &v.retryInterval;
        if ((retryField && !retries) || kept(f.text))
            continue;
        if (!(f.fraction ? decimal(f.text) : digitsOnly(f.text)))
            return std::string(f.label) + "には数値を入力してください";
    }
    return {};
}

} // namespace items::SheetTexts
