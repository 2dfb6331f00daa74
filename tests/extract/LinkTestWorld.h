#pragma once
#include "base/myglobal.h"
#include "extract/FilterModule.h"
#include "extract/LinkStore.h"
#include "runtime/Dictionary.h"
#include "support/ScopedPref.h"
#include "support/ScriptedServer.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace bm::test {

// A world of its own for the link extractors: settings of creation (every
// extraction switch at 0), a link store whose level dictionaries are its own,
// no filter sets, and an empty error log that is written. All is put back at
// the end.
class LinkTestWorld {
public:
    LinkTestWorld()
        : savedErrorLog_(myglobal::g_ErrorLog), savedSets_(FilterModule::p_FilterSet),
          savedLink_(FilterModule::p_QuickLinkFilter), savedListUp_(FilterModule::p_QuickFilter) {
        store.g_itijiURLhozon[0] = &level0;
        store.g_itijiURLhozon[1] = &level1;
        pref->ErrorLogCheck = 1;
        myglobal::g_ErrorLog.clear();
        FilterModule::p_FilterSet.clear();
        FilterModule::p_QuickLinkFilter.clear();
        FilterModule::p_QuickFilter.clear();
    }
    ~LinkTestWorld() {
        myglobal::g_ErrorLog = savedErrorLog_;
        FilterModule::p_FilterSet = savedSets_;
        FilterModule::p_QuickLinkFilter = savedLink_;
        FilterModule::p_QuickFilter = savedListUp_;
    }
    LinkTestWorld(const LinkTestWorld&) = delete;
    LinkTestWorld& operator=(const LinkTestWorld&) = delete;

    ScopedPref pref;
    rt::URLDictionary level0;
    rt::URLDictionary level1;
    URLALL::LinkStore store;

private:
    std::string savedErrorLog_;
    std::vector<std::string> savedSets_;
    std::string savedLink_;
    std::string savedListUp_;
};

// A page of tests/data/extract, as bytes.
inline std::string ReadExtractFixture(const std::string& name) {
    std::ifstream in(std::string(BM_TEST_DATA_DIR) + "/extract/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Has `server` answer `page` at /dir/page.html and a short page at every other
// target, so that a crawl's requests for the page's links all succeed.
inline void ServeLinkPage(ScriptedServer& server, const std::string& page) {
    ServerCase c;
    c.name = "site";
    c.respond = [page](const std::string& request) {
        const std::string body =
            request.starts_with("GET /dir/page.html ") ? page : std::string("done");
        return std::vector<std::string>{
            "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body};
    };
    server.setDefaultCase(c);
}

} // namespace bm::test
