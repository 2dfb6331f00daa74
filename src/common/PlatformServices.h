#pragma once
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace rt {
class FolderItem;
}

// The old program's services of the Finder and of the web browsers' scripts.
// Linux has no counterpart of the browsers' scripting: the browser queries
// answer the empty text ("no page"), as a browser without a page in front
// does, and the script that brought the program forward does nothing.

// Parameters of a browser query script: integers as integers, anything else
// as text.
using ScriptParameters = std::vector<std::variant<std::int32_t, std::string>>;

// The front page URL of a browser; "" means no page.
std::string GetUrlSafari(const ScriptParameters& parameters = {});
std::string GetUrlIE(const ScriptParameters& parameters = {});
std::string GetUrlCamino(const ScriptParameters& parameters = {});
std::string GetUrlMozilla(const ScriptParameters& parameters = {});
std::string GetUrlOmniWeb(const ScriptParameters& parameters = {});
std::string GetUrliCab(const ScriptParameters& parameters = {});
std::string GetUrlOpera(const ScriptParameters& parameters = {});
std::string GetUrlNC(const ScriptParameters& parameters = {});
std::string GetUrlFireFox2(const ScriptParameters& parameters = {});
// The HTML source of the front page; "" when there is none.
std::string SourceSafari(const ScriptParameters& parameters = {});
std::string GetSourceIE(const ScriptParameters& parameters = {});
// Brought the program itself to the front; relied on for no result.
void BrkmToActv(const ScriptParameters& parameters = {});

namespace myglobal {

// Sets the file's comment (the extended attribute "user.xdg.comment" that
// file managers show). A failure writes "Comment write Error" to the error
// log and the caller goes on.
void MG_Comment(const rt::FolderItem& file, const std::string& text);

// Starts the program at path (an executable file), with no arguments and no
// shell, detached from this one. Does nothing when path is empty, names no
// item, or names an item that is not an executable file: handing a document
// to the desktop's opener would run whatever that opener picks for it.
void MG_AppLaunch(const std::string& path);

// Brought the Finder to the front; nothing to do here.
void MG_actv();

// The front page URL of the browser chosen by Pref.DefaultBrowser (0 Safari,
// 1 Internet Explorer, 2 Camino, 3 Mozilla, 4 OmniWeb, 5 iCab, 6 Opera,
// 7 Netscape, 8 Firefox); any other index, and every browser here, answers "".
std::string MG_BrowserDownloadURL();

} // namespace myglobal
