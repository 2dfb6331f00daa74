#include "net/SpeedDownloadSocket.h"
#include "support/DecidedSegments.h"
#include "support/EngineCases.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace bm::test;

// The segment socket fetching the whole file as its one range, as the
// single-download window drives it after the probe: the range is the size the
// probe learnt, and the window joins the one segment file into the download's
// name (the last part of the URL the segment ended at).
class SpeedDownloadSocketAdapter : public EngineAdapter {
public:
    EngineOutcome Run(const EngineItem& item) override {
        rt::SSLSocket::AddTrustedCA(item.caFile);
        SpeedDownloadSocket s;
        s.MP_Initialize();
        s.ID = 0;
        s.StartFileSize = 0;
        s.SegmentSize = static_cast<double>(item.size);
        s.FinalSegmentCheck = true;
        s.TrueFileName = "whole";
        s.TimeOut = item.timeOutSeconds * 1000.0;
        s.RedirectKinsi = item.redirectKinsi;
        s.AuthorizationID = item.authorizationID;
        s.AuthorizationPass = item.authorizationPass;
        UseHeaderSetLine(s, item);
        UseFolderScript(s, item);
        EngineOutcome out;
        bool idle = false;
        std::string finalURL;
        s.DownloadComplete = [&](double) {
            out.completed = true;
            finalURL = s.OriginalURL;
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
        HandDecided(s, item.url, rt::FolderItem(item.folder));
        s.MP_DownloadStart(item.url, rt::FolderItem(item.folder), "", 0, "", "segment0");
        spinUntil([&] { return out.finished || idle; }, 60000);
        if (idle)
            out.finished = true;
        s.MP_Initialize();
        rt::SSLSocket::ResetTrustedCAs();
        if (out.completed) {
            namespace fs = std::filesystem;
            out.fileName = finalURL.substr(finalURL.rfind('/') + 1);
            const fs::path segments = fs::path(item.folder) / "~whole";
            std::error_code ec;
            fs::rename(segments / "segment0", fs::path(item.folder) / out.fileName, ec);
            fs::remove(segments, ec);
        }
        return out;
    }
};

class SpeedDownloadSocketShared : public EngineCaseSuite {
protected:
    ScopedPref pref_;
};

TEST_P(SpeedDownloadSocketShared, BehavesAsTheOtherEnginesDo) {
    if (!(GetParam().engines & SegmentEngine))
        GTEST_SKIP() << "the segment socket's window does this";
    SpeedDownloadSocketAdapter socket;
    RunEngineCase(socket, GetParam(), peers(), folder());
}

INSTANTIATE_TEST_SUITE_P(Engines, SpeedDownloadSocketShared, ::testing::ValuesIn(EngineCases()),
                         EngineCaseName);

} // namespace
