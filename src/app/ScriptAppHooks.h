#pragma once
#include "app/AppHooks.h"

// The application's start-up hooks of the user script engine: the script
// library at start-up, and the translation options and scripts that the
// preferences and script windows reload. The program's hooks derive from
// this class (or call ScriptLoader and TranslationLoader the same way).
class ScriptAppHooks : public app::AppHooks {
public:
    // App.MP_ScriptRead: the six kinds, the translation options into
    // app.p_URLTranslationOption, then the translation scripts.
    void ScriptRead(App& app) override;
    // App.MP_ScriptURLTranslationPrefRead: app.p_URLTranslationOption
    // replaced by the options of the option values file.
    void ScriptURLTranslationPrefRead(App& app) override;
    // App.MP_ScriptReadURLTranslation: the translation table rebuilt with
    // app.p_URLTranslationOption.
    void ScriptReadURLTranslation(App& app) override;
};
