/*
 * Links App's stored translation options to the script loaders; changed options must be read into
 * App before the translation scripts are reloaded with them.
 */
#include "app/ScriptAppHooks.h"

#include "app/App.h"
#include "scripts/ScriptLoader.h"
#include "scripts/TranslationLoader.h"

void ScriptAppHooks::ScriptRead(App& app) {
    ScriptLoader::MP_ScriptRead(app.p_URLTranslationOption);
}

void ScriptAppHooks::ScriptURLTranslationPrefRead(App& app) {
    app.p_URLTranslationOption = TranslationLoader::MP_ScriptURLTranslationPrefRead();
}

void ScriptAppHooks::ScriptReadURLTranslation(App& app) {
    TranslationLoader::MP_ScriptReadURLTranslation(app.p_URLTranslationOption);
}
