// The built program against a server that refuses HEAD and answers GET with
// the file (presigned storage URLs, download scripts): both windows and both
// engines download the file, the single window's split download included,
// whose segments curl probes on their own.
#include "app/ProgramProcess.h"
#include "support/RedirectOrigins.h"
#include "support/ScriptedServer.h"
#include "support/Spin.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace refused_head_process_test {

using bm::test::ScriptedServer;
using bm::test::ServerCase;
using bm::test::spinUntil;

constexpr std::size_t kSize = 2u << 20;

// HEAD refused with `status`, every GET answered as a file that can be split.
ServerCase refusingHead(int status, std::uint64_t seed) {
    const ServerCase file = bm::test::RangedFile(kSize, seed);
    ServerCase c;
    c.name = "HEAD refused";
    c.respond = [file, status](const std::string& request) -> std::vector<std::string> {
        if (request.rfind("HEAD ", 0) == 0)
            return {"HTTP/1.1 " + std::to_string(status) +
                    " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"};
        return file.respond(request);
    };
    return c;
}

class RefusedHeadProcess : public app_test::ProgramProcessTest,
                           public ::testing::WithParamInterface<int /*cURLengine*/> {};

TEST_P(RefusedHeadProcess, ARefusedHeadIsNoAnswerForTheFile) {
    ScriptedServer server;
    ASSERT_NE(server.port(), 0);
    const std::string downloads = home.root + "/downloads";
    writeSettings(downloads, "Retry=0\ncURLengine=" + std::to_string(GetParam()) + "\n");
    startFirst();
    const std::string history = home.root + "/home/Documents/Brackenmoore/logs/backuplog.txt";
    int n = 0;
    for (const int status : {403, 404}) {
        for (const char* verb : {"--uamw", "--uasw"}) {
            SCOPED_TRACE(std::string(verb) + " HEAD " + std::to_string(status));
            ++n;
            const std::string name = "signed" + std::to_string(n) + ".bin";
            server.setRoute("/" + name, refusingHead(status, 40 + n));
            const std::string url =
                "http://127.0.0.1:" + std::to_string(server.port()) + "/" + name;
            EXPECT_EQ(run({verb, QString::fromStdString(url)}).exitCode, 0);
            ASSERT_TRUE(spinUntil(
                [&] {
                    return bm::test::readFileBytes(history).find("\t" + url + "\t") !=
                           std::string::npos;
                },
                60000))
                << bm::test::readFileBytes(history) << firstErrors.toStdString();
            EXPECT_NE(bm::test::readFileBytes(history).find("\tOK\t" + name + "\t" + url),
                      std::string::npos)
                << bm::test::readFileBytes(history);
            EXPECT_TRUE(bm::test::readFileBytes(downloads + "/" + name) ==
                        bm::test::testBytes(kSize, 40 + n))
                << name << " is not whole";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RefusedHeadProcess, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param ? "Curl" : "Socket"; });

} // namespace refused_head_process_test
