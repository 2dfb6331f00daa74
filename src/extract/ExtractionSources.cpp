/*
 * Turns a choice in the source menu into the URLs to extract from. A menu row becomes a browser
 * number, that browser's answer is cut down to a URL, and a list crawl gets its rows by selection
 * and scheme. Nothing changeable is shared between the functions, and the -1 that BrowserOfRow
 * gives for other rows makes BrowserURL return nullopt.
 */
#include "extract/ExtractionSources.h"

#include "runtime/Text.h"

namespace ExtractionSources {

const std::vector<std::string>& MenuRows() {
    static const std::vector<std::string> rows{
        "Webから抽出...",
        "ファイルから抽出...",
        "URLリストの選択URLから抽出",
        "URLリストの全リストから抽出",
        "-",
        "Safariから抽出",
        "Internet Explorerから抽出",
        "Caminoから抽出",
        "Mozillaから抽出",
        "OmniWebから抽出",
        "iCabから抽出",
        "Operaから抽出",
        "Netscape Communicatorから抽出",
        "Firefoxから抽出",
    };
    return rows;
}

int BrowserOfRow(int row) {
    // Row 5 gives 0 and row 13 gives 8; the separator, row 4, gives -1.
    return row >= RowFirstBrowser && row <= RowLastBrowser ? row - RowFirstBrowser : -1;
}

std::optional<std::string> BrowserURL(int browser, const std::string& answer) {
    enum Take { First, Last, Whole };
    static const Take kTake[] = {First, First, Whole, Whole, Last, Whole, First, First, First};
    if (browser < 0 || browser > 8)
        return std::nullopt;
    std::string url;
    switch (kTake[browser]) {
    case First:
        url = rt::NthFieldB(answer, ",", 1);
        break;
    case Last:
        url = rt::NthFieldB(answer, ",", rt::CountFieldsB(answer, ","));
        break;
    case Whole:
        url = answer;
        break;
    }
    // An answer of "," yields nullopt for browser 6, whose field is empty, but an empty string for
    // browser 0.
    const bool testTaken = browser >= 6;
    if ((testTaken ? url : answer).empty())
        return std::nullopt;
    return url;
}

std::vector<std::string> QueueRows(const std::vector<std::string>& rows,
                                   const std::vector<bool>& selected, bool selectedOnly) {
    std::vector<std::string> queued;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows beyond the end of selected count as not selected.
        if (selectedOnly && !(i < selected.size() && selected[i]))
            continue;
        if (rt::StartsWithCI(rows[i], "http://"))
            queued.push_back(rows[i]);
    }
    return queued;
}

} // namespace ExtractionSources
