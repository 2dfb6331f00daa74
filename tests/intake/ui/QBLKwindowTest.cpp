// The chat-link window against a fake chat program on 127.0.0.1: chat lines
// become rows with their conversation and registrations, every list request
// is answered, and a link that cannot be made is reported once.
#include "intake/ui/QBLKwindow.h"

#include "app/IsolatedHome.h"
#include "base/myglobal.h"
#include "common/ui/SelListBox.h"
#include "common/ui/allEditfield.h"
#include "extract/FilterModule.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "single/ui/DownloadWindow.h"
#include "support/ForeignListener.h"
#include "support/PeerProcess.h"
#include "support/ScopedPref.h"
#include "support/Spin.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

class FakeQuillbeck {
public:
    FakeQuillbeck() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            peer_ = server_.nextPendingConnection();
            QObject::connect(peer_, &QTcpSocket::readyRead,
                             [this] { received += peer_->readAll().toStdString(); });
        });
    }
    int Port() const { return server_.serverPort(); }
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

const std::string kGreeting = "MC11BrkmBrackenmoore\tVer.2.0\t0\t0\n\n";

class ChatLinkWindow : public ::testing::Test {
protected:
    void open(int first, int second) {
        QBLKwindow::PrepareSocket = [first, second](QBLKSocket& s) {
            s.FirstPort = first;
            s.SecondPort = second;
        };
        window = &QBLKwindow::Instance();
    }
    void TearDown() override {
        QBLKwindow::PrepareSocket = nullptr;
        if (window && !window->IsClosed())
            window->Close();
        if (DownloadWindow* w = myglobal::g_ActiveDWindowS)
            w->Close();
    }

    bm::test::ScopedPref pref;
    rt::TestDialogs dialogs;
    QBLKwindow* window = nullptr;
};

TEST_F(ChatLinkWindow, ChatLinesBecomeRowsAndRegistrations) {
    FakeQuillbeck peer;
    pref->QBLKDLtoroku = 2;
    pref->QBLKFilterIndex = -1;
    open(peer.Port(), refusingPort());
    EXPECT_TRUE(myglobal::g_QBLKwindowCheck);
    ASSERT_TRUE(spinUntil([&] { return peer.received == kGreeting; }));
    EXPECT_TRUE(window->Connectioncheck());

    peer.Send("MSCCfirst line\n\nMSCCget http://127.0.0.1:9/a.zip,http://127.0.0.1:9/dir/\n\n"
              "MSLI1\t2\tx\ty\tz\n\nMSCCthird\n\n");
    ASSERT_TRUE(spinUntil([&] {
        return window->ListBox1().ListCount() == 2 && window->ListBox1().Cell(0, 3) == "1";
    }));
    rt::Listbox& list = window->ListBox1();
    EXPECT_EQ(list.Cell(0, 1), "http://127.0.0.1:9/a.zip");
    EXPECT_EQ(list.Cell(1, 1), "http://127.0.0.1:9/dir/");
    EXPECT_EQ(list.Cell(0, 2),
              "first line\rget http://127.0.0.1:9/a.zip,http://127.0.0.1:9/dir/\rthird\r");
    // The URL ending in "/" is listed, not registered.
    DownloadWindow* target = myglobal::g_ActiveDWindowS;
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->EditField1().Text(), "http://127.0.0.1:9/a.zip");
    EXPECT_EQ(target->ListBox1().ListCount(), 0);
    ASSERT_TRUE(spinUntil([&] { return peer.received == kGreeting + "MCCC1\n\n"; }));
    EXPECT_TRUE(dialogs.Questions().empty());
    rt::SaveScreenshot(*window, "intake_QBLKwindow");
}

TEST_F(ChatLinkWindow, NoChatProgramIsReportedOnceAfterNineAttempts) {
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    open(refusingPort(), refusingPort());
    ASSERT_TRUE(spinUntil([&] { return !dialogs.Questions().empty(); }));
    EXPECT_EQ(dialogs.Questions()[0].text, "Quillbeckとのリンクが切断されました");
    EXPECT_FALSE(window->Connectioncheck());
    EXPECT_EQ(window->QBLKSocket1().ConnectCount(), 0);
    EXPECT_EQ(window->QBLKSocket1().Port(), window->QBLKSocket1().SecondPort);
    EXPECT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_TRUE(dialogs.Errors().empty());
}

// A program of another user on the chat program's port: the window says so
// once, lists nothing and registers nothing, and the link is off again.
TEST_F(ChatLinkWindow, AListenerOfAnotherUserIsRefusedWithAMessage) {
    bm::test::ForeignListener stranger(0, "MSCCget http://127.0.0.1:9/a.zip\n\n");
    if (!stranger.ok())
        GTEST_SKIP() << stranger.whyNot();
    dialogs.AnswerMessage(rt::Dialogs::Answer::OK);
    pref->QBLKDLtoroku = 2;
    pref->QBLKFilterIndex = -1;
    open(stranger.port(), refusingPort());
    ASSERT_TRUE(spinUntil([&] {
        return !dialogs.Questions().empty() || window->ListBox1().ListCount() > 0 ||
               !stranger.received().empty();
    }));
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].text, QBLKwindow::kStrangerMessage);
    EXPECT_TRUE(spinUntil([&] { return stranger.closedByPeer(); }));
    EXPECT_EQ(stranger.received(), "");
    EXPECT_EQ(window->ListBox1().ListCount(), 0);
    EXPECT_EQ(myglobal::g_ActiveDWindowS, nullptr);
    EXPECT_FALSE(window->Connectioncheck());
}

// The filter popup lists the sets of "FilterPref" as the file holds them
// when the window opens, also sets saved since the filter engine last read
// it; the stored row is chosen when the file has it.
TEST_F(ChatLinkWindow, TheFilterPopupListsTheSetsOfTheFile) {
    static const struct {
        const char* name;
        int stored;
        int chosen;
    } cases[] = {
        {"StoredRowInTheFile", 2, 2}, {"StoredRowPastTheFile", 3, -1}, {"NoStoredRow", -1, -1}};
    app_test::IsolatedHome home;
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("FilterPref").Path(), std::ios::binary)
        << "zip\x02"
           "0\x02zip\x02\n\nimages\x02"
           "0\x02jpg\x02\nnew set\x02"
           "2\x02\n";
    const std::vector<std::string> engine = FilterModule::p_FilterSet;
    // The engine still holds what the file held before the last set was saved.
    FilterModule::p_FilterSet = {"zip\x02"
                                 "0\x02zip\x02"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pref->QBLKFilterIndex = c.stored;
        open(refusingPort(), refusingPort());
        EXPECT_EQ(window->p_FilterSet.size(), 3u);
        rt::PopupMenu& popup = window->PopupMenu1();
        ASSERT_EQ(popup.ListCount(), 3);
        EXPECT_EQ(popup.List(0), "zip");
        EXPECT_EQ(popup.List(1), "images");
        EXPECT_EQ(popup.List(2), "new set");
        EXPECT_EQ(popup.ListIndex(), c.chosen);
        EXPECT_EQ(pref->QBLKFilterIndex, c.stored) << "a row not applied stays stored";
        window->Close();
    }
    FilterModule::p_FilterSet = engine;
}

// The chosen set filters as its row reads: by the record of "FilterPref"
// that the popup lists, not by whatever the filter engine last loaded. A set
// changed since then filters by its new rule, and a set added since then is
// no unknown set that lets every URL through.
TEST_F(ChatLinkWindow, TheChosenSetFiltersAsThePopupListsIt) {
    static const struct {
        const char* name;
        int chosen;
        const char* listed;
    } cases[] = {
        {"ChangedSet", 0, "http://127.0.0.1:9/b.jpg"},
        {"AddedSet", 1, "http://127.0.0.1:9/c.png"},
    };
    app_test::IsolatedHome home;
    ASSERT_TRUE(home.SettingsFolder().CreateAsFolder());
    std::ofstream(home.SettingsFolder().Child("FilterPref").Path(), std::ios::binary)
        << "pictures\x02"
           "0\x02jpg\x02\npng only\x02"
           "0\x02png\x02\n";
    const std::vector<std::string> engine = FilterModule::p_FilterSet;
    // The engine holds the first set as it was before it was changed, and
    // not the second.
    FilterModule::p_FilterSet = {"pictures\x02"
                                 "0\x02zip\x02"};
    std::vector<std::string> said;
    FilterModule::Message = [&](const std::string& text) {
        said.push_back(text);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeQuillbeck peer;
        pref->QBLKDLtoroku = 0;
        pref->QBLKFilterIndex = c.chosen;
        open(peer.Port(), refusingPort());
        ASSERT_EQ(window->PopupMenu1().ListIndex(), c.chosen);
        ASSERT_TRUE(spinUntil([&] { return peer.received == kGreeting; }));
        // The list request after the line is answered once the line is done.
        peer.Send("MSCCget http://127.0.0.1:9/a.zip,http://127.0.0.1:9/b.jpg,"
                  "http://127.0.0.1:9/c.png\n\nMSLI1\t2\tx\ty\tz\n\n");
        ASSERT_TRUE(spinUntil([&] { return peer.received == kGreeting + "MCCC1\n\n"; }));
        rt::Listbox& list = window->ListBox1();
        ASSERT_EQ(list.ListCount(), 1);
        EXPECT_EQ(list.Cell(0, 1), c.listed);
        EXPECT_TRUE(said.empty()) << said.front();
        window->Close();
        window = nullptr;
    }
    FilterModule::Message = nullptr;
    FilterModule::p_FilterSet = engine;
}

} // namespace
