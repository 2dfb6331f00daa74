#pragma once
#include <optional>
#include <string>
#include <vector>

// Where the URL extractor's next input comes from: the rows of its source
// button's menu, the URL taken from a browser's front-page answer, and the
// rows of the URL list that a list crawl queues.
namespace ExtractionSources {

// Row numbers of the source menu (the separator counts as a row).
enum Row {
    RowWeb = 0,
    RowFile = 1,
    RowSelected = 2,
    RowAll = 3,
    RowSeparator = 4,
    RowFirstBrowser = 5, // Safari; rows 5 to 13 are browsers 0 to 8
    RowLastBrowser = 13,
};
// The fourteen captions, row 4 being "-".
const std::vector<std::string>& MenuRows();

// The browser (Pref.DefaultBrowser numbering: 0 Safari, 1 Internet
// Explorer, 2 Camino, 3 Mozilla, 4 OmniWeb, 5 iCab, 6 Opera, 7 Netscape
// Communicator, 8 Firefox) of a menu row; -1 for the other rows.
int BrowserOfRow(int row);

// The URL a browser row takes from its browser's answer, or nullopt when
// the row does nothing (its empty test failed). Safari, Internet Explorer,
// Opera, Netscape and Firefox take the first comma-separated field, OmniWeb
// the last, Camino, Mozilla and iCab the whole answer; the empty test is made
// on the field taken for Opera, Netscape and Firefox and on the whole answer
// for the others. Nothing is trimmed.
std::optional<std::string> BrowserURL(int browser, const std::string& answer);

// The rows a list crawl queues from the URL list: in list order, the rows
// whose text begins "http://" (letter case ignored), only the selected ones
// when selectedOnly.
std::vector<std::string> QueueRows(const std::vector<std::string>& rows,
                                   const std::vector<bool>& selected, bool selectedOnly);

} // namespace ExtractionSources
