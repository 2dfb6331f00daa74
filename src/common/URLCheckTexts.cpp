#include "common/URLCheckTexts.h"

#include <array>
#include <cmath>

std::string URLCheckTexts::SizeText(double size) {
    if (!(size > 0))
        return " サイズ不明";
    const long long kb = std::llround(size / 1024);
    std::string digits = std::to_string(kb);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return digits + " KB";
}

std::string URLCheckTexts::StatusText(int code) {
    static const std::array<const char*, 14> kTexts{
        "Content-Length不明",
        "Content-Length異常 Error",
        "URL異常 Error",
        "ダウンロードフォルダが見つかりません",
        "ダウンロードファイルが見つかりません",
        "ヘッダ Error",
        "同一ファイルが存在している可能性があります",
        "<Bad Request> Error",
        "<403> Error",
        "<404> Error",
        "プロキシ不正 Error",
        "タイムアウト",
        "サイズ制限 Error",
        "リダイレクト制限 Error",
    };
    if (code == 200)
        return "ダウンロード可能です";
    if (code >= 0 && code < static_cast<int>(kTexts.size()))
        return kTexts[static_cast<std::size_t>(code)];
    return "<" + std::to_string(code) + "> 不明 Error";
}
