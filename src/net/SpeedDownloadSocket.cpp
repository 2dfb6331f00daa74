#include "net/SpeedDownloadSocket.h"

#include "common/HeaderValue.h"
#include "common/LogModule.h"
#include "common/PlatformServices.h"
#include "common/URIed.h"
#include "net/BegunVersion.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/HeaderFields.h"
#include "net/JoinedSegments.h"
#include "net/MetaRefresh.h"
#include "net/NameSafety.h"
#include "net/RedirectResolver.h"
#include "net/RequestBuilder.h"
#include "net/RequestLine.h"
#include "net/SaveVolume.h"
#include "net/SplitFolders.h"
#include "net/URLListup.h"
#include "runtime/Text.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QTcpSocket>

#include <system_error>
#include <unistd.h>

namespace {

// As the single-stream socket reads: bounded reads stay in reused heap
// memory, where unbounded ones land in freshly faulted pages.
constexpr qint64 kReadBufferBytes = 128 * 1024;

} // namespace

SpeedDownloadSocket::SpeedDownloadSocket() {
    HttpExchange::OnTimeOut(TimeOutTimer, TimeOutCheck,
                            [this] { MP_Error(DownloadErrors::TimeOut, 0); });
    exchange_.Route([this] { Event_Connected(); }, [this] { Event_DataAvailable(); },
                    [this] { Event_Error(); });
    // A lost connection is reported as the socket would report it: the
    // owner resumes the segment.
    body_pump_.Bind(
        body_, written_,
        PumpedSaved::For(
            *this, [this] { complete(); }, [this](int code, bool) { connectionEnded(code); }));
}

SpeedDownloadSocket::~SpeedDownloadSocket() {
    body_pump_.Reset();
    DownloadDirectoryThread.reset();
    DownloadStream.reset();
}

// --- Reset and errors -------------------------------------------------------

void SpeedDownloadSocket::MP_Initialize() {
    Close();
    // The file holds what the pump counted; nothing is written after this.
    body_pump_.Reset();
    stopTimer();
    DownloadItem = {};
    DownloadFolder = {};
    if (DownloadStream) {
        // What came is the segment's own: kept, so a restart resumes after it.
        writeBuffer();
        DownloadStream->Close();
        DownloadStream.reset();
    }
    DownloadDirectoryThread.reset();
    ++directoryRun_;
    SetCookie.clear();
    SetReadPaused(false);
    SetSecure(false);
    VerifyHost.clear();

    DownloadCheck = ResumeCheck = ProxyCheck = FinalSegmentCheck = TrueDownloadCheck = false;
    CustomHeaderCheck = SSLcheck = ConnectionCheck = HTTP11Check = HTTP11ZeroResume = false;
    for (std::string* s : {&GETurl, &Host, &FileName, &Referer, &TrueHost, &Proxy, &TrueFileName,
                           &ScriptSelDLFolder, &OriginalURL, &UserAgent, &AuthorizationID,
                           &AuthorizationPass, &FileBuffer, &SaveFileName, &IfRange})
        s->clear();
    ResumeFileSize = TotalFileSize = SegmentSize = TotalSaveSize = 0;
    ProxyPort = DirectorySave = TruePort = AuthorizationCount = RedirectKinsi = 0;
    AuthorizationOption = CommentCheck = SameFileName = RedirectCount = 0;
    SavedAccounts = false;
    AnsweredOtherBytes = false;
    FileBufferSize = 65536;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";

    life_.Bump();
    exchange_.Reset();
    body_.Reset();
    status_ = 0;
    saveRoot_ = {};
    claim_.Release();
    Owner = {};
    written_.Reset();
    held_ = false;
    heldBody_.clear();
    heldFrom_ = 0;
    heldEnd_ = 0;
    askFrom_ = 0;
    overlap_.Reset();
}

void SpeedDownloadSocket::MP_Error(int code, int status) {
    fail(code, status, false);
}

void SpeedDownloadSocket::fail(int code, int status, bool otherBytes) {
    const std::string file = FileName;
    const std::string url = OriginalURL;
    const std::string reason = CertificateRefusal::FailureReason(*this, url, code, status);
    MP_Initialize();
    AnsweredOtherBytes = otherBytes;
    DownloadError(code, file, url, reason);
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
    Owner.Default(given, this);
    // Anything but http and https (an ftp:// redirect among them) would be
    // asked for over HTTP at port 80 of its host.
    DownloadTarget::Split s;
    if (const int error = exchange_.Start(*this, given, Proxy, ProxyPort, true, s)) {
        MP_Error(error, 0);
        return;
    }
    GETurl = s.target;
    if (NameSafety::CleanName(FileName).empty()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    if (!TrueDownloadCheck) {
        DownloadFolder = folder;
        if (!SaveVolume::Usable(folder) || !folder.IsWriteable()) {
            MP_Error(DownloadErrors::FolderUnusable, 0);
            return;
        }
        saveRoot_ = folder;
        if (peekResume()) {
            // A whole segment its notes vouch for, or one the join holds in
            // segment 0, asks the server for nothing: it completes from the
            // event loop, as an answer would have it.
            const Watch w = watch();
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [this, w] {
                    if (!w.alive.expired() && !gone(w))
                        MP_DownloadStart2(DownloadFolder);
                },
                Qt::QueuedConnection);
            return;
        }
    }
    connect();
}

bool SpeedDownloadSocket::peekResume() {
    // Where the folder rule cannot move the segment file, its length is known
    // before the request, which then asks for the missing bytes only, or is
    // not made at all when none is missing.
    ResumeCheck = false;
    ResumeFileSize = askFrom_ = 0;
    if (DirectorySave >= 1 || !OwnFile::IsItemsSegmentFolder(SegmentFolderDecided, DownloadFolder,
                                                             Owner.key, Owner.holder))
        return false;
    const rt::FolderItem file = NameSafety::FileInFolder(saveRoot_, SegmentFolderDecided, FileName);
    // Looked at only: the file is not this socket's to cut before it holds
    // its claim. A whole segment its notes vouch for asks for nothing at
    // all: the folder step decides it again before it counts. One they
    // cannot vouch for asks for its last bytes, to compare them.
    const std::optional<double> held =
        BegunVersion::SegmentHeld(file, Owner.key, Owner.holder, IfRange, range(), false);
    if (held && *held > 0 && *held <= SegmentSize) {
        const double from = continueFrom(file, *held);
        if (*held < SegmentSize || from < *held) {
            ResumeCheck = true;
            ResumeFileSize = *held;
            askFrom_ = from;
        } else {
            return true;
        }
    }
    return false;
}

BegunVersion::SegmentRange SpeedDownloadSocket::range() const {
    return {ID == 0 ? 0 : StartFileSize, SegmentSize};
}

double SpeedDownloadSocket::continueFrom(const rt::FolderItem& file, double held) const {
    // A segment the join appended to segment 0 is held whole only where
    // segment 0's notes vouch for it with the strong version asked for.
    if (JoinedSegments::Gone(file))
        return held;
    return static_cast<double>(
        OverlapProof::SegmentFrom(file, Owner.key, IfRange, static_cast<std::int64_t>(held)));
}

void SpeedDownloadSocket::connect() {
    status_ = 0;
    body_.Reset();
    armTimer();
    exchange_.Open(SSLcheck, ProxyCheck, Host, ProxyPort, TrueHost, TruePort,
                   HttpExchange::ProxyLines(*this));
    if (QTcpSocket* s = socket())
        s->setReadBufferSize(kReadBufferBytes);
}

void SpeedDownloadSocket::MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url) {
    auto thread = std::make_unique<SpeedDirectoryCreateThread>();
    thread->f = folder;
    thread->inURL = url;
    thread->myDirectory = DirectorySave;
    thread->ScriptSelDLFolder = ScriptSelDLFolder;
    thread->myDownloadSocket = this;
    thread->myDownloadSocketAlive = life_.alive();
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
    // The item's own segment folder: the one its owner decided, never
    // another, and none chosen here; one that another item began is never
    // written into.
    {
        const Watch entering = watch();
        SplitFolders::Passing(SplitFolders::Point::Entering, ID);
        if (gone(entering))
            return;
    }
    DownloadItem =
        OwnFile::IsItemsSegmentFolder(SegmentFolderDecided, DownloadFolder, Owner.key, Owner.holder)
            ? NameSafety::FileInFolder(saveRoot_, SegmentFolderDecided, FileName)
            : rt::FolderItem();
    if (!DownloadItem.IsValid()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    const Watch w = watch();
    ResumeCheck = MP_FileCheck();
    if (gone(w))
        return;
    if (ResumeCheck && ResumeFileSize >= SegmentSize && askFrom_ >= ResumeFileSize) {
        // The whole segment is on disk already, proven (in its own file or
        // appended to segment 0): nothing to ask for, nothing to write.
        completeOnDisk();
        return;
    }
    if (!claim_.Holds(DownloadItem)) {
        claim_ = FileClaims::Take(DownloadItem, Owner.holder);
        if (!claim_.Held()) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
    }
    if (held_) {
        held_ = false;
        if (heldFrom_ == requestedStart()) {
            // The held answer is the segment's missing part: its body goes
            // to the file, and the range is never asked for again.
            const int ended = heldEnd_;
            heldEnd_ = 0;
            startBody(ResumeCheck, TotalFileSize, ResumeCheck ? ResumeFileSize : 0, true);
            if (gone(w))
                return;
            if (ended != 0 && DownloadCheck) {
                heldBody_ += ReadAll();
                if (!heldBody_.empty())
                    MP_FileSave(std::move(heldBody_));
                heldBody_.clear();
                if (gone(w))
                    return;
                connectionEnded(ended);
                return;
            }
            armTimer();
            SetReadPaused(false);
            return;
        }
        Close();
        SetReadPaused(false);
        heldBody_.clear();
        heldEnd_ = 0;
    }
    connect();
}

bool SpeedDownloadSocket::MP_FileCheck() {
    ResumeFileSize = 0;
    if (!DownloadItem.IsValid())
        return false;
    const std::optional<double> held =
        BegunVersion::SegmentHeld(DownloadItem, Owner.key, Owner.holder, IfRange, range());
    if (!held) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    }
    ResumeFileSize = *held;
    askFrom_ = ResumeFileSize > 0 ? continueFrom(DownloadItem, ResumeFileSize) : 0;
    return ResumeFileSize > 0;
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
    if (!exchange_.OnConnected())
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
    const std::string target = URIed::MG_RequestTarget(GETurl);
    RequestBuilder b = exchange_.Request(
        *this, target, HttpExchange::HostLine(SSLcheck, TrueHost, TruePort),
        exchange_.CookiesFor(SetCookie, origin(), OriginalURL, HttpExchange::CookieForm::Whole),
        sendAuthorization);
    b.Referer = Referer;
    const std::string range = RequestLine::SegmentRange(ResumeCheck, ID, FinalSegmentCheck,
                                                        StartFileSize, SegmentSize, askFrom_);
    Write(RequestLine::Replace(b.Build(), RequestLine::Segment(target, range, IfRange)));
}

std::string SpeedDownloadSocket::origin() const {
    return HttpExchange::Origin(SSLcheck, TrueHost, TruePort);
}

// --- Response ---------------------------------------------------------------

void SpeedDownloadSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    armTimer();
    if (held_) {
        heldBody_ += data;
        return;
    }
    if (DownloadCheck) {
        const bool proving = overlap_.Holding();
        const Watch w = watch();
        MP_FileSave(std::move(data));
        // The overlap proven, the pump takes the rest of the range.
        if (proving && !gone(w) && DownloadCheck && overlap_.state() == OverlapProof::State::Equal)
            startPump();
        return;
    }
    const HttpExchange::Read read = exchange_.ReadHead(data);
    if (read == HttpExchange::Read::Head)
        dispatch();
    else if (read != HttpExchange::Read::NeedMore)
        MP_Error(exchange_.ReadError(read), exchange_.ReadErrorStatus(read));
}

void SpeedDownloadSocket::dispatch() {
    const ResponseHead& answer = exchange_.Answer();
    const std::string block = answer.Head() + answer.Body();
    status_ = answer.Status();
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

bool SpeedDownloadSocket::htmlAnswer() const {
    return rt::StartsWithCI(HeaderFields::ContentType(exchange_.Answer().Head()), "text/html");
}

bool SpeedDownloadSocket::takeLength(bool partial) {
    const HttpExchange::Framing framing = HttpExchange::BodyFraming(exchange_.Answer().Head());
    if (framing.invalid) {
        MP_Error(DownloadErrors::BadStatus, 0);
        return false;
    }
    if (!framing.hasLength && partial) {
        MP_Error(DownloadErrors::NoPartialLength, 0);
        return false;
    }
    // The answer's length bounds what is written of it, as the segment's end
    // does.
    body_.Start(framing.hasLength ? BodyReader::Framing::Length : BodyReader::Framing::UntilClose,
                framing.length);
    TotalFileSize = framing.hasLength ? framing.length : -1;
    return true;
}

void SpeedDownloadSocket::MP_Header200(const std::string& block) {
    armTimer();
    // A page that sends the browser on to the file: only the first answer
    // for the segment, and only an HTML one, is read for it; bytes of the
    // file itself never are.
    if (!TrueDownloadCheck && htmlAnswer()) {
        const std::string target = MP_URLListupMeta(block);
        if (!target.empty() && !rt::EqualsCI(target, OriginalURL)) {
            restartAt(target, OriginalURL);
            return;
        }
    }
    if (takeFirstCookie())
        return;
    // A head whose body cannot be measured is refused as such, as every
    // engine refuses it.
    if (HttpExchange::BodyFraming(exchange_.Answer().Head()).invalid) {
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    }
    // The server ignored the range and sends the whole file, or its file is
    // no longer the version IfRange names: a segment is fetched only from a
    // server that delivers ranges, so this is no segment, not even for
    // segment 0, and nothing of it is stored.
    fail(DownloadErrors::BadStatus, 200, true);
}

void SpeedDownloadSocket::MP_Header206(const std::string& block) {
    // The part's own address too: the restarts are bounded.
    if (!TrueDownloadCheck && htmlAnswer()) {
        if (const std::string target = MP_URLListupMeta(block); !target.empty()) {
            restartAt(target, OriginalURL);
            return;
        }
    }
    if (takeFirstCookie())
        return;
    if (!takeLength(true))
        return;
    // A part from elsewhere than asked would land at the wrong place, and one
    // of another version beside its siblings' bytes.
    const std::string& head = exchange_.Answer().Head();
    const HeaderFields::Range range = HeaderFields::ContentRange(head);
    if ((range.found && (range.first != requestedStart() || range.last != requestedLast(range))) ||
        BegunVersion::OtherVersion(HeaderFields::RangeValidator(head), IfRange)) {
        fail(DownloadErrors::BadStatus, 206, true);
        return;
    }
    if (!TrueDownloadCheck) {
        goOn();
        return;
    }
    startBody(ResumeCheck, TotalFileSize, ResumeCheck ? ResumeFileSize : 0, true);
}

double SpeedDownloadSocket::requestedStart() const {
    return (ID == 0 ? 0 : StartFileSize) + (ResumeCheck ? askFrom_ : 0);
}

double SpeedDownloadSocket::requestedLast(const HeaderFields::Range& range) const {
    // The last segment asks for the rest of the file, every other one for
    // its own end.
    return ID != 0 && FinalSegmentCheck ? range.total - 1 : StartFileSize + SegmentSize - 1;
}

bool SpeedDownloadSocket::takeFirstCookie() {
    if (!SetCookie.empty())
        return false;
    const std::vector<std::string> values =
        HeaderFields::SetCookieValues(exchange_.Answer().Head());
    if (values.empty())
        return false;
    exchange_.KeepCookie(SetCookie,
                         myglobal::StripHeaderBreaks(rt::NthFieldB(values.front(), "; ", 1)),
                         OriginalURL, values.front(), false);
    restartAt(OriginalURL, OriginalURL);
    return true;
}

void SpeedDownloadSocket::restartAt(const std::string& url, const std::string& referer) {
    if (const int refusal = HttpExchange::RedirectRefusal(0, RedirectCount)) {
        MP_Error(refusal, 0);
        return;
    }
    ++RedirectCount;
    Close();
    MP_DownloadStart(url, DownloadFolder, Proxy, ProxyPort, referer, FileName);
}

void SpeedDownloadSocket::goOn() {
    TrueDownloadCheck = true;
    held_ = true;
    heldBody_ = exchange_.Answer().TakeBody();
    heldFrom_ = requestedStart();
    heldEnd_ = 0;
    // The body waits in the system while the folder step runs, so TCP flow
    // control holds the server and memory stays bounded. A download-folder
    // script may take longer than the time-out: the server is not silent,
    // it is held, so the time-out waits too.
    stopTimer();
    SetReadPaused(true);
    if (DirectorySave < 1)
        MP_DownloadStart2(DownloadFolder);
    else
        MP_DirectoryCreate(DownloadFolder, OriginalURL);
}

void SpeedDownloadSocket::MP_Header30X(const std::string&) {
    const HttpExchange::Redirect redirect =
        HttpExchange::RedirectTarget(exchange_.Answer().Head(), RedirectKinsi, RedirectCount,
                                     MP_URLListup2(OriginalURL), SSLcheck, true);
    if (redirect.error != 0) {
        MP_Error(redirect.error, 0);
        return;
    }
    ++RedirectCount;
    Close();
    MP_DownloadStart(redirect.target, DownloadFolder, Proxy, ProxyPort, "", FileName);
}

void SpeedDownloadSocket::MP_Header401(const std::string&) {
    if (!exchange_.AnswerChallenge(AuthorizationCount, AuthorizationPass)) {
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
    // The segment names its item before anything of it is cut, and its
    // version before its first byte.
    const auto notKept = [this] {
        LogModule::MG_ErrorLogPrint("SpeedDownloadSocket Error<note not kept> " + FileName);
        MP_Error(DownloadErrors::FileUnusable, 0);
    };
    if (!OwnFile::Begin(DownloadItem, Owner.key, {})) {
        notKept();
        return;
    }
    DownloadStream = append ? DownloadItem.OpenAsBinaryFile(true) : DownloadItem.CreateBinaryFile();
    written_.Forget();
    if (!DownloadStream || !DownloadStream->SetPosition(DownloadStream->Length())) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    if (!append && !BegunVersion::Mark(DownloadItem, IfRange)) {
        notKept();
        return;
    }
    DownloadStream->WriteBehind();
    DownloadCheck = true;
    overlap_.Reset();
    if (append)
        overlap_.Begin(DownloadItem, static_cast<std::int64_t>(askFrom_),
                       static_cast<std::int64_t>(ResumeFileSize));
    const Watch w = watch();
    I_DownloadStart(total, resumedFrom, FileName, DownloadFolder);
    if (gone(w))
        return;
    std::string first = std::move(heldBody_);
    heldBody_.clear();
    first += exchange_.Answer().TakeBody();
    MP_FileSave(std::move(first));
    if (gone(w))
        return;
    if (comment && CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, HttpExchange::WithoutCredentials(OriginalURL));
    startPump();
}

bool SpeedDownloadSocket::startPump() {
    if (!DownloadCheck || !DownloadStream || body_pump_.pump.Running() || overlap_.Holding())
        return false;
    // An answer shorter than the segment's rest ends in the silence or the
    // close that follows it, as the socket's own reads see them.
    const double rest =
        SegmentSize - written_.Of(DownloadStream.get()) - static_cast<double>(FileBuffer.size());
    if (body_.framing() == BodyReader::Framing::Length && body_.Remaining() < rest)
        return false;
    std::string received;
    std::unique_ptr<rt::TlsSession> tls;
    const int connection = HandOver(received, tls);
    if (connection < 0)
        return false;
    // What waits in the buffer goes to the file first, where the pump goes on.
    if (!writeBuffer()) {
        ::close(connection);
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    }
    const double base = written_.Of(DownloadStream.get());
    // Neither past the answer's length nor past the segment's end.
    double limit = std::max(0.0, SegmentSize - base);
    if (body_.framing() == BodyReader::Framing::Length)
        limit = std::min(limit, std::max(0.0, body_.Remaining()));
    if (!body_pump_.Start(base, connection, std::move(received), *DownloadStream,
                          static_cast<std::int64_t>(limit), std::move(tls))) {
        MP_Error(DownloadErrors::SocketError, 0);
        return false;
    }
    return true;
}

void SpeedDownloadSocket::MP_FileSave(std::string data) {
    if (!DownloadStream) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    // Bytes past the answer's length are no part of the file, and bytes past
    // the segment's end belong to the next segment (a server that sends more
    // than asked, or the whole file): neither is written here.
    body_.Take(data);
    // The first bytes may be the overlap: compared, never written.
    switch (overlap_.Pass(data, body_.Done())) {
    case OverlapProof::Step::Waiting:
        return;
    case OverlapProof::Step::Differs:
        overlapDiffers();
        return;
    case OverlapProof::Step::NotHeld:
    case OverlapProof::Step::Proven:
        break;
    }
    const double held = written_.Of(DownloadStream.get()) + static_cast<double>(FileBuffer.size());
    const double room = std::max(0.0, SegmentSize - held);
    if (static_cast<double>(data.size()) > room)
        data.resize(static_cast<std::size_t>(room));
    const auto taken = static_cast<double>(data.size());
    if (FileBuffer.empty())
        FileBuffer = std::move(data);
    else
        FileBuffer += data;
    TotalSaveSize = held + taken;
    const Watch w = watch();
    I_FileSize(TotalFileSize, TotalSaveSize);
    if (gone(w))
        return;
    if (static_cast<double>(FileBuffer.size()) >= FileBufferSize) {
        if (!writeBuffer()) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
    }
    if (TotalSaveSize >= SegmentSize)
        complete();
}

bool SpeedDownloadSocket::writeBuffer() {
    return written_.Write(DownloadStream.get(), std::move(FileBuffer));
}

bool SpeedDownloadSocket::MP_LastFileSave() {
    return writeBuffer();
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
    claim_.Keep();
    const Watch w = watch();
    DownloadComplete(TotalSaveSize);
    if (gone(w))
        return;
    if (CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, HttpExchange::WithoutCredentials(OriginalURL));
    MP_Initialize();
    Error();
}

void SpeedDownloadSocket::Event_Error() {
    const int code = LastErrorCode();
    if (held_) {
        // The answer may be whole already; it is looked at once the segment
        // file is ready.
        heldEnd_ = code == 0 ? rt::TCPSocket::ErrorLost : code;
        return;
    }
    connectionEnded(code);
}

void SpeedDownloadSocket::overlapDiffers() {
    // Nothing of the answer was appended: the segment file is as it was, and
    // of another version than the server's. It is begun anew from the
    // segment's first byte; whoever called in here is done with this answer.
    LogModule::MG_ErrorLogPrint("SpeedDownloadSocket overlap differs<" + FileName + ">");
    FileBuffer.clear();
    if (DownloadStream) {
        DownloadStream->Close();
        DownloadStream.reset();
    }
    written_.Forget();
    life_.Bump();
    Close();
    DownloadCheck = ResumeCheck = false;
    ResumeFileSize = askFrom_ = 0;
    overlap_.Reset();
    held_ = false;
    heldBody_.clear();
    heldEnd_ = 0;
    connect();
}

void SpeedDownloadSocket::connectionEnded(int code) {
    stopTimer();
    // While the overlap is still compared the file proves nothing: the
    // owner's restart compares it again.
    if (DownloadCheck && DownloadStream && !overlap_.Holding()) {
        // The bytes held back go to disk, so a restart resumes after them.
        if (!writeBuffer()) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        DownloadStream->Flush();
        if (written_.Of(DownloadStream.get()) >= SegmentSize) {
            TotalSaveSize = written_.Of(DownloadStream.get());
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
    HttpExchange::ArmTimeOut(TimeOutTimer, TimeOutCheck, TimeOut);
}

void SpeedDownloadSocket::stopTimer() {
    HttpExchange::StopTimeOut(TimeOutTimer, TimeOutCheck);
}

std::string SpeedDownloadSocket::MP_URLListup(const std::string& text) {
    return URLListup::First(text);
}

std::string SpeedDownloadSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, true);
}

std::string SpeedDownloadSocket::MP_URLListupMeta(const std::string& text) const {
    const std::string target = MetaRefresh::Resolved(text, OriginalURL, SSLcheck);
    return rt::StartsWithCI(target, "http://") || rt::StartsWithCI(target, "https://")
               ? target
               : std::string();
}
