#pragma once
#include "intake/QBLKSocket.h"
#include "intake/ui/QBLKwindow.h"

#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>

#include <functional>

namespace bm::test {

// A chat program of the test's own that takes the chat-link window's link
// and says nothing. While one lives, a chat-link window opened links to it,
// never to the chat program's ports of this machine, which any program or
// test may hold meanwhile: a peer there that answers or closes, or the last
// of the refused attempts where none listens, ends the link with a message
// the window shows, at a moment the machine's load decides. Windows that
// link to it are closed before it goes.
class QuietChatPeer {
public:
    QuietChatPeer() : previous_(QBLKwindow::PrepareSocket) {
        server_.listen(QHostAddress::LocalHost, 0);
        // The connections stay open, children of the server, until it goes.
        const int port = server_.serverPort();
        QBLKwindow::PrepareSocket = [port](QBLKSocket& s) {
            s.FirstPort = port;
            s.SecondPort = port;
        };
    }
    ~QuietChatPeer() { QBLKwindow::PrepareSocket = previous_; }
    QuietChatPeer(const QuietChatPeer&) = delete;
    QuietChatPeer& operator=(const QuietChatPeer&) = delete;

    bool ok() const { return server_.isListening(); }

private:
    QTcpServer server_;
    std::function<void(QBLKSocket&)> previous_;
};

} // namespace bm::test
