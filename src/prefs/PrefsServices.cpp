/*
 * Gives the default actions behind the preferences window's services, each a thin forward to the
 * program's globals, the filter engine, the application object or the script folder. Where the
 * clipboard timer or the application object does not exist, the call does nothing.
 */
#include "prefs/PrefsServices.h"

#include "app/App.h"
#include "base/myglobal.h"
#include "common/CustomHeader.h"
#include "extract/FilterModule.h"
#include "runtime/StandardFolders.h"
#include "runtime/Timer.h"
#include "scripts/ScriptFolder.h"

namespace prefs {

std::string PrefsServices::HistoryDefaultFolder() {
    return rt::SpecialFolder::Documents().Child("Brackenmoore").Path().string();
}

void PrefsServices::ClipboardWatch(bool on) {
    if (myglobal::g_ClipboardTimer)
        myglobal::g_ClipboardTimer->SetMode(on ? 2 : 0);
}

void PrefsServices::CustomHeaderSet(const SettingsFolder::Resolution& folder) {
    myglobal::MG_CustomHeaderSet(folder);
}

void PrefsServices::FilterSetReload(const rt::FolderItem& folder) {
    FilterModule::MG_FilterSet(folder);
}

void PrefsServices::TranslationOptionsReload() {
    if (App* app = App::Current())
        app->MP_ScriptURLTranslationPrefRead();
}

void PrefsServices::TranslationScriptsReload() {
    if (App* app = App::Current())
        app->MP_ScriptReadURLTranslation();
}

rt::FolderItem PrefsServices::ScriptFolder() {
    // The leading :: is needed: inside this class the bare name means this method, not the global
    // ScriptFolder.
    return ::ScriptFolder::Resolve();
}

} // namespace prefs
