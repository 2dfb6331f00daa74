#pragma once
#include "runtime/Event.h"

#include <QtCore/QObject>
#include <memory>
#include <optional>
#include <string>

class QTcpSocket;

namespace rt {

class TlsSession;

// The class library's TCP socket, over QTcpSocket.
//
// Every event is raised from the event loop, never inside a Qt signal and never
// inside a call on the socket, with one exception: Poll, which may raise
// Connected, DataAvailable and SendComplete before it returns. Error is always
// delivered later from the loop, so a handler may call Disconnect or Close and
// still find the object as it left it. A handler may destroy the socket.
//
// Error codes (LastErrorCode), as the class library numbered them:
//   100 any other failure (a TLS handshake or certificate check among them;
//       LastErrorText holds the reason for the log)
//   101 connection refused          102 connection lost or closed by the peer,
//   103 host name not resolved          and after Disconnect
//   105 address in use              106 invalid state (Write without a connection)
//   107 invalid port
// A connection ends with exactly one Error. When the peer closes, the bytes it
// sent before closing are all announced by DataAvailable first, and stay
// readable after the Error until the next Connect. There is no time limit on
// connecting or reading: time-outs belong to the callers' timers.
//
// Received bytes the owner has not read are held up to kMaxUnread here and as
// much again in the Qt socket; beyond that the socket stops reading, so the
// system's receive window fills and TCP holds the peer back. Reading (ReadAll,
// Read) makes room, and DataAvailable follows for what waited. After the peer
// has closed, everything it sent is taken in (at most twice kMaxUnread).
class TCPSocket {
public:
    enum {
        ErrorOther = 100,
        ErrorRefused = 101,
        ErrorLost = 102,
        ErrorNameNotResolved = 103,
        ErrorAddressInUse = 105,
        ErrorInvalidState = 106,
        ErrorInvalidPort = 107,
    };

    static constexpr std::size_t kMaxUnread = 1024 * 1024;

    TCPSocket();
    virtual ~TCPSocket(); // closes silently
    TCPSocket(const TCPSocket&) = delete;
    TCPSocket& operator=(const TCPSocket&) = delete;

    // Host name or address literal, and port (1–65535), used by Connect.
    std::string Address;
    int Port = 0;

    // Starts connecting and returns at once; Connected or Error follows from
    // the loop. A connection that is still open is closed silently first.
    void Connect();
    // Queues bytes; SendComplete(false) follows once everything queued so far
    // has been handed to the system. Bytes written while connecting go out
    // once connected. Without a connection the bytes are dropped and
    // LastErrorCode becomes 106, with no event.
    void Write(const std::string& bytes);
    // Closes at once, dropping unsent bytes. No event of this connection is
    // raised afterwards, even one that was already on its way.
    void Close();
    // Closes like Close, then raises Error with code 102 from the loop.
    void Disconnect();
    // Reads what the system has received and sends what is queued, without
    // waiting and without the event loop, for callers that work synchronously.
    // Connected (after a TLS handshake), DataAvailable and SendComplete may be
    // raised before it returns (DataAvailable never inside a DataAvailable
    // handler: the bytes are then simply readable). Error is left to the loop.
    // Looking up the host and connecting need the loop: until the TCP
    // connection stands, Poll does nothing.
    void Poll();

    // While reading is paused, received bytes are left to the system (beyond a
    // bounded read buffer of the Qt socket), so TCP flow control holds the
    // peer, and no DataAvailable is raised. A close by the peer is still
    // reported by Error, with the bytes that came before it readable. Resuming
    // announces the bytes that wait with DataAvailable from the loop. Every
    // Connect starts unpaused.
    void SetReadPaused(bool paused);
    bool ReadPaused() const { return readPaused_; }

    // Gives the connection away: the descriptor of a TCP connection that
    // stands with everything written sent, for a reader of the caller's own,
    // and in `received` the bytes that came and were not read yet. Over TLS,
    // `session` takes the connection's TLS session, through which the reader
    // reads on (TlsSession::UseDescriptor); it stays empty over a plain
    // connection. The socket is then idle, as after Close, and raises no
    // event of this connection; how the stream ends (PeerEndedInOrder) is
    // the reader's to tell. -1 (and nothing changed) when the connection is
    // not such a one: not connected, still sending, in its TLS handshake,
    // or ending.
    int HandOver(std::string& received, std::unique_ptr<TlsSession>& session);

    // All bytes received and not yet read (raw bytes), removed from the buffer.
    std::string ReadAll();
    // At most n bytes from the front of the buffer, removed from it.
    std::string Read(std::size_t n);
    // All bytes received and not yet read, left in the buffer.
    std::string Lookahead() const;
    std::size_t BytesAvailable() const;

    bool IsConnected() const;
    // The peer's address as text while connected; empty otherwise.
    std::string RemoteAddress() const;
    // While connected to a socket of this machine: the user that owns it
    // (a listener's user for a connection it accepted). nullopt when not
    // connected or when the system does not say.
    std::optional<unsigned> PeerOwner() const;
    int LastErrorCode() const { return lastErrorCode_; }
    // After an Error with code 102: whether the peer reset the connection
    // (RST) rather than closing it in order (FIN). Only an orderly close
    // ends a body that runs until the close; a reset cuts it. Cleared by
    // Connect.
    bool PeerReset() const { return peerReset_; }
    // After an Error with code 102: whether the peer ended the stream in
    // order, so that a body running until the close is whole: a close
    // rather than a reset, and over TLS the peer's close_notify before it
    // (a TCP end without it may be anyone's cut). Cleared by Connect.
    virtual bool PeerEndedInOrder() const { return !peerReset_; }
    const std::string& LastErrorText() const { return lastErrorText_; }

    Event<void()> Connected;
    Event<void()> DataAvailable;
    // userAborted is always false here: nothing can cancel a send part way.
    Event<void(bool userAborted)> SendComplete;
    Event<void()> Error;

protected:
    // The Qt socket for a new connection.
    virtual QTcpSocket* newSocket();
    // Starts the connection of a socket made by newSocket.
    virtual void open(QTcpSocket* socket);
    // The TCP connection is up; a plain socket is ready now.
    virtual void tcpConnected();
    // Whether everything written has been handed to the system.
    virtual bool allSent() const;
    // The stream's bytes, as the owner reads them: the Qt socket's own, or
    // what a TLS session makes of them. How many wait (over TLS at most
    // this many; never 0 while one waits), reading at most `room` of them
    // into `out` (how many were read), and sending bytes to the peer.
    virtual std::size_t streamWaiting() const;
    virtual std::size_t readStream(char* out, std::size_t room);
    virtual void writeStream(const char* data, std::size_t size);
    // The Qt socket has received bytes, before they are taken in.
    virtual void rawArrived() {}
    // For HandOver: gives away the connection's TLS session, if it has
    // one; false when the connection cannot be given away now.
    virtual bool giveSession(std::unique_ptr<TlsSession>& session);
    // The connection is gone (closed, lost, given away, or replaced by a
    // new one): what a subclass keeps for it goes with it, so that a socket
    // kept for a later connection holds nothing of the last one meanwhile.
    virtual void connectionGone() {}

    QTcpSocket* socket() const { return sock_; }
    // Receiver of the Qt socket's signals; they are cut when it is replaced.
    QObject* context() { return &notifier_; }
    // Called when the Qt socket reports bytes written.
    void checkSent();
    // Raises Connected from the loop and counts the connection as usable.
    void markConnected();
    // Counts the connection as not usable until markConnected (a TLS handshake
    // on an open connection).
    void markNotReady() { ready_ = false; }
    // The reason given with the next failure, when Qt's own text says less.
    void setFailureText(const std::string& text) { failureText_ = text; }
    // Notes a failure of the connection; Error follows from the loop.
    void fail(int code, const std::string& text);

private:
    void attach(QTcpSocket* s);
    void teardown();
    // Takes what the Qt socket holds into buf_ unless reading is paused: up
    // to kMaxUnread, or everything.
    void pull(bool everything = false);
    // Takes everything, paused or not (a paused connection that ended).
    void pullAll();
    void takeIn(bool everything);
    // After a read: lets the bytes that wait in the Qt socket in.
    void madeRoom();
    void scheduleNotify();
    void deliver(bool fromPoll);
    void socketError(int qtError);

    // Whether the connection, which the peer has ended, was reset rather
    // than closed: Qt reports both as RemoteHostClosedError.
    bool resetByPeer() const;

    QTcpSocket* sock_ = nullptr;
    // A second descriptor of the connection, taken once it stands: Qt closes
    // its own as soon as a read finds the end, and only a socket still open
    // tells a reset (the connection closed) from the peer's close (the
    // connection waiting for ours). Closed with the connection.
    int kept_ = -1;
    bool peerReset_ = false;
    // Queued notifications are posted to this object; its destruction drops
    // those still pending.
    QObject notifier_;
    // Lives as long as the socket object; a handler that destroys the object
    // is noticed through a weak reference to it.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    // Identifies the current connection; a notification posted for an earlier
    // one, or before Close, finds a different number and does nothing.
    unsigned gen_ = 0;
    std::string buf_;
    std::string lastErrorText_;
    std::string failureText_;
    std::string endText_;
    int lastErrorCode_ = 0;
    int endCode_ = 0;
    bool ending_ = false;
    bool ready_ = false;
    bool notifyPending_ = false;
    bool connectedPending_ = false;
    bool sendCompletePending_ = false;
    bool sending_ = false;
    bool newBytes_ = false;
    bool inDataAvailable_ = false;
    bool readPaused_ = false;
    // The Qt socket's read buffer bound before a pause set one.
    long long boundBeforePause_ = -1;
};

} // namespace rt
