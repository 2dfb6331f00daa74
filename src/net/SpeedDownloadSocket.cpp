#include "net/SpeedDownloadSocket.h"

#include "common/PlatformServices.h"
#include "common/HeaderValue.h"
#include "common/URIed.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/NameSafety.h"
#include "net/RedirectResolver.h"
#include "net/RequestBuilder.h"
#include "net/RequestLine.h"
#include "net/URLListup.h"
#include "runtime/Text.h"

namespace {

// Milliseconds, when no time-out above 0 is set.
constexpr int kDefaultTimeOut = 10000;
// Redirects, refreshes and cookie restarts followed in one segment start
// before the next one is error 16.
constexpr int kRedirectLimit = 5;

// The URL without the user name and password before its host, as a file's
// comment shows it.
std::string withoutCredentials(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const std::size_t hostStart = scheme + 3;
    const std::size_t hostEnd = url.find('/', hostStart);
    const std::size_t at = url.find('@', hostStart);
    if (at == std::string::npos || (hostEnd != std::string::npos && at > hostEnd))
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

std::string cookieName(std::string_view entry) {
    return std::string(entry.substr(0, entry.find('=')));
}

// The download error of a proxy that refuses the tunnel.
} // namespace

SpeedDownloadSocket::SpeedDownloadSocket() {
    TimeOutTimer.SetPeriod(static_cast<int>(TimeOut));
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    TimeOutTimer.Action = [this] {
        if (TimeOutCheck) {
            TimeOutCheck = false;
            MP_Error(DownloadErrors::TimeOut, 0);
        }
    };
    rt::TCPSocket::Connected = [this] {
        Event_Connected();
    };
    rt::TCPSocket::DataAvailable = [this] {
        Event_DataAvailable();
    };
    rt::TCPSocket::Error = [this] {
        Event_Error();
    };
}

SpeedDownloadSocket::~SpeedDownloadSocket() {
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
    DownloadDirectoryThread.reset();
    DownloadStream.reset();
}

// --- Reset and errors -------------------------------------------------------

void SpeedDownloadSocket::MP_Initialize() {
    Close();
    stopTimer();
    DownloadItem = {};
    DownloadFolder = {};
    if (DownloadStream) {
        // What came is the segment's own: kept, so a restart resumes after it.
        writeOut(FileBuffer);
        DownloadStream->Close();
        DownloadStream.reset();
    }
    DownloadDirectoryThread.reset();
    ++directoryRun_;
    SetCookie.clear();
    SetSecure(false);
    VerifyHost.clear();

    DownloadCheck = ResumeCheck = ProxyCheck = FinalSegmentCheck = TrueDownloadCheck = false;
    CustomHeaderCheck = SSLcheck = ConnectionCheck = HTTP11Check = HTTP11ZeroResume = false;
    for (std::string* s : {&GETurl, &Host, &FileName, &Referer, &TrueHost, &Proxy, &TrueFileName,
                           &ScriptSelDLFolder, &OriginalURL, &UserAgent, &AuthorizationID,
                           &AuthorizationPass, &FileBuffer, &SaveFileName})
        s->clear();
    ResumeFileSize = TotalFileSize = SegmentSize = TotalSaveSize = 0;
    ProxyPort = DirectorySave = TruePort = AuthorizationCount = RedirectKinsi = 0;
    AuthorizationOption = CommentCheck = SameFileName = RedirectCount = 0;
    FileBufferSize = 65536;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";

    ++serial_;
    head_.Reset();
    status_ = 0;
    tunnel_.Reset();
    scope_.Reset();
    saveRoot_ = {};
    written_.Reset();
}

void SpeedDownloadSocket::MP_Error(int code, int status) {
    const std::string file = FileName;
    const std::string url = OriginalURL;
    MP_Initialize();
    DownloadError(code, file, url, DownloadErrors::StatusReason(status));
}

// --- Start ------------------------------------------------------------------

void SpeedDownloadSocket::MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                                           const std::string& proxy, int proxyPort,
                                           const std::string& referer,
                                           const std::string& fileName) {
    // Restarts pass the socket's own fields, which change here.
    const std::string given = url;
    Referer = std::string(referer);
    Proxy = std::string(proxy);
    FileName = std::string(fileName);
    OriginalURL = given;
    ProxyPort = proxyPort;
    const DownloadTarget::Split s = DownloadTarget::Parse(given, Proxy, ProxyPort, SSLcheck);
    if (s.error == DownloadErrors::ProxyHalfGiven) {
        MP_Error(DownloadErrors::ProxyHalfGiven, 0);
        return;
    }
    // Anything but http and https (an ftp:// redirect among them) would be
    // asked for over HTTP at port 80 of its host.
    if (!s.schemeKnown || s.error == DownloadErrors::BadURL) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    SSLcheck = s.secure;
    if (s.credentials) {
        AuthorizationID = s.id;
        AuthorizationPass = s.pass;
        AuthorizationOption = 1;
    }
    ProxyCheck = s.proxy;
    Host = s.host;
    TrueHost = s.trueHost;
    TruePort = s.truePort;
    if (!scope_.CredentialsStay(origin(), s.credentials)) {
        AuthorizationID.clear();
        AuthorizationPass.clear();
    }
    GETurl = s.target;
    if (NameSafety::CleanName(FileName).empty()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    if (!TrueDownloadCheck) {
        DownloadFolder = folder;
        if (!folder.IsValid() || !folder.Directory() || !folder.IsWriteable()) {
            MP_Error(DownloadErrors::FolderUnusable, 0);
            return;
        }
        saveRoot_ = folder;
    }
    connect();
}

void SpeedDownloadSocket::connect() {
    head_.Reset();
    status_ = 0;
    if (ProxyCheck) {
        Port = ProxyPort;
    } else if (TruePort > 0) {
        Port = TruePort;
    } else if (SSLcheck) {
        TruePort = 443;
        Port = 443;
    } else {
        Port = 80;
    }
    Address = Host;
    tunnel_.Reset();
    if (SSLcheck && ProxyCheck) {
        tunnel_.Prepare(*this, TrueHost, originPort());
    } else {
        SetConnectionType(SSLcheck ? rt::SSLSocket::ConnectionTLS : 0);
        VerifyHost.clear();
    }
    armTimer();
    Connect();
}

void SpeedDownloadSocket::MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url) {
    auto thread = std::make_unique<SpeedDirectoryCreateThread>();
    thread->f = folder;
    thread->inURL = url;
    thread->myDirectory = DirectorySave;
    thread->ScriptSelDLFolder = ScriptSelDLFolder;
    thread->myDownloadSocket = this;
    thread->myDownloadSocketAlive = alive_;
    thread->myRun = ++directoryRun_;
    DownloadDirectoryThread = std::move(thread);
    DownloadDirectoryThread->Run();
}

void SpeedDownloadSocket::MP_DirectoryReady(const rt::FolderItem& folder, unsigned run) {
    if (run != directoryRun_ || !DownloadDirectoryThread)
        return;
    DownloadFolder = folder;
    MP_DownloadStart2(folder);
}

void SpeedDownloadSocket::MP_DownloadStart2(const rt::FolderItem& folder) {
    if (!folder.IsValid()) {
        MP_Error(DownloadErrors::FolderUnusable, 0);
        return;
    }
    DownloadFolder = folder;
    if (!saveRoot_.IsValid())
        saveRoot_ = folder;
    const std::string base = SaveFileName.empty() ? TrueFileName : SaveFileName;
    rt::FolderItem segmentFolder =
        NameSafety::FileInFolder(saveRoot_, DownloadFolder, "~" + NameSafety::CleanName(base));
    if (segmentFolder.IsValid() && !segmentFolder.Exists())
        segmentFolder.CreateAsFolder();
    DownloadItem = segmentFolder.IsValid()
                       ? NameSafety::FileInFolder(saveRoot_, segmentFolder, FileName)
                       : rt::FolderItem();
    if (!DownloadItem.IsValid()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    const Watch w = watch();
    ResumeCheck = MP_FileCheck();
    if (gone(w))
        return;
    if (ResumeCheck && ResumeFileSize >= SegmentSize) {
        // The whole segment is on disk already: nothing to ask for.
        completeOnDisk();
        return;
    }
    connect();
}

bool SpeedDownloadSocket::MP_FileCheck() {
    ResumeFileSize = 0;
    if (!DownloadItem.IsValid() || !DownloadItem.Exists())
        return false;
    switch (SameFileName) {
    case 0:
        ResumeFileSize = static_cast<double>(DownloadItem.Length());
        return ResumeFileSize > 0;
    case 1:
        MP_Error(DownloadErrors::SameNameOrRange, 0);
        return false;
    default:
        return false;
    }
}

void SpeedDownloadSocket::completeOnDisk() {
    const Watch w = watch();
    I_DownloadStart(TotalFileSize, 0, FileName, DownloadFolder);
    if (gone(w))
        return;
    TotalFileSize = SegmentSize;
    I_FileSize(SegmentSize, SegmentSize);
    if (gone(w))
        return;
    DownloadComplete(SegmentSize);
    if (gone(w))
        return;
    MP_Initialize();
    Error();
}

void SpeedDownloadSocket::Event_Connected() {
    if (tunnel_.OnConnected(*this))
        return;
    ConnectionCheck = true;
    armTimer();
    const Watch w = watch();
    MP_GET(AuthorizationCount >= 1);
    if (gone(w))
        return;
    Connected();
}

// --- Request ----------------------------------------------------------------

void SpeedDownloadSocket::MP_GET(bool sendAuthorization) {
    const std::string target = URIed::MG_URLEncode(GETurl);
    RequestBuilder b;
    b.Target = target;
    b.Host = hostLine();
    b.UserAgent = UserAgent;
    b.CustomHeaderCheck = CustomHeaderCheck;
    b.CustomHeader = CustomHeader;
    b.CustomHeaderUse = CustomHeaderUse;
    b.Referer = Referer;
    b.Cookies = cookiesToSend();
    b.AuthorizationOption = AuthorizationOption;
    b.AfterChallenge = sendAuthorization;
    b.AuthorizationID = AuthorizationID;
    b.AuthorizationPass = AuthorizationPass;
    const std::string range = RequestLine::SegmentRange(ResumeCheck, ID, FinalSegmentCheck,
                                                        StartFileSize, SegmentSize, ResumeFileSize);
    Write(RequestLine::Replace(b.Build(), RequestLine::Segment(target, range)));
}

int SpeedDownloadSocket::originPort() const {
    if (TruePort > 0)
        return TruePort;
    return SSLcheck ? 443 : 80;
}

std::string SpeedDownloadSocket::origin() const {
    return OriginScope::Origin(SSLcheck, TrueHost, originPort());
}

std::string SpeedDownloadSocket::hostLine() const {
    if (TruePort > 0 && TruePort != (SSLcheck ? 443 : 80))
        return TrueHost + ":" + std::to_string(TruePort);
    return TrueHost;
}

std::vector<std::string> SpeedDownloadSocket::cookiesToSend() const {
    std::vector<std::string> out;
    const std::string here = origin();
    for (const std::string& entry : SetCookie)
        if (scope_.CookieGoes(cookieName(entry), here, OriginalURL))
            out.push_back(entry);
    return out;
}

// --- Response ---------------------------------------------------------------

void SpeedDownloadSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    armTimer();
    if (tunnel_.AwaitingAnswer()) {
        tunnelAnswer(data);
        return;
    }
    if (DownloadCheck) {
        MP_FileSave(std::move(data));
        return;
    }
    switch (head_.Feed(data)) {
    case ResponseHead::State::NeedMore:
        return;
    case ResponseHead::State::NotHTTP:
    case ResponseHead::State::TooLong:
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    case ResponseHead::State::Complete:
        dispatch();
        return;
    }
}

void SpeedDownloadSocket::dispatch() {
    const std::string block = head_.Head() + head_.Body();
    status_ = head_.Status();
    switch (status_) {
    case 200:
        MP_Header200(block);
        return;
    case 206:
        MP_Header206(block);
        return;
    case 401:
        MP_Header401(block);
        return;
    default:
        if (status_ >= 300 && status_ <= 309)
            MP_Header30X(block);
        else
            MP_Error(DownloadErrors::ForStatus(status_), status_);
    }
}

void SpeedDownloadSocket::tunnelAnswer(const std::string& data) {
    switch (tunnel_.OnData(*this, data)) {
    case ProxyTunnel::Answer::NeedMore:
    case ProxyTunnel::Answer::Open:
        return;
    case ProxyTunnel::Answer::NotHTTP:
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    case ProxyTunnel::Answer::Refused:
        MP_Error(DownloadErrors::ForProxyRefusal(tunnel_.Status()), tunnel_.Status());
        return;
    }
}

bool SpeedDownloadSocket::htmlAnswer() const {
    return rt::StartsWithCI(HeaderFields::ContentType(head_.Head()), "text/html");
}

void SpeedDownloadSocket::MP_Header200(const std::string& block) {
    armTimer();
    // A page that sends the browser on to the file: only the first answer
    // for the segment, and only an HTML one, is read for it; bytes of the
    // file itself never are.
    if (!TrueDownloadCheck && htmlAnswer() &&
        HeaderFields::Fold(block, "<META ").find("<meta ") != std::string::npos &&
        HeaderFields::Fold(block, "Refresh").find("refresh") != std::string::npos) {
        const std::string target = MP_URLListupMeta(block);
        if (!rt::EqualsCI(target, OriginalURL)) {
            restartAt(target, OriginalURL);
            return;
        }
    }
    if (takeFirstCookie())
        return;
    // The server ignored the range and sends the file from its first byte:
    // only segment 0 starts there.
    if (ID != 0) {
        MP_Error(DownloadErrors::BadStatus, 200);
        return;
    }
    const HeaderFields::Number length = HeaderFields::ContentLength(head_.Head());
    if (!length.found) {
        if (!TrueDownloadCheck) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        TotalFileSize = -1;
        ResumeCheck = false;
        startBody(false, -1, 0, false);
        return;
    }
    TotalFileSize = length.value;
    if (!TrueDownloadCheck) {
        goOn();
        return;
    }
    ResumeCheck = false;
    startBody(false, TotalFileSize, 0, true);
}

void SpeedDownloadSocket::MP_Header206(const std::string& block) {
    if (!TrueDownloadCheck && htmlAnswer() &&
        HeaderFields::Fold(block, "<META ").find("<meta ") != std::string::npos) {
        restartAt(MP_URLListup(block), OriginalURL);
        return;
    }
    if (takeFirstCookie())
        return;
    const std::string& head = head_.Head();
    const HeaderFields::Number length = HeaderFields::ContentLength(head);
    if (!length.found) {
        MP_Error(DownloadErrors::NoPartialLength, 0);
        return;
    }
    // A part from elsewhere than asked would land at the wrong place.
    const HeaderFields::Range range = HeaderFields::ContentRange(head);
    if (range.found && range.first != requestedStart()) {
        MP_Error(DownloadErrors::BadStatus, 206);
        return;
    }
    TotalFileSize = length.value;
    if (!TrueDownloadCheck) {
        goOn();
        return;
    }
    startBody(ResumeCheck, TotalFileSize, ResumeCheck ? ResumeFileSize : 0, true);
}

double SpeedDownloadSocket::requestedStart() const {
    return (ID == 0 ? 0 : StartFileSize) + (ResumeCheck ? ResumeFileSize : 0);
}

bool SpeedDownloadSocket::takeFirstCookie() {
    if (!SetCookie.empty())
        return false;
    const std::vector<std::string> values = HeaderFields::SetCookieValues(head_.Head());
    if (values.empty())
        return false;
    const std::string pair = myglobal::StripHeaderBreaks(rt::NthFieldB(values.front(), "; ", 1));
    SetCookie.push_back(pair);
    scope_.NoteSetBy(cookieName(pair), OriginalURL, values.front());
    restartAt(OriginalURL, OriginalURL);
    return true;
}

void SpeedDownloadSocket::restartAt(const std::string& url, const std::string& referer) {
    if (RedirectCount > kRedirectLimit) {
        MP_Error(DownloadErrors::TooManyRedirects, 0);
        return;
    }
    ++RedirectCount;
    Close();
    MP_DownloadStart(url, DownloadFolder, Proxy, ProxyPort, referer, FileName);
}

void SpeedDownloadSocket::goOn() {
    TrueDownloadCheck = true;
    Close();
    if (DirectorySave < 1)
        MP_DownloadStart2(DownloadFolder);
    else
        MP_DirectoryCreate(DownloadFolder, OriginalURL);
}

void SpeedDownloadSocket::MP_Header30X(const std::string&) {
    if (RedirectKinsi > 0) {
        MP_Error(DownloadErrors::RedirectRefused, 0);
        return;
    }
    if (RedirectCount > kRedirectLimit) {
        MP_Error(DownloadErrors::TooManyRedirects, 0);
        return;
    }
    const HeaderFields::Text location = HeaderFields::Location(head_.Head());
    if (!location.found || location.value.empty()) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    const std::string target =
        RedirectResolver::Resolve(location.value, MP_URLListup2(OriginalURL), SSLcheck);
    ++RedirectCount;
    Close();
    MP_DownloadStart(target, DownloadFolder, Proxy, ProxyPort, "", FileName);
}

void SpeedDownloadSocket::MP_Header401(const std::string&) {
    ++AuthorizationCount;
    if (AuthorizationPass.empty() || AuthorizationCount > 1) {
        MP_Error(DownloadErrors::AuthorizationFailed, 0);
        return;
    }
    Close();
    MP_DownloadStart(OriginalURL, DownloadFolder, Proxy, ProxyPort, Referer, FileName);
}

// --- The segment file -------------------------------------------------------

void SpeedDownloadSocket::startBody(bool append, double total, double resumedFrom, bool comment) {
    if (!DownloadItem.IsValid()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    DownloadStream = append ? DownloadItem.OpenAsBinaryFile(true) : DownloadItem.CreateBinaryFile();
    written_.Forget();
    if (!DownloadStream || !DownloadStream->SetPosition(DownloadStream->Length())) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    DownloadCheck = true;
    const Watch w = watch();
    I_DownloadStart(total, resumedFrom, FileName, DownloadFolder);
    if (gone(w))
        return;
    MP_FileSave(head_.TakeBody());
    if (gone(w))
        return;
    if (comment && CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, withoutCredentials(OriginalURL));
}

void SpeedDownloadSocket::MP_FileSave(std::string data) {
    if (!DownloadStream) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    // Bytes past the segment's end belong to the next segment (a server that
    // sends more than asked, or the whole file): never written here.
    const double held = streamLength() + static_cast<double>(FileBuffer.size());
    const double room = std::max(0.0, SegmentSize - held);
    if (static_cast<double>(data.size()) > room)
        data.resize(static_cast<std::size_t>(room));
    FileBuffer += data;
    TotalSaveSize = held + static_cast<double>(data.size());
    const Watch w = watch();
    I_FileSize(TotalFileSize, TotalSaveSize);
    if (gone(w))
        return;
    if (static_cast<double>(FileBuffer.size()) >= FileBufferSize) {
        if (!writeOut(FileBuffer)) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        FileBuffer.clear();
    }
    if (TotalSaveSize >= SegmentSize)
        complete();
}

bool SpeedDownloadSocket::MP_LastFileSave() {
    return writeOut(FileBuffer);
}

void SpeedDownloadSocket::complete() {
    stopTimer();
    // The file is whole on disk before the owner hears of it: the owner may
    // join the segments at once.
    if (!MP_LastFileSave() || !DownloadStream->Close()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    FileBuffer.clear();
    DownloadStream.reset();
    const Watch w = watch();
    DownloadComplete(TotalSaveSize);
    if (gone(w))
        return;
    if (CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, withoutCredentials(OriginalURL));
    MP_Initialize();
    Error();
}

bool SpeedDownloadSocket::writeOut(const std::string& bytes) {
    return written_.Write(DownloadStream.get(), bytes);
}

double SpeedDownloadSocket::streamLength() {
    return written_.Of(DownloadStream.get());
}

void SpeedDownloadSocket::Event_Error() {
    const int code = LastErrorCode();
    stopTimer();
    if (DownloadCheck && DownloadStream) {
        // The bytes held back go to disk, so a restart resumes after them.
        if (!writeOut(FileBuffer)) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        FileBuffer.clear();
        DownloadStream->Flush();
        if (streamLength() >= SegmentSize) {
            TotalSaveSize = streamLength();
            complete();
            return;
        }
    }
    if (code == rt::TCPSocket::ErrorLost)
        Error();
    else
        MP_Error(DownloadErrors::SocketError, 0);
}

// --- Timer and list-up ------------------------------------------------------

void SpeedDownloadSocket::armTimer() {
    // A time-out of 0 would end every connection at once.
    TimeOutTimer.SetPeriod(TimeOut > 0 ? static_cast<int>(TimeOut) : kDefaultTimeOut);
    TimeOutCheck = true;
    TimeOutTimer.SetMode(rt::Timer::ModeSingle);
}

void SpeedDownloadSocket::stopTimer() {
    TimeOutCheck = false;
    TimeOutTimer.SetMode(rt::Timer::ModeOff);
}

std::string SpeedDownloadSocket::MP_URLListup(const std::string& text) {
    return URLListup::First(text);
}

std::string SpeedDownloadSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, true);
}

std::string SpeedDownloadSocket::MP_URLListupMeta(const std::string& text) {
    return URLListup::MetaTarget(text);
}
