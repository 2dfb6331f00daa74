#include "base/myglobal.h"
#include "net/DownloadSocket.h"
#include "settings/prefa.h"
#include "support/EngineCases.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"
#include "transfer/FileCheckHooks.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

using namespace bm::test;

// The socket engine as a window drives it: reset, inputs, start, events.
class DownloadSocketAdapter : public EngineAdapter {
public:
    EngineOutcome Run(const EngineItem& item) override {
        // The engine trusts CAs process-wide; the suite's CA is dropped again
        // after the row.
        rt::SSLSocket::AddTrustedCA(item.caFile);
        DownloadSocket s;
        s.MP_Initialize();
        s.TimeOut = item.timeOutSeconds * 1000.0;
        s.SaveFilename = item.saveFileName;
        s.SameFileName = item.sameFileName;
        s.RedirectKinsi = item.redirectKinsi;
        s.AuthorizationID = item.authorizationID;
        s.AuthorizationPass = item.authorizationPass;
        // The reset leaves "never send credentials"; a window copies the
        // setting (0 by default: after a 401 only).
        s.AuthorizationOption = myglobal::Pref->AuthorizationOption;
        s.DownloadRestriction = item.downloadRestriction;
        UseHeaderSetLine(s, item);
        UseFolderScript(s, item);
        s.CRCHash = item.checksum;
        if (!item.checksum.empty())
            transfer::InstallEngineHooks();
        EngineOutcome out;
        // A completed file is followed by Error once the socket is idle; a
        // failure ends with DownloadError. Error alone means the server closed
        // the connection before any answer head was taken.
        bool idle = false;
        s.DownloadComplete = [&](double, bool hashChecked) {
            out.completed = true;
            out.hashChecked = hashChecked;
            out.fileName = s.FileName;
        };
        s.DownloadError = [&](int code, const std::string&, const std::string&,
                              const std::string& reason) {
            out.finished = true;
            out.errorCode = code;
            out.reason = reason;
        };
        s.Error = [&] {
            idle = true;
        };
        s.MP_DownloadStart(item.url, rt::FolderItem(item.folder), "", 0, "");
        spinUntil([&] { return out.finished || idle; }, 60000);
        if (idle)
            out.finished = true;
        s.MP_Initialize();
        EngineHooks::SetChecksumChecker(nullptr);
        rt::SSLSocket::ResetTrustedCAs();
        return out;
    }
};

class DownloadSocketShared : public EngineCaseSuite {
protected:
    ScopedPref pref_;
};

TEST_P(DownloadSocketShared, BehavesAsBothEnginesDo) {
    if (!(GetParam().engines & SocketEngine))
        GTEST_SKIP();
    DownloadSocketAdapter socket;
    RunEngineCase(socket, GetParam(), peers(), folder());
}

INSTANTIATE_TEST_SUITE_P(Engines, DownloadSocketShared, ::testing::ValuesIn(EngineCases()),
                         EngineCaseName);

} // namespace
