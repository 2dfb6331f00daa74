#include "net/RefererRule.h"

#include "base/myglobal.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "scripts/SimpleScriptRunners.h"
#include "settings/prefa.h"

std::string RefererRule::Folder(std::string_view address) {
    const std::size_t last = address.rfind('/');
    return last == std::string_view::npos ? std::string()
                                          : std::string(address.substr(0, last + 1));
}

std::string RefererRule::Apply(const std::string& address) {
    if (!myglobal::Pref)
        return {};
    const prefa& pref = *myglobal::Pref;
    if (rt::EqualsCI(pref.Referer, "Server"))
        return Folder(address);
    if (rt::EqualsCI(pref.Referer, "index.html"))
        return Folder(address) + "index.html";
    // The preferences may replace the script list while this yields.
    const std::vector<std::string> scripts = pref.ScriptReferer;
    const std::string selected = pref.ScriptSelReferer;
    for (const std::string& entry : scripts) {
        const std::string name = rt::MidB(rt::NthFieldB(entry, ";", 1), 2);
        if (rt::EqualsCI(selected, name))
            return myglobal::MG_ScriptReferer(address, selected);
        rt::yieldToLoop();
    }
    return pref.Referer;
}
