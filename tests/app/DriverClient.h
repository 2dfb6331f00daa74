#pragma once
#include "support/Spin.h"

#include <QtCore/QProcessEnvironment>
#include <QtNetwork/QLocalSocket>

#include <string>
#include <vector>

namespace app_test {

// The test's end of the window driver that the program loads as a Qt plugin
// (tests/support/driver/ProgramDriver.cpp): one command out, one answer
// back, each a line of TAB-separated fields.
class DriverClient {
public:
    // What a copy of the program started with `env` needs to load the driver
    // and listen on `socketPath`.
    static void AddTo(QProcessEnvironment& env, const std::string& socketPath) {
        env.insert("QT_PLUGIN_PATH", QStringLiteral(BM_TEST_PLUGIN_DIR));
        env.insert("QT_QPA_GENERIC_PLUGINS", QString::fromStdString("bmdriver:" + socketPath));
    }

    bool Connect(const std::string& socketPath) {
        return bm::test::spinUntil(
            [&] {
                if (socket_.state() != QLocalSocket::ConnectedState)
                    socket_.connectToServer(QString::fromStdString(socketPath));
                return socket_.waitForConnected(200);
            },
            30000);
    }

    struct Answer {
        bool ok = false;
        std::string text;
    };
    // Generous: a wait of the driver's own ends within a minute.
    Answer operator()(const std::vector<std::string>& fields) {
        std::string line;
        for (const std::string& f : fields)
            line += (line.empty() ? "" : "\t") + f;
        socket_.write(QByteArray::fromStdString(line + "\n"));
        socket_.flush();
        if (!bm::test::spinUntil([&] { return socket_.canReadLine(); }, 90000))
            return {false, "no answer to " + line};
        const std::string got = socket_.readLine().chopped(1).toStdString();
        const std::size_t tab = got.find('\t');
        return {got.substr(0, tab) == "ok", tab == std::string::npos ? "" : got.substr(tab + 1)};
    }

private:
    QLocalSocket socket_;
};

// A download window as the driver works it.
struct DriverWindow {
    const char* name;
    // The verb that hands URLs to the window, and the window's title.
    const char* verb;
    const char* title;
    // URLs the window takes before its list: the single window's first URL
    // becomes its current item.
    int beforeList;
    // The button that unfolds the list where the window folds it away.
    const char* listToggle;

    // Unfolds the list, where it is folded away, as the user does.
    bool ShowList(DriverClient& driver) const {
        if (!listToggle || driver({"shown", title, "ListBox1"}).text == "1")
            return true;
        return driver({"press", title, listToggle}).ok &&
               driver({"shown", title, "ListBox1"}).text == "1";
    }
};

inline const DriverWindow kDriverWindows[] = {
    {"MultiDownloadWindow", "--uamw", "RevevUzovavuduz", 0, nullptr},
    {"SingleDownloadWindow", "--uasw", "Downloader", 1, "DisclosureTriangle1"},
};

} // namespace app_test
