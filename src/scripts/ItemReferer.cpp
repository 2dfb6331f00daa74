/*
 * Turns a referer rule into referer text, trying keywords first, then loaded script names, then
 * the literal rule.
 */
#include "scripts/ItemReferer.h"

#include "base/myglobal.h"
#include "net/RefererRule.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

#include <optional>
#include <vector>

namespace ItemReferer {

std::string For(const std::string& rule, const std::string& url) {
    if (rule.empty())
        return {};
    if (std::optional<std::string> referer = RefererRule::Keyword(rule, url))
        return *referer;
    if (myglobal::Pref) {
        // Iterates over a copy, so a settings change during yieldToLoop cannot invalidate the
        // loop.
        const std::vector<std::string> scripts = myglobal::Pref->ScriptReferer;
        for (const std::string& entry : scripts) {
            // The name starts at the first field's second byte: "1abc;x" matches rule "ABC".
            if (rt::EqualsCI(rule, rt::MidB(rt::NthFieldB(entry, ";", 1), 2)))
                return myglobal::MG_ScriptReferer(url, rule);
            rt::yieldToLoop();
        }
    }
    return rule;
}

} // namespace ItemReferer
