#pragma once
#include "intake/ChatLinkFramer.h"
#include "runtime/Event.h"
#include "runtime/SSLSocket.h"

#include <cstdint>
#include <memory>
#include <string>

// The client of the chat link (QBLK): one TCP connection to the chat program
// Quillbeck on this machine, 127.0.0.1 and nowhere else, tried on its first
// port and then on its second. Frames are a four-letter code, a body and two
// LF bytes; the client greets the server on connecting, decodes every server
// frame it knows into its link values and events, and sends the client
// commands.
//
// The listener must belong to this user: a connection to another user's
// program is closed at once, before the greeting and before anything it sent
// is read, and StrangerRefused is raised instead of Connected; the client is
// then reset (MP_initialize) and tries no other port.
//
// A link start (MP_Start) retries a refused connection (error 101) until nine
// attempts have failed since the last reset: the first on the first port, the
// rest on the second. Any other error, and the ninth refusal, raise Error and
// reset the client (MP_initialize).
//
// Frames are decoded one at a time, each exactly once, in the order they
// came, however the peer's bytes were cut into chunks; bytes that arrive
// while a frame is being handled (a handler may run a modal dialog) are kept
// and decoded after it. Events go to the owner's handlers synchronously, and
// a handler may reset or destroy the client.
class QBLKSocket {
public:
    // The ports of the chat program. Tests give free ports of their own.
    static constexpr int kFirstPort = 12800;
    static constexpr int kSecondPort = 12801;
    static constexpr const char* kAddress = "127.0.0.1";
    // Attempts refused in a row, since the last reset, before the link gives up.
    static constexpr int kMaxAttempts = 9;

    QBLKSocket();
    virtual ~QBLKSocket();
    QBLKSocket(const QBLKSocket&) = delete;
    QBLKSocket& operator=(const QBLKSocket&) = delete;

    int FirstPort = kFirstPort;
    int SecondPort = kSecondPort;

    // --- Link values (public ones are read by others).
    std::string LF2;
    bool Connectioncheck = false;
    std::string p_CreatorCode;
    std::string p_AppName;
    std::int32_t p_ClientID = 0;
    std::int32_t p_ServerID = 0;
    std::string p_MemberName;
    std::string p_remoteIP;
    std::int32_t p_BroadCast = 0;
    std::int32_t p_CloseAction = 0;
    std::string p_MemberColor;
    std::string p_ServerName;
    std::string p_ClientMemberList;
    // Refusals since the last reset.
    int ConnectCount() const { return p_ConnectCount; }
    // The port of the current (or last) attempt.
    int Port() const { return sock_.Port; }
    rt::SSLSocket& Socket() { return sock_; }

    // --- Operations.
    virtual void MP_initialize();
    virtual void MP_Start(const std::string& creatorCode, const std::string& appName,
                          const std::string& property, std::int32_t broadCast,
                          std::int32_t closeAction);
    // Decodes one frame (its terminator already cut off).
    virtual void MP_MainTask(const std::string& frame);

    // --- Client commands: each writes one frame.
    void MP_MCSR(const std::string& text);
    void MP_MCSC(std::int32_t number);
    void MP_MCCR(const std::string& text);
    void MP_MCCC(std::int32_t number);
    void MP_MCMN();
    void MP_MCNR();
    void MP_MCCN();
    void MP_MCRA();
    void MP_MCCM(const std::string& text);
    void MP_MCMR();
    void MP_MCMC(std::int32_t number);
    void MP_MCDR(const std::string& text);
    void MP_MCAR(std::int32_t n, const std::string& first, const std::string& second);
    void MP_MCDD(const std::string& text);
    void MP_MCSN();
    void MP_MCPR(const std::string& text);
    void MP_MCBC(std::int32_t number);
    void MP_MCLC(std::int32_t number);
    void MP_MCMM();
    void MP_MCRN(const std::string& text);
    void MP_MCRS(const std::string& text);
    void MP_MCCL();
    void MP_MCOC(std::int32_t n, std::int32_t mode, const std::string& text);
    void MP_MCBA(const std::string& text);
    void MP_MCMS(const std::string& text);

    // --- Events to the owner.
    using S = const std::string&;
    rt::Event<void(S text)> Connected;
    rt::Event<void(S code, S body)> DataAvailable;
    rt::Event<void(std::int32_t code)> Error;
    rt::Event<void(std::int32_t serverID, std::int32_t clientID)> MSOK;
    rt::Event<void()> MSN0;
    rt::Event<void()> MSN1;
    rt::Event<void(S body)> MSMR;
    rt::Event<void(std::int32_t serverID)> MSNR;
    rt::Event<void(std::int32_t clientID)> MSCN;
    rt::Event<void(S address)> MSRA;
    rt::Event<void(S body)> MSSC;
    rt::Event<void(S line)> MSCC;
    rt::Event<void(S name)> MSMN;
    rt::Event<void(S body)> MSDR;
    rt::Event<void(S body)> MSAR;
    rt::Event<void()> LinkError;
    rt::Event<void(S body)> MSDD;
    rt::Event<void(S body)> MSMM;
    rt::Event<void(S body)> MSCL;
    rt::Event<void(S body)> MSSN;
    rt::Event<void(S body)> MSLC;
    rt::Event<void(S body)> MSSI;
    rt::Event<void(S body)> MSSO;
    rt::Event<void(std::int32_t, std::int32_t, S, S, S)> MSLI;
    rt::Event<void(std::int32_t, std::int32_t, S)> MSLO;
    rt::Event<void(S body)> MSDA;
    rt::Event<void(std::int32_t first, S rest)> MSOC;
    rt::Event<void(S body)> MSBA;
    // A handler failed while a frame was decoded ("QBLK DataAvailable
    // error"); the client never shows a message itself.
    rt::Event<void(S text)> Failure;
    // The port was answered by a program of another user (or one whose user
    // could not be learnt); the link is off.
    rt::Event<void()> StrangerRefused;

protected:
    virtual void Event_Connected();
    virtual void Event_DataAvailable();
    virtual void Event_Error();

private:
    void send(const std::string& code, const std::string& body);
    // A peer that overflows the frame buffer: the link ends as on an error.
    void endLink(int code);

    rt::SSLSocket sock_;
    intake::ChatLinkFramer framer_;
    std::string p_Property;
    bool p_startcheck = false;
    bool p_12800check = false;
    bool p_12801check = false;
    int p_ConnectCount = 0;
    bool decoding_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
