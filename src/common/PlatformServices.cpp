/*
 * Answers the browser queries with empty text, sets file comments and starts programs.
 * MG_BrowserDownloadURL picks a query by the preferences' browser index, and since each query
 * gives "", its callers see "no page" whatever the index. MG_Comment and MG_AppLaunch do real
 * work, and neither returns a result, so a caller cannot tell from them whether it succeeded.
 */
#include "common/PlatformServices.h"

#include "base/myglobal.h"
#include "common/LogModule.h"
#include "runtime/FolderItem.h"
#include "settings/prefa.h"

#include <QtCore/QProcess>
#include <QtCore/QString>

std::string GetUrlSafari(const ScriptParameters&) {
    return {};
}
std::string GetUrlIE(const ScriptParameters&) {
    return {};
}
std::string GetUrlCamino(const ScriptParameters&) {
    return {};
}
std::string GetUrlMozilla(const ScriptParameters&) {
    return {};
}
std::string GetUrlOmniWeb(const ScriptParameters&) {
    return {};
}
std::string GetUrliCab(const ScriptParameters&) {
    return {};
}
std::string GetUrlOpera(const ScriptParameters&) {
    return {};
}
std::string GetUrlNC(const ScriptParameters&) {
    return {};
}
std::string GetUrlFireFox2(const ScriptParameters&) {
    return {};
}
std::string SourceSafari(const ScriptParameters&) {
    return {};
}
std::string GetSourceIE(const ScriptParameters&) {
    return {};
}
void BrkmToActv(const ScriptParameters&) {}

namespace myglobal {

void MG_Comment(const rt::FolderItem& file, const std::string& text) {
    // SetComment is called on a copy because the parameter is const.
    rt::FolderItem target = file;
    if (!target.SetComment(text))
        LogModule::MG_ErrorLogPrint("Comment write Error");
}

void MG_AppLaunch(const std::string& path) {
    // A relative path such as "tool" stops here, so nothing is looked up from the current
    // directory.
    if (path.empty() || path[0] != '/')
        return;
    const rt::FolderItem item(path);
    if (!item.IsValid() || !item.Exists() || item.Directory())
        return;
    std::error_code ec;
    const auto perms = std::filesystem::status(item.Path(), ec).permissions();
    // One execute bit of the three is enough: mode 0644 stops here, 0744 goes on.
    if (ec || (perms & (std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                        std::filesystem::perms::others_exec)) == std::filesystem::perms::none)
        return;
    // The path is passed as the program name, apart from the argument list, so spaces in it do not
    // split it.
    QProcess::startDetached(QString::fromStdString(path), {});
}

void MG_actv() {}

std::string MG_BrowserDownloadURL() {
    // Without preferences the index is -1, which lands in the default case.
    switch (Pref ? Pref->DefaultBrowser : -1) {
    case 0:
        return GetUrlSafari({std::string()});
    case 1:
        return GetUrlIE({std::string()});
    case 2:
        return GetUrlCamino({std::string()});
    case 3:
        return GetUrlMozilla({std::string()});
    case 4:
        return GetUrlOmniWeb({std::string()});
    case 5:
        return GetUrliCab({std::string()});
    case 6:
        return GetUrlOpera({std::string()});
    case 7:
        return GetUrlNC({std::string()});
    case 8:
        return GetUrlFireFox2({std::string()});
    default:
        return {};
    }
}

} // namespace myglobal
