#pragma once
#include "runtime/Dictionary.h"

#include <string>
#include <vector>

// The scrap pad's URL dictionary (p_URLDic): a listed URL to the link origin
// value it came with from the URL extractor (the page it was found on, NUL
// TAB NUL, that page's cookie text) or "". URLs that entered the scrap pad
// any other way have no entry until the list is next sent to the extractor.
namespace ScrapPad {

// The referer that registration hands a download window with the URL: the
// page URL of its stored value (the text before NUL TAB NUL, the whole value
// when it holds none); "" when the URL has no entry. The cookie text is never
// passed on.
std::string Referer(const rt::URLDictionary& urlDic, const std::string& url);

// MP_URLListUketori's work: stores every pair of `received` in urlDic (an
// entry already there is replaced) and returns the URLs to append as rows,
// in the received order, empty URLs left out. Yields after each pair.
std::vector<std::string> Receive(rt::URLDictionary& urlDic, const rt::URLDictionary& received);

// MP_URLlistExSend's first half: rebuilds urlDic to hold exactly the distinct
// URLs of rows, each with its stored value or "". Values of URLs no longer
// listed are gone afterwards. Yields after each row and each pair.
void KeepListed(rt::URLDictionary& urlDic, const std::vector<std::string>& rows);

} // namespace ScrapPad
