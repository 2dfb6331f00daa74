/*
 * Runs the shared engine cases against curlShell. For each case the adapter copies the item into a
 * new engine, starts it, and spins until a handler reports the end, then returns what the handlers
 * recorded.
 */
#include "support/EngineCases.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "transfer/curlShell.h"

#include <gtest/gtest.h>

namespace {

using namespace bm::test;

// The curl engine as a window drives it: reset, settings, start, events.
class CurlAdapter : public EngineAdapter {
public:
    EngineOutcome Run(const EngineItem& item) override {
        curlShell e;
        e.MP_Initialize();
        e.Environment["CURL_CA_BUNDLE"] = item.caFile;
        e.TimeOut = item.timeOutSeconds;
        e.SaveFileName = item.saveFileName;
        e.SameFileName = item.sameFileName;
        e.RedirectKinsi = item.redirectKinsi;
        e.AuthorizationID = item.authorizationID;
        e.AuthorizationPass = item.authorizationPass;
        e.DownloadRestriction = item.downloadRestriction;
        UseHeaderSetLine(e, item);
        UseFolderScript(e, item);
        e.CRCHash = item.checksum;
        EngineOutcome out;
        // The handlers write to locals of Run by reference, so Run must not return while the
        // engine could still call them. They are set before the start so that an early end is seen
        // too.
        e.Completed = [&](const std::string&, bool hashChecked, double, const rt::FolderItem&) {
            out.finished = out.completed = true;
            out.hashChecked = hashChecked;
            out.fileName = e.FileName;
        };
        e.DownloadError = [&](int code, const std::string&, const std::string&,
                              const std::string& reason) {
            out.finished = true;
            out.errorCode = code;
            out.reason = reason;
        };
        e.MP_DownloadStart(item.url, rt::FolderItem(item.folder), "", 0, "");
        // If neither handler has set finished when the limit is reached, the outcome goes back
        // without it.
        spinUntil([&] { return out.finished; }, 60000);
        return out;
    }
};

class CurlShellShared : public EngineCaseSuite {
protected:
    ScopedPref pref_;
};

TEST_P(CurlShellShared, BehavesAsBothEnginesDo) {
    // engines is a bit mask, so a case can apply to several engines.
    if (!(GetParam().engines & CurlEngine))
        GTEST_SKIP();
    CurlAdapter curl;
    RunEngineCase(curl, GetParam(), peers(), folder());
}

INSTANTIATE_TEST_SUITE_P(Engines, CurlShellShared, ::testing::ValuesIn(EngineCases()),
                         EngineCaseName);

} // namespace
