/*
 * Runs the client side of the link over a socket and a framer. Event_Connected checks the peer and
 * greets it; Event_DataAvailable feeds the framer and gives each finished frame to MP_MainTask,
 * which stores link values and raises events. Event_Error either calls MP_Start again or ends the
 * link through endLink. Handlers run synchronously and may destroy the client, so the Event_
 * methods and endLink hold a weak pointer to alive_ where they go on after raising an event.
 */
#include "intake/QBLKSocket.h"

#include "runtime/Text.h"
#include "runtime/Thread.h"

#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

const char kTab = '\t';

// Fields of a body: its TAB-separated parts, from 1; past the last, "".
std::string field(const std::string& body, int n) {
    // start moves past one tab per skipped field. For "7<TAB>3<TAB>Ann" and n = 2 it stops at 2,
    // and the tab at 3 ends the field, giving "3"; n = 4 runs out of tabs and gives "".
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t tab = body.find(kTab, start);
        if (tab == std::string::npos)
            return {};
        start = tab + 1;
    }
    const std::size_t end = body.find(kTab, start);
    return body.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The decimal number a text begins with; 0 when it begins with none.
std::int32_t number(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long v = 0;
    // Digits beyond the range are still read but no longer added, so v can't overflow long long.
    // "99999999999" stops growing at 9999999999 and is clamped to 2147483647; "-2147483648" comes
    // through exactly.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        if (v <= std::numeric_limits<std::int32_t>::max())
            v = v * 10 + (text[i] - '0');
    v = negative ? -v : v;
    if (v > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (v < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

} // namespace

QBLKSocket::QBLKSocket() {
    sock_.Connected = [this] {
        Event_Connected();
    };
    sock_.DataAvailable = [this] {
        Event_DataAvailable();
    };
    sock_.Error = [this] {
        Event_Error();
    };
}

// The weak pointers taken before an event expire because alive_, their only shared owner, is
// destroyed with the object.
QBLKSocket::~QBLKSocket() {
    *alive_ = false;
}

void QBLKSocket::MP_Start(const std::string& creatorCode, const std::string& appName,
                          const std::string& property, std::int32_t broadCast,
                          std::int32_t closeAction) {
    // An earlier connection and any half-received frame go first, so old bytes can't run into the
    // new link. The refusal count and port flags stay, since Event_Error retries through here.
    sock_.Close();
    framer_.Clear();
    sock_.Address = kAddress;
    p_CreatorCode = creatorCode;
    p_AppName = appName;
    p_Property = property;
    p_BroadCast = broadCast;
    p_CloseAction = closeAction;
    // Each flag is set when its port is first used. From the third attempt on neither branch runs
    // and sock_.Port keeps the second port, until MP_initialize clears the flags.
    if (!p_12800check) {
        sock_.Port = FirstPort;
        p_12800check = true;
    } else if (!p_12801check) {
        sock_.Port = SecondPort;
        p_12801check = true;
    }
    p_startcheck = true;
    sock_.Connect();
}

// decoding_ is left as it is: a handler may reset the client while the loop in Event_DataAvailable
// is still running, and that loop clears the flag when it ends. p_BroadCast, p_CloseAction and LF2
// also keep their values.
void QBLKSocket::MP_initialize() {
    sock_.Close();
    framer_.Clear();
    Connectioncheck = false;
    p_startcheck = false;
    p_12800check = false;
    p_12801check = false;
    p_ConnectCount = 0;
    p_CreatorCode.clear();
    p_AppName.clear();
    p_Property.clear();
    p_ServerID = -1;
    p_ClientID = -1;
    p_MemberName.clear();
    p_remoteIP.clear();
    p_MemberColor.clear();
    p_ServerName.clear();
    p_ClientMemberList.clear();
}

void QBLKSocket::Event_Connected() {
    // Any user of this machine may listen on the chat program's ports: a
    // program of another user would be handed our greeting and could feed
    // the link lines whose URLs we download. It is left at once, unread.
    const std::optional<unsigned> owner = sock_.PeerOwner();
    if (!owner || *owner != ::getuid()) {
        sock_.Close();
        framer_.Clear();
        const std::weak_ptr<bool> alive = alive_;
        StrangerRefused();
        if (!alive.expired())
            MP_initialize();
        return;
    }
    // Set before the greeting and before Connected, whose handler may send commands at once: send
    // ends each frame with LF2.
    LF2 = "\n\n";
    Connectioncheck = true;
    // The first two values are joined without a tab: "ABCD", "Pad", "x", 1 and 0 give
    // "MC11ABCDPad<TAB>x<TAB>1<TAB>0" and two LF.
    sock_.Write("MC11" + p_CreatorCode + p_AppName + kTab + p_Property + kTab +
                std::to_string(p_BroadCast) + kTab + std::to_string(p_CloseAction) + LF2);
    Connected("OK");
}

void QBLKSocket::Event_DataAvailable() {
    // Fed before the decoding_ test, so bytes arriving during a handler are kept and an overflow
    // ends the link even then.
    framer_.Feed(sock_.ReadAll());
    if (framer_.Overflowed()) {
        endLink(rt::TCPSocket::ErrorOther);
        return;
    }
    // A handler of an earlier frame is still running (it opened a dialog):
    // its loop below takes these bytes when the handler returns.
    if (decoding_)
        return;
    decoding_ = true;
    const std::weak_ptr<bool> alive = alive_;
    std::string frame;
    while (framer_.Next(frame)) {
        try {
            MP_MainTask(frame);
        } catch (const std::exception&) {
            if (alive.expired())
                return;
            Failure("QBLK DataAvailable error");
        }
        if (alive.expired())
            return;
        // The yield can bring in another Event_DataAvailable, which only feeds the framer because
        // decoding_ is still set. It can also see the client destroyed, hence the second test.
        rt::yieldToLoop();
        if (alive.expired())
            return;
    }
    decoding_ = false;
}

void QBLKSocket::Event_Error() {
    const int code = sock_.LastErrorCode();
    if (p_startcheck && code == rt::TCPSocket::ErrorRefused) {
        ++p_ConnectCount;
        // Refusals 1 to 8 start another attempt; the ninth raises LinkError, and then endLink
        // raises Error.
        if (p_ConnectCount < kMaxAttempts) {
            // Copies, because MP_Start takes references and overwrites these very members, and an
            // override may clear them first.
            const std::string creator = p_CreatorCode, app = p_AppName, property = p_Property;
            MP_Start(creator, app, property, p_BroadCast, p_CloseAction);
            return;
        }
        const std::weak_ptr<bool> alive = alive_;
        LinkError();
        if (alive.expired())
            return;
    }
    endLink(code);
}

void QBLKSocket::endLink(int code) {
    sock_.Close();
    const std::weak_ptr<bool> alive = alive_;
    // Raised before the reset, so a handler still sees the link values and ConnectCount. A link
    // started inside the handler is closed again by MP_initialize below.
    Error(code);
    if (!alive.expired())
        MP_initialize();
}

// Link values are stored before the events, so handlers read the new ones. MSDD, MSLI, MSLO, MSDR,
// MSSI and MSSO raise their own event before DataAvailable, the other known codes after it. A
// frame under four bytes or with an unknown code raises nothing.
void QBLKSocket::MP_MainTask(const std::string& frame) {
    if (frame.size() < 4)
        return;
    const std::string code = frame.substr(0, 4);
    const std::string body = frame.substr(4);
    auto is = [&code](const char* known) {
        return rt::EqualsCI(code, known);
    };
    auto generic = [&] {
        DataAvailable(code, body);
    };
    if (is("MSOK")) {
        p_ServerID = number(field(body, 1));
        p_ClientID = number(field(body, 2));
        generic();
        MSOK(p_ServerID, p_ClientID);
    } else if (is("MSDD")) {
        MSDD(body);
        generic();
    } else if (is("MSLI")) {
        MSLI(number(field(body, 1)), number(field(body, 2)), field(body, 3), field(body, 4),
             field(body, 5));
        generic();
    } else if (is("MSLO")) {
        MSLO(number(field(body, 1)), number(field(body, 2)), field(body, 3));
        generic();
    } else if (is("MSDA")) {
        generic();
        MSDA(body);
    } else if (is("MSMM")) {
        p_ClientMemberList = body;
        generic();
        MSMM(body);
    } else if (is("MSOC")) {
        generic();
        // The cast keeps bytes above 127 positive. Body "A12" gives 65 and "12".
        MSOC(body.empty() ? 0 : static_cast<unsigned char>(body[0]),
             body.empty() ? std::string() : body.substr(1));
    } else if (is("MSMN")) {
        p_MemberName = body;
        generic();
        MSMN(p_MemberName);
    } else if (is("MSMR")) {
        generic();
        MSMR(body);
    } else if (is("MSAR")) {
        generic();
        MSAR(body);
    } else if (is("MSDR")) {
        MSDR(body);
        generic();
    } else if (is("MSNR")) {
        p_ServerID = number(body);
        // Passes on the parsed number instead of the body: "12x" reaches DataAvailable as "12".
        DataAvailable(code, std::to_string(p_ServerID));
        MSNR(p_ServerID);
    } else if (is("MSSI")) {
        MSSI(body);
        generic();
    } else if (is("MSSO")) {
        MSSO(body);
        generic();
    } else if (is("MSSC")) {
        generic();
        MSSC(body);
    } else if (is("MSCC")) {
        generic();
        MSCC(body);
    } else if (is("MSLC")) {
        generic();
        MSLC(body);
    } else if (is("MSRA")) {
        p_remoteIP = body;
        generic();
        MSRA(p_remoteIP);
    } else if (is("MSCL")) {
        p_MemberColor = body;
        generic();
        MSCL(body);
    } else if (is("MSSN")) {
        p_ServerName = body;
        generic();
        MSSN(body);
    } else if (is("MSCN")) {
        p_ClientID = number(body);
        generic();
        MSCN(p_ClientID);
    } else if (is("MSBA")) {
        generic();
        MSBA(body);
    } else if (is("MSN0")) {
        DataAvailable(code, "バージョンエラー");
        MSN0();
    } else if (is("MSN1")) {
        DataAvailable(code, "プロトコルエラー");
        MSN1();
    }
}

// ------------------------------------------------------------ client commands

void QBLKSocket::send(const std::string& code, const std::string& body) {
    sock_.Write(code + body + LF2);
}

void QBLKSocket::MP_MCSR(const std::string& text) {
    send("MCSR", text);
}
void QBLKSocket::MP_MCSC(std::int32_t number) {
    send("MCSC", std::to_string(number));
}
void QBLKSocket::MP_MCCR(const std::string& text) {
    send("MCCR", text);
}
void QBLKSocket::MP_MCCC(std::int32_t number) {
    send("MCCC", std::to_string(number));
}
void QBLKSocket::MP_MCMN() {
    send("MCMN", {});
}
void QBLKSocket::MP_MCNR() {
    send("MCNR", {});
}
void QBLKSocket::MP_MCCN() {
    send("MCCN", {});
}
void QBLKSocket::MP_MCRA() {
    send("MCRA", {});
}
void QBLKSocket::MP_MCCM(const std::string& text) {
    send("MCCM", text);
}
void QBLKSocket::MP_MCMR() {
    send("MCMR", {});
}
void QBLKSocket::MP_MCMC(std::int32_t number) {
    send("MCMC", std::to_string(number));
}
void QBLKSocket::MP_MCDR(const std::string& text) {
    // MCDR, MCAR, MCDD and MCOC carry the creator code inside the body; the other commands don't.
    send("MCDR", p_CreatorCode + text);
}
void QBLKSocket::MP_MCAR(std::int32_t n, const std::string& first, const std::string& second) {
    send("MCAR", rt::Chr(n) + first + "\n" + p_CreatorCode + second);
}
void QBLKSocket::MP_MCDD(const std::string& text) {
    send("MCDD", p_CreatorCode + text);
}
void QBLKSocket::MP_MCSN() {
    send("MCSN", {});
}
void QBLKSocket::MP_MCPR(const std::string& text) {
    send("MCPR", text);
}
void QBLKSocket::MP_MCBC(std::int32_t number) {
    send("MCBC", std::to_string(number));
}
void QBLKSocket::MP_MCLC(std::int32_t number) {
    send("MCLC", std::to_string(number));
}
void QBLKSocket::MP_MCMM() {
    send("MCMM", {});
}
void QBLKSocket::MP_MCRN(const std::string& text) {
    send("MCRN", text);
}
void QBLKSocket::MP_MCRS(const std::string& text) {
    send("MCRS", text);
}
void QBLKSocket::MP_MCCL() {
    send("MCCL", {});
}
void QBLKSocket::MP_MCOC(std::int32_t n, std::int32_t mode, const std::string& text) {
    if (mode < 0 || mode > 4)
        return;
    // Modes 0 and 4 drop the text: given "x", mode 2 ends the body in "2x" and mode 4 in "4".
    const bool withText = mode >= 1 && mode <= 3;
    send("MCOC", p_CreatorCode + rt::Chr(n) + std::to_string(mode) + (withText ? text : ""));
}
void QBLKSocket::MP_MCBA(const std::string& text) {
    send("MCBA", text);
}
void QBLKSocket::MP_MCMS(const std::string& text) {
    send("MCMS", text);
}
