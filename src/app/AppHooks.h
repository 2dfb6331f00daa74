#pragma once
#include <memory>
#include <string>

namespace rt {
class Timer;
}

class App;

namespace app {

// The start-up steps and services of subsystems that the application core
// calls but does not own: the user script engine, the filter presets, the
// clipboard watcher and the web extraction. Each answers here as if its
// subsystem had nothing to do (no scripts, no filter sets, no watcher, no
// extraction) until that subsystem provides it; tests override them to watch
// the order of start-up.
class AppHooks {
public:
    AppHooks() = default;
    virtual ~AppHooks() = default;
    AppHooks(const AppHooks&) = delete;
    AppHooks& operator=(const AppHooks&) = delete;

    // App.MP_ScriptRead: the six hook kinds, then the URL translation options
    // and scripts.
    virtual void ScriptRead(App& app);
    // App.MP_ScriptURLTranslationPrefRead and App.MP_ScriptReadURLTranslation.
    virtual void ScriptURLTranslationPrefRead(App& app);
    virtual void ScriptReadURLTranslation(App& app);
    // FilterModule.MG_FilterSet.
    virtual void FilterSet();
    // A new clipboard watcher (ClipboardTimer); nullptr while none exists.
    virtual std::unique_ptr<rt::Timer> NewClipboardTimer();
    // myglobal.MG_Extractor: starts a web extraction of url. False when no
    // extraction exists to start.
    virtual bool MG_Extractor(const std::string& url);
};

} // namespace app
