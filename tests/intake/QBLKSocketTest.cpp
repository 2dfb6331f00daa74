// The chat link client against a fake chat program on 127.0.0.1: the
// greeting, the retry rule on refused connections, the decoding of frames
// however they are cut into chunks, and the bytes of every client command.
#include "intake/QBLKSocket.h"

#include "support/ForeignListener.h"
#include "support/PeerProcess.h"
#include "support/Spin.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// The server end of the link: takes one connection, records what the client
// writes and writes what the test gives it.
class FakeQuillbeck {
public:
    FakeQuillbeck() {
        // Port 0 lets the system pick a free port, so runs side by side do not collide; Port()
        // tells which one it was.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // The socket belongs to server_, which deletes it on destruction, so peer_ is a plain
            // pointer and must not be deleted here.
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead,
                             [this] { received += peer_->readAll().toStdString(); });
        });
    }
    int Port() const { return server_.serverPort(); }
    bool Connected() const { return peer_ != nullptr; }
    // Needs an accepted connection, as peer_ is null until then; tests get one through
    // connectClient. The flush pushes the bytes towards the socket at once instead of leaving them
    // for the event loop.
    void Send(const std::string& bytes) {
        peer_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        peer_->flush();
    }
    std::string received;

private:
    QTcpServer server_;
    QTcpSocket* peer_ = nullptr;
};

// A port on which nothing listens.
int refusingPort() {
    return bm::test::RefusingPort::HeldForTheRun();
}

// The client, recording its attempts' ports and the bytes it has taken in.
class Client : public QBLKSocket {
public:
    // The base call runs first because it settles which port this attempt uses; Port() is read
    // after it. Retries come through this override as well, which is how a test can see each
    // attempt in ports.
    void MP_Start(const std::string& creator, const std::string& app, const std::string& property,
                  std::int32_t broadCast, std::int32_t closeAction) override {
        QBLKSocket::MP_Start(creator, app, property, broadCast, closeAction);
        ports.push_back(Port());
    }
    std::vector<int> ports;
    std::size_t bytesIn = 0;

protected:
    void Event_DataAvailable() override {
        // Counted before the base handler runs, since that one takes the bytes out of the socket
        // and they could no longer be measured.
        bytesIn += Socket().BytesAvailable();
        QBLKSocket::Event_DataAvailable();
    }
};

// What MP_Start sends for the arguments used in connectClient: "MC11", the creator and the program
// name joined without a separator, then the property, broadCast and closeAction after a tab each,
// closed by two LFs.
const std::string kGreeting = std::string("MC11BrkmBrackenmoore\tVer.2.0\t0\t0\n\n");

class QBLKLink : public ::testing::Test {
protected:
    // Set the handlers a test needs for the connection itself before this call, because the link
    // is already up and greeted when it returns. The second port refuses, so a link can only have
    // come from the first. ASSERT_TRUE leaves by a plain return, hence the void result.
    void connectClient() {
        client.FirstPort = peer.Port();
        client.SecondPort = refusingPort();
        client.MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
        ASSERT_TRUE(spinUntil([&] { return peer.received.size() >= kGreeting.size(); }));
    }
    void sendAndWait(const std::string& chunk) {
        // The count is taken before sending, so the wait covers exactly this chunk. Frames are
        // decoded in the same event that raises bytesIn, so a test may look at its lines as soon
        // as this returns.
        const std::size_t before = client.bytesIn;
        peer.Send(chunk);
        ASSERT_TRUE(spinUntil([&] { return client.bytesIn >= before + chunk.size(); }));
    }

    FakeQuillbeck peer;
    Client client;
    std::vector<std::string> lines;
};

TEST_F(QBLKLink, GreetsWithTheProgramsIdentity) {
    std::string connectedText;
    client.Connected = [&](const std::string& t) {
        connectedText = t;
    };
    connectClient();
    EXPECT_EQ(peer.received, kGreeting);
    EXPECT_TRUE(client.Connectioncheck);
    EXPECT_EQ(connectedText, "OK");
    // One entry only: a connection that succeeds at once causes no further attempt.
    EXPECT_EQ(client.ports, std::vector<int>{peer.Port()});
}

TEST_F(QBLKLink, FramesSplitOrJoinedAreEachDecodedOnce) {
    client.MSCC = [&](const std::string& line) {
        lines.push_back(line);
    };
    connectClient();
    sendAndWait("MSCCfir");
    EXPECT_TRUE(lines.empty());
    // One LF is not yet an end of frame; the second arrives with the next chunk.
    sendAndWait("st\n");
    EXPECT_TRUE(lines.empty());
    // Completes the first frame, carries a whole second one and the start
    // of a third.
    sendAndWait("\nMSCCsecond\n\nMSCCth");
    // "third" is missing here because only "MSCCth" has come in; the next chunk completes it and
    // brings two more.
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second"}));
    sendAndWait("ird\n\nMSCCfourth\n\nMSCCfifth\n\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}));
}

TEST_F(QBLKLink, BytesArrivingWhileAFrameIsHandledAreKept) {
    // The first line's handler runs the event loop (as a message box does)
    // until the next chunk has arrived; it is decoded after the handler.
    client.MSCC = [&](const std::string& line) {
        lines.push_back(line);
        if (line == "first") {
            const std::string more = "MSCCsecond\n\nMSCCthi";
            peer.Send(more);
            // Waits on the socket's own count, as the 19 new bytes must stay there unread while
            // the handler is still running. An inner read that took them and was then overwritten
            // by the outer one would lose "second" and the start of "third".
            ASSERT_TRUE(spinUntil([&] { return client.Socket().BytesAvailable() >= more.size(); }));
        }
    };
    connectClient();
    sendAndWait("MSCCfirst\n\n");
    // Completes the "MSCCthi" left over from the chunk that came in during the handler, which
    // shows that the remainder was kept too.
    sendAndWait("rd\n\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"first", "second", "third"}));
}

TEST_F(QBLKLink, EveryListRequestIsAnsweredByTheWindowCommand) {
    client.MSLI = [&](std::int32_t, std::int32_t, const std::string&, const std::string&,
                      const std::string&) {
        client.MP_MCCC(1);
    };
    connectClient();
    // The second request has no fields at all and must raise the event all the same.
    sendAndWait("MSLI1\t2\ta\tb\tc\n\nMSLI\n\n");
    // Two answers of 7 bytes each, "MCCC1" and its two LFs, make the 14.
    ASSERT_TRUE(spinUntil([&] { return peer.received.size() >= kGreeting.size() + 14; }));
    EXPECT_EQ(peer.received, kGreeting + "MCCC1\n\nMCCC1\n\n");
}

TEST_F(QBLKLink, EveryClientCommandIsByteExact) {
    connectClient();
    // Drops the greeting, which connectClient has already waited for, so that the comparison
    // starts at the first command.
    peer.received.clear();
    client.MP_MCSR("sr");
    client.MP_MCSC(-5);
    client.MP_MCCR("cr");
    client.MP_MCCC(1);
    client.MP_MCMN();
    client.MP_MCNR();
    client.MP_MCCN();
    client.MP_MCRA();
    client.MP_MCCM("cm");
    client.MP_MCMR();
    client.MP_MCMC(12);
    client.MP_MCDR("dr");
    // The number goes out as a single byte, 65 as "A", and the creator given to MP_Start is put
    // before the second text: "MCARA", "one", an LF, "Brkm", "two".
    client.MP_MCAR(65, "one", "two");
    client.MP_MCDD("ab");
    client.MP_MCSN();
    client.MP_MCPR("pr");
    client.MP_MCBC(0);
    client.MP_MCLC(7);
    client.MP_MCMM();
    client.MP_MCRN("rn");
    client.MP_MCRS("rs");
    client.MP_MCCL();
    // The second argument decides what is sent. With 2 the text follows the digit, with 0 and 4
    // the digit stands alone, and with 7 nothing is sent, so the expected bytes hold no
    // "MCOCBrkmE".
    client.MP_MCOC(66, 0, "skipped");
    client.MP_MCOC(67, 2, "kept");
    client.MP_MCOC(68, 4, "skipped");
    client.MP_MCOC(69, 7, "nothing at all");
    client.MP_MCBA("ba");
    client.MP_MCMS("ms");
    const std::string expected = "MCSRsr\n\n"
                                 "MCSC-5\n\n"
                                 "MCCRcr\n\n"
                                 "MCCC1\n\n"
                                 "MCMN\n\n"
                                 "MCNR\n\n"
                                 "MCCN\n\n"
                                 "MCRA\n\n"
                                 "MCCMcm\n\n"
                                 "MCMR\n\n"
                                 "MCMC12\n\n"
                                 "MCDRBrkmdr\n\n"
                                 "MCARAone\nBrkmtwo\n\n"
                                 "MCDDBrkmab\n\n"
                                 "MCSN\n\n"
                                 "MCPRpr\n\n"
                                 "MCBC0\n\n"
                                 "MCLC7\n\n"
                                 "MCMM\n\n"
                                 "MCRNrn\n\n"
                                 "MCRSrs\n\n"
                                 "MCCL\n\n"
                                 "MCOCBrkmB0\n\n"
                                 "MCOCBrkmC2kept\n\n"
                                 "MCOCBrkmD4\n\n"
                                 "MCBAba\n\n"
                                 "MCMSms\n\n";
    // Commands may arrive in several pieces, so the test waits for the full length before it
    // compares.
    ASSERT_TRUE(spinUntil([&] { return peer.received.size() >= expected.size(); }));
    EXPECT_EQ(peer.received, expected);
}

TEST_F(QBLKLink, NineRefusedAttemptsThenOneError) {
    client.FirstPort = refusingPort();
    client.SecondPort = refusingPort();
    int linkErrors = 0;
    std::vector<int> errors;
    client.LinkError = [&] {
        ++linkErrors;
    };
    client.Error = [&](std::int32_t code) {
        errors.push_back(code);
        // The count still stands at nine while the handler runs; it is cleared only afterwards, as
        // checked below.
        EXPECT_EQ(client.ConnectCount(), 9);
    };
    client.MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    // The first attempt goes to FirstPort and the other eight to SecondPort, nine in all.
    std::vector<int> expected(9, client.SecondPort);
    expected[0] = client.FirstPort;
    EXPECT_EQ(client.ports, expected);
    // The eight refusals that lead to a retry stay silent; only the last one is reported, through
    // both events.
    EXPECT_EQ(linkErrors, 1);
    EXPECT_EQ(errors, std::vector<int>{101});
    // Reset: the counts are gone and the next start begins on the first port.
    EXPECT_EQ(client.ConnectCount(), 0);
    EXPECT_EQ(client.p_ServerID, -1);
    // The handler above expects a count of nine, and this start is looked at only for its first
    // port.
    client.Error = nullptr;
    client.MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
    EXPECT_EQ(client.ports.back(), client.FirstPort);
    client.MP_initialize();
}

TEST_F(QBLKLink, OtherErrorIsNotRetried) {
    client.FirstPort = 0; // refused by the socket as an invalid port
    std::vector<int> errors;
    client.Error = [&](std::int32_t code) {
        errors.push_back(code);
    };
    client.MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<int>{rt::TCPSocket::ErrorInvalidPort});
    // Only a refusal leads to another attempt; any retry here would have added a second port.
    EXPECT_EQ(client.ports.size(), 1u);
}

TEST_F(QBLKLink, LostConnectionIsReportedOnce) {
    std::vector<int> errors;
    client.Error = [&](std::int32_t code) {
        errors.push_back(code);
    };
    connectClient();
    // Closing from the client's own side is reported as a lost connection as well, with the same
    // code.
    client.Socket().Disconnect();
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, std::vector<int>{rt::TCPSocket::ErrorLost});
    EXPECT_FALSE(client.Connectioncheck);
}

// Anyone on this machine may listen on the chat program's ports. A listener
// of another user gets neither the greeting nor a chance to feed lines: the
// client closes at once.
TEST_F(QBLKLink, AListenerOfAnotherUserIsNeitherGreetedNorRead) {
    // The bytes are two well-formed frames, a chat line with a URL and a list request, so a client
    // that read them would show it in lines or by an answer.
    bm::test::ForeignListener stranger(0, "MSCChttp://127.0.0.1:9/a.zip\n\nMSLI1\t2\ta\tb\tc\n\n");
    // Where no listener of another user can be set up the test is skipped, as one of the same user
    // would prove nothing.
    if (!stranger.ok())
        GTEST_SKIP() << stranger.whyNot();
    client.FirstPort = stranger.port();
    client.SecondPort = refusingPort();
    int events = 0;
    client.MSCC = [&](const std::string& line) {
        lines.push_back(line);
    };
    client.MSLI = [&](std::int32_t, std::int32_t, const std::string&, const std::string&,
                      const std::string&) {
        // The answer to a list request would turn up in the stranger's received bytes, which must
        // stay empty.
        client.MP_MCCC(1);
    };
    client.Connected = [&](const std::string&) {
        ++events;
    };
    int refusals = 0;
    std::vector<int> errors;
    client.StrangerRefused = [&] {
        ++refusals;
    };
    client.Error = [&](std::int32_t code) {
        errors.push_back(code);
    };
    client.MP_Start("Brkm", "Brackenmoore", "Ver.2.0", 0, 0);
    // Any of the three outcomes ends the wait, so a client that greets or reads fails on the
    // checks below instead of running into the time limit.
    ASSERT_TRUE(spinUntil(
        [&] { return stranger.closedByPeer() || !stranger.received().empty() || !lines.empty(); }));
    EXPECT_TRUE(stranger.closedByPeer());
    EXPECT_EQ(stranger.received(), "");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(events, 0) << "no Connected";
    EXPECT_FALSE(client.Connectioncheck);
    EXPECT_EQ(client.ports, std::vector<int>{stranger.port()}) << "not tried again";
    EXPECT_EQ(refusals, 1);
    // The refusal has its own event, StrangerRefused, and does not come through Error as a failed
    // connection does.
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(client.p_ServerID, -1) << "reset";
}

// ----------------------------------------------------------- decoding table

struct DecodeCase {
    const char* name;
    std::string frame;
    // The events raised, in order, each as "name(args)".
    std::vector<std::string> events;
};

// The order within a row matters: MSLI and MSDD raise their own event before DataAvailable, the
// others after it. Missing MSLI fields come as empty strings. MSNR keeps only the leading digits,
// "12ab" giving 12 in both events, and MSOC splits "Axyz" into the byte value 65 and "xyz". MSN0
// and MSN1 pass on a fixed message in place of the body. An unknown code or a frame shorter than
// four bytes raises nothing.
const DecodeCase kDecode[] = {
    {"MSOK", "MSOK3\t4", {"DataAvailable(MSOK,3\t4)", "MSOK(3,4)"}},
    {"MSNRLeadingDigits", "MSNR12ab", {"DataAvailable(MSNR,12)", "MSNR(12)"}},
    {"MSLITwoFields", "MSLI1\t2", {"MSLI(1,2,,,)", "DataAvailable(MSLI,1\t2)"}},
    {"MSOCFirstByte", "MSOCAxyz", {"DataAvailable(MSOC,Axyz)", "MSOC(65,xyz)"}},
    {"MSCC", "MSCCa line", {"DataAvailable(MSCC,a line)", "MSCC(a line)"}},
    {"MSDDEventFirst", "MSDDtext", {"MSDD(text)", "DataAvailable(MSDD,text)"}},
    {"MSN0", "MSN0x", {"DataAvailable(MSN0,バージョンエラー)", "MSN0()"}},
    {"MSN1", "MSN1", {"DataAvailable(MSN1,プロトコルエラー)", "MSN1()"}},
    {"UnknownCode", "MSZZbody", {}},
    {"TooShort", "MSO", {}},
};

class QBLKDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(QBLKDecode, EventsInOrder) {
    // No connection is needed: MP_MainTask takes one frame, already without its two LFs, and
    // raises the events before it returns.
    QBLKSocket s;
    std::vector<std::string> got;
    // Writes each event in the table's form; all handlers share one list, so their order is
    // checked along with their arguments.
    auto one = [&](const std::string& n, const std::string& a) {
        got.push_back(n + "(" + a + ")");
    };
    s.DataAvailable = [&](const std::string& c, const std::string& b) {
        one("DataAvailable", c + "," + b);
    };
    s.MSOK = [&](std::int32_t a, std::int32_t b) {
        one("MSOK", std::to_string(a) + "," + std::to_string(b));
    };
    s.MSNR = [&](std::int32_t a) {
        one("MSNR", std::to_string(a));
    };
    s.MSLI = [&](std::int32_t a, std::int32_t b, const std::string& c, const std::string& d,
                 const std::string& e) {
        one("MSLI", std::to_string(a) + "," + std::to_string(b) + "," + c + "," + d + "," + e);
    };
    s.MSOC = [&](std::int32_t a, const std::string& b) {
        one("MSOC", std::to_string(a) + "," + b);
    };
    s.MSCC = [&](const std::string& a) {
        one("MSCC", a);
    };
    s.MSDD = [&](const std::string& a) {
        one("MSDD", a);
    };
    s.MSN0 = [&] {
        one("MSN0", "");
    };
    s.MSN1 = [&] {
        one("MSN1", "");
    };
    s.MP_MainTask(GetParam().frame);
    EXPECT_EQ(got, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(Frames, QBLKDecode, ::testing::ValuesIn(kDecode),
                         [](const auto& info) { return std::string(info.param.name); });

// No handler is set here: the values are stored whether or not anyone listens.
TEST(QBLKDecodeValues, StoredLinkValues) {
    QBLKSocket s;
    s.MP_MainTask("MSOK7\t8");
    s.MP_MainTask("MSMNalice");
    s.MP_MainTask("MSRA127.0.0.1");
    s.MP_MainTask("MSCLred");
    s.MP_MainTask("MSSNserver");
    s.MP_MainTask("MSMMa\tb");
    s.MP_MainTask("MSCN9");
    EXPECT_EQ(s.p_ServerID, 7);
    // The last frame, MSCN9, decides this value, not the 8 in the MSOK frame.
    EXPECT_EQ(s.p_ClientID, 9);
    EXPECT_EQ(s.p_MemberName, "alice");
    EXPECT_EQ(s.p_remoteIP, "127.0.0.1");
    EXPECT_EQ(s.p_MemberColor, "red");
    EXPECT_EQ(s.p_ServerName, "server");
    // The tab between the names is kept; the list is stored as it came, not split.
    EXPECT_EQ(s.p_ClientMemberList, "a\tb");
}

} // namespace
