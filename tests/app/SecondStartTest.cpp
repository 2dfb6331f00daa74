/*
 * Runs a listening SecondStart on the test's own thread and plays second starts against it,
 * through SendToRunning on another thread or through raw sockets. What the running copy takes,
 * refuses or is woken by lands in the fixture's lists through its callbacks, and the tests compare
 * these with the answer the sender got. Since the listener is served by this thread's event loop,
 * waits go through spinUntil. Further tests cover connections that stall, a shortage of
 * descriptors, and a shared temporary folder where other users own some of the names.
 */
#include "app/SecondStart.h"

#include "app/IsolatedHome.h"
#include "app/SecondStartCodec.h"
#include "support/Spin.h"

#include <QtCore/QFile>
#include <QtNetwork/QLocalSocket>
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using app::SecondStart;
using app::SecondStartCodec;
using app::SecondStartMessage;
using bm::test::spinUntil;
using Messages = std::vector<SecondStartMessage>;

// The running copy's side in this process; second starts come from another
// thread (SendToRunning blocks) or from a raw socket.
class SecondStartTest : public ::testing::Test {
protected:
    // Only the callbacks are set here. Each test calls Listen itself, so that it can first set a
    // limit, leave a file in the way or try without a listener.
    void SetUp() override {
        server.Received = [this](const SecondStartMessage& m) {
            received.push_back(m);
        };
        server.Refused = [this](const std::string& r) {
            refusals.push_back(r);
        };
        server.Activated = [this] {
            ++activations;
        };
    }

    // Sends from a second thread while this one spins: were SendToRunning called here with the
    // server listening, nobody would be left to run the loop that answers it.
    SecondStart::Handoff handOff(const Messages& messages, std::string* reason = nullptr) {
        std::atomic<bool> done = false;
        SecondStart::Handoff result = SecondStart::Handoff::Refused;
        // `result` and `reason` are written before `done` is set and read after the join, so they
        // need no lock of their own.
        std::thread second([&] {
            result = SecondStart::SendToRunning(messages, 5000, reason);
            done = true;
        });
        // A failed wait must still reach the join, since destroying a joinable thread ends the
        // process; hence EXPECT. The join itself relies on SendToRunning returning.
        EXPECT_TRUE(spinUntil([&] { return done.load(); }));
        second.join();
        return result;
    }

    // Writes the bytes as a second start would and answers the one byte the
    // running copy answers ('\0' when it closed without one).
    char rawHandOff(const std::string& bytes) {
        // Unlike SendToRunning this can stay on the test's thread: QLocalSocket does not block,
        // and the same loop moves both ends.
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SecondStart::SocketPath()));
        EXPECT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // Either an answer or a close ends the wait, so a running copy that hangs up without a
        // word does not cost the full timeout.
        EXPECT_TRUE(spinUntil([&] {
            return socket.bytesAvailable() > 0 || socket.state() == QLocalSocket::UnconnectedState;
        }));
        // Stays '\0' when read finds nothing, which is how a close without an answer reaches the
        // caller.
        char answer = 0;
        socket.read(&answer, 1);
        return answer;
    }

    // A connection as a second start that never finishes makes it: a socket
    // of its own, connected and left as it is.
    // The running copy takes connections on this thread: while its queue of
    // connections waiting to be taken is full, the loop runs and the connect
    // is tried again.
    static int idleConnection() {
        // Non-blocking, so that a full queue makes connect fail with EAGAIN. A blocking connect
        // would stop this thread, the very one that has to empty the queue. The caller owns the
        // descriptor and closes it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const std::string path = SecondStart::SocketPath();
        // The one byte more is the terminating zero; path and zero together have to fit into
        // sun_path.
        std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
        int result = -1;
        int error = 0;
        EXPECT_TRUE(spinUntil([&] {
            // Once connected, a further call of this predicate must not connect again, as that
            // would turn the success into an error.
            if (result != 0) {
                result = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
                error = errno;
            }
            // An error other than EAGAIN will not pass by waiting, so it ends the spin and is
            // reported below.
            return result == 0 || error != EAGAIN;
        }));
        EXPECT_EQ(result, 0) << std::strerror(error);
        return fd;
    }
    // Whether the running copy has closed the connection (nothing to read,
    // the end reached); looked at without waiting.
    static bool closedByServer(int fd) {
        // recv gives 0 only at the end of the stream; on a connection that is open and silent it
        // gives -1. A waiting byte would be consumed and count as not closed.
        char c = 0;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) == 0;
    }

    // Declared ahead of `server`, so it is built first and destroyed last, and the home is still
    // there while the server shuts down.
    app_test::IsolatedHome home;
    SecondStart server;
    Messages received;
    std::vector<std::string> refusals;
    int activations = 0;
};

// With no listener nobody has to answer, so SendToRunning may be called straight from this thread.
TEST_F(SecondStartTest, WithNothingListeningThisStartIsTheRunningCopy) {
    EXPECT_EQ(SecondStart::SendToRunning({{"uasw", "http://h/"}}, 1000),
              SecondStart::Handoff::NoRunningCopy);
}

TEST_F(SecondStartTest, MessagesArriveInOrderAndTheSocketIsTheOwnersAlone) {
    ASSERT_TRUE(server.Listen());
    struct stat st {};
    ASSERT_EQ(::stat(SecondStart::SocketPath().c_str(), &st), 0);
    // 077 covers the permissions of group and others; none of them may be set.
    EXPECT_EQ(st.st_mode & 077, 0u);
    const Messages batch = {{"uasw", "http://127.0.0.1/a"}, {"odoc", "/tmp/リスト.txt"}};
    EXPECT_EQ(handOff(batch), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received, batch);
    // Activated belongs to the empty hand-off alone: a batch with messages leaves the count at 0,
    // and the empty one below raises it to 1 without adding a message.
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(handOff({}), SecondStart::Handoff::Delivered) << "a start without arguments";
    EXPECT_EQ(activations, 1) << "comes forward";
    EXPECT_EQ(received, batch);
    EXPECT_TRUE(refusals.empty());
}

// The first record is sound and the second holds a line feed. That `received` stays empty shows
// that messages are held until the whole batch is in.
TEST_F(SecondStartTest, ARefusedMessageFailsTheHandOffAndTheNextStartIsServed) {
    ASSERT_TRUE(server.Listen());
    std::string reason;
    EXPECT_EQ(handOff({{"uasw", "http://h/1"}, {"uasw", "http://h/2\nx"}, {"uasw", "http://h/3"}},
                      &reason),
              SecondStart::Handoff::Refused);
    EXPECT_EQ(received, Messages{}) << "a partly refused batch applies nothing";
    EXPECT_EQ(refusals, (std::vector<std::string>{"control character in argument"}));
    EXPECT_EQ(reason, "the running copy refused the arguments: control character in argument");
    const std::size_t oversized = SecondStartCodec::kMaxRecord + 1;
    // Writes the length by hand, highest byte first, and sends no body: the answer 'R' has to come
    // from the length alone.
    std::string lengthOnly;
    for (int shift = 24; shift >= 0; shift -= 8)
        lengthOnly += static_cast<char>((oversized >> shift) & 0xFF);
    EXPECT_EQ(rawHandOff(lengthOnly), 'R') << "oversized";
    EXPECT_EQ(rawHandOff(SecondStartCodec::Encode({"uasw", "http://h/4"}) +
                         SecondStartCodec::EncodeEnd()),
              'A');
    EXPECT_EQ(received.back(), (SecondStartMessage{"uasw", "http://h/4"}));
}

TEST_F(SecondStartTest, ABatchCutBeforeItsEndRecordAppliesNothing) {
    ASSERT_TRUE(server.Listen());
    const std::string whole = SecondStartCodec::Encode({"uamw", "http://h/1"}) +
                              SecondStartCodec::Encode({"uamw", "http://h/2"}) +
                              SecondStartCodec::EncodeEnd();
    struct Cut {
        const char* name;
        std::size_t length;
    };
    // Each record here is 19 bytes (4 of length, 5 of verb and tab, 10 of URL) and the end record
    // 4, so `whole` is 42. The cuts fall at 38, just after both records, at 41, one byte short of
    // the end, and at 34, inside the second record.
    const Cut cuts[] = {{"AfterTheRecords", whole.size() - 4},
                        {"InsideTheEndRecord", whole.size() - 1},
                        {"InsideARecord", whole.size() - 8}};
    for (const Cut& c : cuts) {
        SCOPED_TRACE(c.name);
        {
            QLocalSocket socket;
            socket.connectToServer(QString::fromStdString(SecondStart::SocketPath()));
            ASSERT_TRUE(spinUntil([&] { return socket.state() == QLocalSocket::ConnectedState; }));
            socket.write(whole.data(), static_cast<qint64>(c.length));
            // The bytes must have left the socket's own buffer before the scope closes it, or the
            // running copy might see a shorter cut than the one named.
            ASSERT_TRUE(spinUntil([&] { return socket.bytesToWrite() == 0; }));
        }
        // The next start is served, so the cut one has been looked at.
        EXPECT_EQ(handOff({{"uasw", "http://h/next"}}), SecondStart::Handoff::Delivered);
        EXPECT_EQ(received, (Messages{{"uasw", "http://h/next"}}));
        // The fixture is shared by all three cuts, so the list is emptied for the next comparison.
        received.clear();
    }
}

TEST_F(SecondStartTest, ClosingRemovesTheSocketFile) {
    ASSERT_TRUE(server.Listen());
    ASSERT_TRUE(QFile::exists(QString::fromStdString(SecondStart::SocketPath())));
    // Close has to take the file away as well as stop listening, so the hand-off below finds no
    // running copy.
    server.Close();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(SecondStart::SocketPath())));
    EXPECT_EQ(SecondStart::SendToRunning({{"uasw", "http://h/"}}, 1000),
              SecondStart::Handoff::NoRunningCopy);
}

TEST_F(SecondStartTest, ASocketFileLeftByACopyThatEndedIsReplaced) {
    // A plain file stands in for the leftover socket. It must be there before Listen, which has to
    // clear the name to bind it.
    std::ofstream(SecondStart::SocketPath()) << "stale";
    ASSERT_TRUE(server.Listen());
    EXPECT_EQ(handOff({{"extu", "http://h/"}}), SecondStart::Handoff::Delivered);
}

TEST_F(SecondStartTest, ASecondListenerLeavesTheRunningCopyAlone) {
    ASSERT_TRUE(server.Listen());
    SecondStart other;
    // The refused Listen must not remove or replace the socket file it found; the hand-off after
    // it, made while `other` still exists, would miss the first copy otherwise.
    EXPECT_FALSE(other.Listen());
    EXPECT_EQ(handOff({{"uamw", "http://h/"}}), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(SecondStartTest, AConnectionThatSendsNothingIsClosedAfterTheIdleLimit) {
    // Set ahead of Listen, so the short limit already holds when the idle connection arrives.
    server.SetIdleLimit(50);
    ASSERT_TRUE(server.Listen());
    const int idle = idleConnection();
    EXPECT_TRUE(spinUntil([&] { return closedByServer(idle); }));
    ::close(idle);
    // The limit may close only the silent connection: a start that does send its batch gets
    // through under the same 50.
    EXPECT_EQ(handOff({{"uasw", "http://h/next"}}), SecondStart::Handoff::Delivered);
}

// More idle connections than the running copy keeps: the oldest go, and a
// second start that comes after them all is still served.
TEST_F(SecondStartTest, IdleConnectionsPastTheCapCloseTheOldest) {
    ASSERT_TRUE(server.Listen());
    std::vector<int> idle;
    // Three times the cap, so that connections must be dropped to make room. The first one made is
    // the one watched, since the oldest are to go first.
    for (int i = 0; i < 3 * SecondStart::kMaxConnections; ++i)
        idle.push_back(idleConnection());
    EXPECT_TRUE(spinUntil([&] { return closedByServer(idle.front()); }));
    EXPECT_EQ(handOff({{"uamw", "http://h/after"}}), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received, (Messages{{"uamw", "http://h/after"}}));
    EXPECT_LE(server.Connections(), SecondStart::kMaxConnections);
    for (int fd : idle)
        ::close(fd);
}

TEST_F(SecondStartTest, ABatchThatNeverEndsIsRefusedAtItsBound) {
    ASSERT_TRUE(server.Listen());
    // Each record is within kMaxRecord and takes 60009 bytes on the wire, large enough for the
    // byte bound to be met before the bound on records. No end record follows, so only the bound
    // can bring an answer.
    const std::string one = SecondStartCodec::Encode({"uasw", std::string(60000, 'a')});
    std::string endless;
    while (endless.size() <= SecondStartCodec::kMaxBatch)
        endless += one;
    EXPECT_EQ(rawHandOff(endless), 'R');
    EXPECT_EQ(refusals, (std::vector<std::string>{"batch too long"}));
    EXPECT_TRUE(received.empty());
}

// The process runs out of file descriptors while a second start waits to be
// taken: the running copy keeps its socket, and takes the start once
// descriptors are free again.
TEST_F(SecondStartTest, RunningOutOfDescriptorsLeavesTheBridgeListening) {
    ASSERT_TRUE(server.Listen());
    const int waiting = idleConnection();
    const std::string bytes =
        SecondStartCodec::Encode({"uasw", "http://h/waited"}) + SecondStartCodec::EncodeEnd();
    // The kernel takes connection and bytes before the running copy has accepted anything, so the
    // whole batch can wait there through the shortage.
    ASSERT_EQ(::send(waiting, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Opened before the table is full, as opening it takes a descriptor too; the copies made below
    // fill the rest.
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(null, 0);
    rlimit low = saved;
    // Only the soft limit is lowered, and min never raises it. 4096 keeps the filling short where
    // the usual limit is far higher, and with the hard limit untouched the old value can be set
    // again.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Nothing below may stop the test before the descriptors are given back.
    std::vector<int> filler;
    // Each call takes the lowest free number, so the loop ends with no gap left that accept could
    // use.
    for (int fd; (fd = ::fcntl(null, F_DUPFD_CLOEXEC, 0)) >= 0;)
        filler.push_back(fd);
    // Read at once, before another call can change errno. EMFILE means this process's own limit
    // was met, not some other failure.
    const bool exhausted = errno == EMFILE;
    // Ends on either outcome, a failed accept counted or the listener gone, so that a lost
    // listener shows up without waiting out the spin.
    const bool failed =
        spinUntil([&] { return server.AcceptFailures() > 0 || !server.IsListening(); });
    // Both are noted while descriptors are still short. Looked at after the release, they could no
    // longer tell how the shortage was borne.
    const bool listening = server.IsListening();
    const bool fileThere = QFile::exists(QString::fromStdString(SecondStart::SocketPath()));
    for (int fd : filler)
        ::close(fd);
    ::close(null);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    // The assertions that may leave the test come only now, with the descriptors and the limit
    // given back; an earlier exit would make later tests in this process fail.
    ASSERT_TRUE(exhausted);
    ASSERT_TRUE(failed);
    EXPECT_TRUE(listening);
    EXPECT_TRUE(fileThere);
    char answer = 0;
    // The recv stands behind the test of `answer`, so it is not repeated once the byte has come.
    EXPECT_TRUE(
        spinUntil([&] { return answer != 0 || ::recv(waiting, &answer, 1, MSG_DONTWAIT) == 1; }));
    EXPECT_EQ(answer, 'A');
    EXPECT_EQ(received, (Messages{{"uasw", "http://h/waited"}}));
    ::close(waiting);
    EXPECT_EQ(handOff({{"uasw", "http://h/later"}}), SecondStart::Handoff::Delivered);
}

// Without $XDG_RUNTIME_DIR the socket lies in the shared temporary folder,
// where another user may have made any name first: the bridge still works,
// in a folder that is ours alone, and touches nothing of theirs.
struct SharedTmpCase {
    const char* name;
    // Rows that give an entry to user 65534 need chown, which only root may do; for other users
    // they are skipped.
    bool needsRoot;
    // Prepares the shared folder `tmp` for this user (`uid`).
    std::function<void(const std::string& tmp, const std::string& uid)> prepare;
    // The folder the bridge may not use, if any.
    std::function<std::string(const std::string& tmp, const std::string& uid)> avoided;
};

const SharedTmpCase kSharedTmp[] = {
    {"AnotherUsersEntryAtTheSocketName", true,
     [](const std::string& tmp, const std::string& uid) {
         // A folder with a file in it cannot be removed by a plain unlink or rmdir, so the bridge
         // has to find another place for its socket. The file is written before the folder changes
         // hands.
         const std::string taken = tmp + "/brackenmoore-" + uid + ".socket";
         ASSERT_EQ(::mkdir(taken.c_str(), 0755), 0);
         std::ofstream(taken + "/theirs") << "x";
         ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
     },
     nullptr},
    {"AnotherUsersFolderAtThePrivateName", true,
     [](const std::string& tmp, const std::string& uid) {
         // The umask can take bits from mkdir's mode, so chmod sets 0777 again. Open to everyone,
         // this folder could be written to; its owner is the reason to avoid it.
         const std::string taken = tmp + "/brackenmoore-" + uid;
         ASSERT_EQ(::mkdir(taken.c_str(), 0777), 0);
         ASSERT_EQ(::chmod(taken.c_str(), 0777), 0);
         ASSERT_EQ(::chown(taken.c_str(), 65534, 65534), 0);
     },
     [](const std::string& tmp, const std::string& uid) {
         return tmp + "/brackenmoore-" + uid;
     }},
    {"ALinkAtThePrivateName", false,
     [](const std::string& tmp, const std::string& uid) {
         // The link's target belongs to this user and has mode 0700, so a check that followed the
         // link would find nothing amiss. Only looking at the name itself shows it is a link.
         ASSERT_EQ(::mkdir((tmp + "/elsewhere").c_str(), 0700), 0);
         ASSERT_EQ(::symlink((tmp + "/elsewhere").c_str(), (tmp + "/brackenmoore-" + uid).c_str()),
                   0);
     },
     [](const std::string& tmp, const std::string&) {
         return tmp + "/elsewhere";
     }},
    {"OurFolderOpenToOthers", false,
     [](const std::string& tmp, const std::string& uid) {
         // Owner and kind are right and only the mode is too wide. No folder is named as avoided:
         // using this one with its mode tightened or using another both satisfy the test.
         const std::string ours = tmp + "/brackenmoore-" + uid;
         ASSERT_EQ(::mkdir(ours.c_str(), 0755), 0);
         ASSERT_EQ(::chmod(ours.c_str(), 0755), 0);
     },
     nullptr},
    {"NothingThereYet", false, [](const std::string&, const std::string&) {}, nullptr},
};

class SecondStartSharedTmp : public SecondStartTest,
                             public ::testing::WithParamInterface<SharedTmpCase> {
protected:
    void SetUp() override {
        SecondStartTest::SetUp();
        // A variable that was not set is kept as nullopt, apart from one set to an empty text, so
        // that TearDown can unset it again.
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
            saved_[name] = qEnvironmentVariableIsSet(name)
                               ? std::optional<QByteArray>(qgetenv(name))
                               : std::nullopt;
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", tmp_.path().toUtf8());
        // Like /tmp: anyone may make names, only their owner remove them.
        ::chmod(tmp_.path().toUtf8().constData(), 01777);
    }
    void TearDown() override {
        // Closed here, while TMPDIR still names this folder and the folder exists: `tmp_` belongs
        // to the derived class and is destroyed before the `server` of the base.
        server.Close();
        for (const auto& [name, value] : saved_)
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
    }
    std::string tmp() const { return tmp_.path().toStdString(); }

private:
    QTemporaryDir tmp_;
    std::map<std::string, std::optional<QByteArray>> saved_;
};

TEST_P(SecondStartSharedTmp, TheBridgeWorksInAFolderOfOurOwn) {
    const SharedTmpCase& c = GetParam();
    if (c.needsRoot && ::geteuid() != 0)
        GTEST_SKIP() << "only root can make names of another user";
    const std::string uid = std::to_string(::getuid());
    // The names must be in place before Listen chooses its folder.
    c.prepare(tmp(), uid);
    ASSERT_TRUE(server.Listen());
    EXPECT_EQ(handOff({{"uasw", "http://h/"}}), SecondStart::Handoff::Delivered);
    EXPECT_EQ(received, (Messages{{"uasw", "http://h/"}}));
    const std::string folder = SecondStart::Folder();
    struct stat st {};
    // lstat does not follow a link, so a link in place of the folder fails the S_ISDIR check
    // below.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << folder << " is a folder, not a link";
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 077, 0u) << folder;
    EXPECT_EQ(std::filesystem::path(SecondStart::SocketPath()).parent_path(), folder);
    if (c.avoided) {
        const std::string avoided = c.avoided(tmp(), uid);
        // Links are resolved before comparing: a folder name that leads to /elsewhere would differ
        // as text and still be the avoided folder.
        EXPECT_NE(std::filesystem::weakly_canonical(folder),
                  std::filesystem::weakly_canonical(avoided));
        EXPECT_TRUE(std::filesystem::is_empty(avoided)) << "nothing made in " << avoided;
    }
}

INSTANTIATE_TEST_SUITE_P(App, SecondStartSharedTmp, ::testing::ValuesIn(kSharedTmp),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecondStartTest, ASocketOfAnotherUserIsNeverTalkedTo) {
    if (::getuid() != 0)
        GTEST_SKIP() << "only root can give the socket to another user";
    ASSERT_TRUE(server.Listen());
    // The listener goes on running and only the file's owner changes. Root may connect whatever
    // the mode says, so NoRunningCopy can only come from a look at the owner.
    ASSERT_EQ(::chown(SecondStart::SocketPath().c_str(), 65534, 65534), 0);
    EXPECT_EQ(handOff({{"uasw", "http://h/"}}), SecondStart::Handoff::NoRunningCopy);
    EXPECT_TRUE(received.empty());
}

} // namespace
