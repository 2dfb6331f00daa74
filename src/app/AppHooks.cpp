/*
 * Each hook does nothing by default; the Timer header gives unique_ptr<rt::Timer> the complete
 * type its deleter needs.
 */
#include "app/AppHooks.h"

#include "runtime/Timer.h"

namespace app {

void AppHooks::ScriptRead(App&) {}
void AppHooks::ScriptURLTranslationPrefRead(App&) {}
void AppHooks::ScriptReadURLTranslation(App&) {}
void AppHooks::FilterSet() {}
std::unique_ptr<rt::Timer> AppHooks::NewClipboardTimer() {
    return nullptr;
}
bool AppHooks::MG_Extractor(const std::string&) {
    return false;
}

} // namespace app
