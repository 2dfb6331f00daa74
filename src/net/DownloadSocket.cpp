#include "net/DownloadSocket.h"

#include "base/myglobal.h"
#include "common/HeaderValue.h"
#include "common/HttpDate.h"
#include "common/LogModule.h"
#include "common/MimeTypes.h"
#include "common/PlatformServices.h"
#include "common/URIed.h"
#include "common/myNTFCF.h"
#include "net/BegunVersion.h"
#include "net/CertificateRefusal.h"
#include "net/ContentDisposition.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/FileNameGuess.h"
#include "net/FileNotes.h"
#include "net/MetaRefresh.h"
#include "net/NameSafety.h"
#include "net/OwnFile.h"
#include "net/RedirectResolver.h"
#include "net/RequestBuilder.h"
#include "net/SaveVolume.h"
#include "net/URLListup.h"
#include "net/WriteAside.h"
#include "runtime/Text.h"
#include "runtime/Thread.h"
#include "settings/prefa.h"

#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <unistd.h>

namespace {

constexpr std::string_view kBlankLine = "\r\n\r\n";
constexpr int kRetryLimit = 10;
// Bytes Qt may hold for one read (see MP_DownloadStart2).
constexpr qint64 kReadBufferBytes = 128 * 1024;

// The body bytes of a read that holds a head: those after its first blank
// line; none when it has none.
std::string afterHead(const std::string& bytes) {
    const std::size_t at = bytes.find(kBlankLine);
    return at == std::string::npos ? std::string() : bytes.substr(at + kBlankLine.size());
}

std::string take(std::string& s) {
    std::string out;
    out.swap(s);
    return out;
}

} // namespace

DownloadSocket::DownloadSocket() {
    HttpExchange::OnTimeOut(TimeOutTimer, TimeOutCheck,
                            [this] { MP_Error(DownloadErrors::TimeOut, 0); });
    exchange_.Route([this] { Event_Connected(); }, [this] { Event_DataAvailable(); },
                    [this] { Event_Error(); });
    body_pump_.Bind(body_, written_,
                    PumpedSaved::For(
                        *this, [this] { bodyDone(); },
                        [this](int code, bool reset) {
                            pumpReset_ = reset;
                            connectionEnded(code);
                        }));
}

DownloadSocket::~DownloadSocket() {
    body_pump_.Reset();
    if (auto cancel = std::move(CRCHashFileCheck))
        cancel();
    DownloadDirectoryThread.reset();
    retired_.clear();
    DownloadStream.reset();
}

// --- Reset and errors -------------------------------------------------------

void DownloadSocket::MP_Initialize() {
    Close();
    // The file holds what the pump counted; nothing is written after this.
    body_pump_.Reset();
    pumpReset_ = false;
    TimeOutCheck = false;
    TimeOutTimer.SetMode(rt::Timer::ModeOff);

    DownloadItem = {};
    DownloadFolder = {};
    if (DownloadStream) {
        DownloadStream->Close();
        DownloadStream.reset();
    }
    releaseThread();
    if (auto cancel = std::move(CRCHashFileCheck)) {
        CRCHashFileCheck = nullptr;
        cancel();
    }
    ModifiedDate.reset();
    SetCookie.clear();

    DownloadCheck = ResumeCheck = ConnectionCheck = ProxyCheck = TrueDownloadCheck = false;
    CRCHashCheck = HTTP11Check = HTTP11ZeroResume = ChunkCheck = ChunkFirstCheck = false;
    KakuchoshiCheck = KakuchoshiHogo = ModifiedDateCheck = SSLcheck = false;
    SetSecure(false);
    VerifyHost.clear();

    for (std::string* s : {&kakuchoshi,        &Proxy,         &GETurl,
                           &OriginalURL,       &Host,          &FileName,
                           &SaveFilename,      &Referer,       &ScriptSelDLFolder,
                           &TrueHost,          &UserAgent,     &AuthorizationID,
                           &AuthorizationPass, &FileBuffer,    &CRCHash,
                           &FormSendText,      &FirstBuffer,   &SecondBuffer,
                           &IfRange,           &FileValidator, &answerValidator_,
                           &continuedFor_,     &ReplaceName})
        s->clear();

    TruePort = ProxyPort = 0;
    TotalFileSize = ResumeFileSize = DownloadRestriction = TotalSaveSize = ChunkSize = 0;
    AuthorizationCount = RedirectKinsi = RedirectCount = DirectorySave = CommentCheck = 0;
    SameFileName = ReTryCount = 0;
    AuthorizationOption = -1;
    FileBufferSize = 65536;
    SavedAccounts = false;
    CustomHeaderCheck = false;
    CustomHeader.fill({});
    CustomHeaderUse.fill(false);
    CRLF = "\r\n";

    SetReadPaused(false);
    life_.Bump();
    exchange_.Reset();
    body_.Reset();
    status_ = 0;
    range_ = {};
    ended_ = false;
    endedCode_ = 0;
    saving_ = false;
    pendingBody_.clear();
    written_.Reset();
    askFrom_ = 0;
    ifRange_.clear();
    ownedBefore_ = anew_ = false;
    seen_ = {};
    overlap_.Reset();
    saveRoot_ = {};
    claim_.Release();
    replacedClaim_.Release();
    Owner = {};
    Chosen.reset();
    forName_.clear();
}

void DownloadSocket::MP_Error(int code, int status) {
    const std::string url = OriginalURL;
    const std::string file = FileName;
    const std::string reason = CertificateRefusal::FailureReason(*this, url, code, status);
    MP_Initialize();
    DownloadError(code, file, url, reason);
}

// --- Start ------------------------------------------------------------------

void DownloadSocket::MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                                      const std::string& proxy, int proxyPort,
                                      const std::string& referer) {
    pruneRetired();
    FirstBuffer.clear();
    SecondBuffer.clear();
    SavedItem = {};
    if (!TrueDownloadCheck)
        OwnPartGoneOn = {};
    if (++ReTryCount >= kRetryLimit) {
        MP_Error(CRCHashCheck ? DownloadErrors::ChecksumMismatch : DownloadErrors::TooManyRedirects,
                 0);
        return;
    }
    OriginalURL = url;
    Proxy = proxy;
    ProxyPort = proxyPort;
    Referer = referer;
    Owner.Default(url, this);

    DownloadTarget::Split s;
    if (const int error = exchange_.Start(*this, url, proxy, proxyPort, false, s)) {
        MP_Error(error, 0);
        return;
    }

    GETurl = s.target;
    FileName = SaveFilename.empty() ? MP_FileNameGuess(s.rawFileName) : SaveFilename;
    FileName = NameSafety::CleanName(FileName);
    if (FileName.empty() && GETurl.ends_with('/'))
        FileName = "index.html";

    if (!TrueDownloadCheck) {
        DownloadFolder = folder;
        if (!SaveVolume::Usable(folder) || !folder.IsWriteable()) {
            MP_Error(DownloadErrors::FolderUnusable, 0);
            return;
        }
    }
    MP_DownloadStart2(folder);
}

void DownloadSocket::MP_DownloadStart2(const rt::FolderItem&) {
    FirstBuffer.clear();
    SecondBuffer.clear();
    // Each connection carries a response of its own: nothing of the last one
    // (its head, its chunked coding, a close seen while preparing) carries on.
    status_ = 0;
    range_ = {};
    body_.Reset();
    ChunkCheck = ChunkFirstCheck = false;
    ChunkSize = 0;
    ended_ = false;
    armTimer();
    exchange_.Open(SSLcheck, ProxyCheck, Host, ProxyPort, TrueHost, TruePort,
                   HttpExchange::ProxyLines(*this));
    // Without a bound Qt takes in whatever the system holds at each read, and
    // each read's buffers are then large enough for malloc to hand them back
    // to the system when freed, so every byte lands in freshly faulted pages
    // (a third slower, and memory that grows with the peer's lead over the
    // disk). Reads of 128 KiB stay in reused heap memory.
    if (QTcpSocket* s = socket())
        s->setReadBufferSize(kReadBufferBytes);
}

void DownloadSocket::Event_Connected() {
    ConnectionCheck = true;
    if (!exchange_.OnConnected())
        return;
    MP_GET(AuthorizationCount > 0);
    Connected();
}

void DownloadSocket::MP_DownloadStartInfo(double total, double resumedFrom,
                                          const std::string& fileName) {
    I_DownloadStart(total, resumedFrom, fileName);
}

// --- Request ----------------------------------------------------------------

void DownloadSocket::MP_GET(bool afterChallenge) {
    RequestBuilder b = exchange_.Request(
        *this, URIed::MG_RequestTarget(GETurl),
        HttpExchange::HostLine(SSLcheck, TrueHost, TruePort),
        exchange_.CookiesFor(SetCookie, origin(), OriginalURL, HttpExchange::CookieForm::Whole),
        afterChallenge);
    b.Resume = ResumeCheck;
    b.ResumeFrom = askFrom_;
    b.IfRange = ifRange_;
    b.Http11 = HTTP11Check;
    b.ZeroRange = HTTP11ZeroResume;
    b.Referer = Referer;
    b.FormBody = FormSendText;
    Write(b.Build());
    FormSendText.clear();
}

std::string DownloadSocket::origin() const {
    return HttpExchange::Origin(SSLcheck, TrueHost, TruePort);
}

// --- Response ---------------------------------------------------------------

void DownloadSocket::Event_DataAvailable() {
    std::string data = ReadAll();
    if (data.empty())
        return;
    if (DownloadCheck) {
        // The body is complete and its checksum is being checked: the
        // connection has nothing more to give.
        if (CRCHashCheck)
            return;
        armTimer();
        if (!SecondBuffer.empty())
            data.insert(0, take(SecondBuffer));
        const bool proving = overlap_.Holding();
        const Watch w = watch();
        MP_FileSave(std::move(data));
        // The overlap proven, the pump takes the rest of the body.
        if (proving && !gone(w) && DownloadCheck && overlap_.state() == OverlapProof::State::Equal)
            startPump();
        return;
    }
    if (TrueDownloadCheck) {
        // The save-folder step runs with reading paused; a read that was on
        // its way waits with the head.
        SecondBuffer += data;
        return;
    }
    // The time-out runs from the connect step until the body begins: a
    // connection, a proxy's tunnel answer and a head that trickle in no
    // faster keep no download waiting past it.
    const HttpExchange::Read read = exchange_.ReadHead(data);
    if (read == HttpExchange::Read::Head)
        dispatch();
    else if (read != HttpExchange::Read::NeedMore)
        MP_Error(exchange_.ReadError(read), exchange_.ReadErrorStatus(read));
}

void DownloadSocket::dispatch() {
    ResponseHead& answer = exchange_.Answer();
    const std::string head = answer.Head();
    status_ = answer.Status();
    answerValidator_ = HeaderFields::RangeValidator(head);
    switch (status_) {
    case 200:
        FirstBuffer = head + answer.TakeBody();
        MP_Header200(head);
        return;
    case 206:
        FirstBuffer = head + answer.TakeBody();
        MP_Header206(head);
        return;
    case 401:
        MP_Header401(head);
        return;
    default:
        if (status_ >= 300 && status_ <= 309) {
            MP_Header30X(head);
        } else if (status_ == 416 && ResumeCheck) {
            // A resume from the very end of the file on disk (its notes
            // vouch for its bytes) that the server finds past the end of its
            // own: a file exactly as long as the server's, of no other
            // version, is already whole; any other is not the server's,
            // neither whole nor to be continued. A range from before the
            // end (the overlap) lies inside a file of that length, and no
            // server can honestly refuse it: nothing was compared.
            if (askFrom_ == ResumeFileSize &&
                HeaderFields::ContentRange(head).total == ResumeFileSize && ResumeFileSize > 0 &&
                !BegunVersion::OtherVersion(answerValidator_, continuedFor_))
                alreadyWhole();
            else
                MP_Error(DownloadErrors::BadStatus, status_);
        } else {
            MP_Error(DownloadErrors::ForStatus(status_), status_);
        }
    }
}

void DownloadSocket::MP_Header200(const std::string& head) {
    armTimer();

    const ContentDisposition::Name disposition = ContentDisposition::FileName(head);
    if (disposition.found && SaveFilename.empty())
        FileName = NameSafety::CleanName(disposition.fileName);

    // The extension: from the body's leading bytes, else from the content
    // type, where an extension the request target itself ends with wins.
    const std::string ext =
        EngineHooks::DetectFileType(myNTFCF::MG_nthField(FirstBuffer, kBlankLine, 2));
    kakuchoshi = ext.empty() ? std::string() : "." + ext;
    if (kakuchoshi.empty() && HeaderFields::Find(head, "Content-Type:") > 0) {
        const std::string mime = myglobal::TypeTableExtension(HeaderFields::ContentType(head));
        if (!mime.empty()) {
            const std::string own = myNTFCF::MG_nthField(rt::RightB(GETurl, 5), ".", 2);
            kakuchoshi = "." + (own.empty() ? mime : own);
        }
    }
    if (KakuchoshiCheck && !kakuchoshi.empty())
        FileName = NameSafety::WithExtension(FileName, kakuchoshi, KakuchoshiHogo);

    MP_GMT(head);

    const HttpExchange::Framing framing = HttpExchange::BodyFraming(head);
    if (framing.invalid) {
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    }
    ChunkCheck = ChunkFirstCheck = framing.chunked;
    body_.Start(framing.chunked     ? BodyReader::Framing::Chunked
                : framing.hasLength ? BodyReader::Framing::Length
                                    : BodyReader::Framing::UntilClose,
                framing.length);
    if (!framing.hasLength && !ChunkCheck) {
        // A continue of the item's own part answered with a whole body of
        // unknown length: the part is written anew. Any other answer (the
        // first, or one for a file the item does not own) goes through the
        // folder step to the same-name choice, which never writes another's
        // file over in place.
        if (!DownloadItem.IsValid() || !ResumeCheck ||
            OverlapProof::WhenWhole(ownedBefore_) != OverlapProof::Otherwise::BeginAnew) {
            if (DownloadItem.IsValid())
                TotalFileSize = 0;
            if (!TrueDownloadCheck) {
                TrueDownloadCheck = true;
                MP_DirectoryCreate(DownloadFolder, OriginalURL);
            }
            return;
        }
        ResumeCheck = false;
        ResumeFileSize = 0;
        if (!namedBeforeCut())
            return;
        DownloadStream = DownloadItem.CreateBinaryFile();
        written_.Forget();
        if (!DownloadStream) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        if (!startWriting(true))
            return;
        DownloadCheck = true;
        TotalFileSize = -1;
        const Watch w = watch();
        I_DownloadStart(-1, 0, FileName);
        if (gone(w))
            return;
        MP_FileSave(afterHead(take(FirstBuffer)));
        if (!gone(w) && DownloadCheck)
            startPump();
        return;
    }
    TotalFileSize = ChunkCheck ? -1 : framing.length;
    if (DownloadRestriction > 0 && TotalFileSize <= DownloadRestriction) {
        MP_Error(DownloadErrors::SizeRestricted, 0);
        return;
    }
    if (!TrueDownloadCheck) {
        TrueDownloadCheck = true;
        MP_DirectoryCreate(DownloadFolder, OriginalURL);
    }
}

void DownloadSocket::MP_Header206(const std::string& head) {
    const HttpExchange::Framing framing = HttpExchange::BodyFraming(head);
    const HeaderFields::Range range = HeaderFields::ContentRange(head);
    if (framing.invalid) {
        MP_Error(DownloadErrors::BadStatus, 0);
        return;
    }
    if (!framing.hasLength) {
        MP_Error(DownloadErrors::NoPartialLength, 0);
        return;
    }
    // A part of another version than the file's (a server that ignores
    // If-Range, or serves two versions) is never appended to it.
    if (ResumeCheck && BegunVersion::OtherVersion(answerValidator_, continuedFor_)) {
        MP_Error(DownloadErrors::BadStatus, 206);
        return;
    }
    // The part must begin where it was asked to: at the resume offset (or,
    // from a server that sends the whole file anyway, at 0, which is then
    // written anew); a part from anywhere else is never appended. Every
    // request asks for the rest of the file, so the part must also end at
    // the file's last byte.
    const bool begins = ResumeCheck ? range.found && (range.first == askFrom_ || range.first == 0)
                                    : !range.found || range.first == 0;
    const bool ends = !range.found || (range.total > 0 && range.first <= range.last &&
                                       range.last == range.total - 1);
    if (!begins || !ends) {
        MP_Error(DownloadErrors::BadStatus, 206);
        return;
    }
    range_ = range;
    // The body is the range: bytes a longer Content-Length announces past
    // its last byte are no part of the file.
    const double length =
        range.found ? std::min(framing.length, range.last - range.first + 1) : framing.length;
    body_.Start(BodyReader::Framing::Length, length);
    TotalFileSize = range.total;
    if (!TrueDownloadCheck) {
        TrueDownloadCheck = true;
        MP_DirectoryCreate(DownloadFolder, OriginalURL);
    }
}

void DownloadSocket::MP_Header401(const std::string&) {
    if (!exchange_.AnswerChallenge(AuthorizationCount, AuthorizationPass)) {
        MP_Error(DownloadErrors::AuthorizationFailed, 0);
        return;
    }
    Close();
    MP_DownloadStart(OriginalURL, DownloadFolder, Proxy, ProxyPort, Referer);
}

void DownloadSocket::MP_Header30X(const std::string& head) {
    const HttpExchange::Redirect redirect = HttpExchange::RedirectTarget(
        head, RedirectKinsi, RedirectCount, MP_URLListup2(OriginalURL), SSLcheck, false);
    if (redirect.error != 0) {
        MP_Error(redirect.error, 0);
        return;
    }
    for (const std::string& value : HeaderFields::SetCookieValues(head))
        exchange_.KeepCookie(SetCookie, myglobal::StripHeaderBreaks(rt::NthFieldB(value, "; ", 1)),
                             OriginalURL, value, true);

    ++RedirectCount;
    Close();
    if (rt::StartsWithCI(redirect.target, "ftp://")) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    MP_DownloadStart(redirect.target, DownloadFolder, Proxy, ProxyPort, "");
}

void DownloadSocket::Event_Error() {
    const int code = LastErrorCode();
    // A checksum check of the finished file runs: the connection is no
    // longer needed.
    if (CRCHashCheck)
        return;
    if (DownloadCheck) {
        connectionEnded(code);
        return;
    }
    if (TrueDownloadCheck) {
        // The file is being prepared: what arrived is written first, and the
        // close is handled then (a small file often comes whole with its head
        // and the close right behind it).
        SecondBuffer += ReadAll();
        ended_ = true;
        endedCode_ = code;
        return;
    }
    if (code == rt::TCPSocket::ErrorLost) {
        MP_Initialize();
        Error();
    } else {
        MP_Error(DownloadErrors::SocketError, 0);
    }
}

void DownloadSocket::connectionEnded(int code) {
    // The body was complete and its checksum check runs: the close is no news.
    if (CRCHashCheck)
        return;
    const Watch w = watch();
    std::string rest = take(SecondBuffer);
    rest += ReadAll();
    if (!rest.empty()) {
        MP_FileSave(std::move(rest));
        if (gone(w))
            return;
    }
    // A body of known length or in chunks that is still open has been cut
    // short: never a complete file, and neither is one without a length that
    // a reset, or over TLS a close without the server's close_notify, cut
    // (only the server's orderly end ends it). What came is kept on disk, so
    // a resume can go on from it.
    if (ChunkCheck || TotalFileSize > 0 || code != rt::TCPSocket::ErrorLost ||
        !PeerEndedInOrder() || pumpReset_) {
        if (!ChunkCheck)
            written_.Write(DownloadStream.get(), take(FileBuffer));
        if (!gone(w))
            MP_Error(DownloadErrors::SocketError, 0);
        return;
    }
    // No length was announced: the server's close is the end of the body,
    // which is finished (and checked) as every other body is.
    bodyComplete();
}

bool DownloadSocket::startPump() {
    // A chunked body goes on too: the pump decodes it from where the
    // reader left it.
    if (!DownloadCheck || !DownloadStream || body_pump_.pump.Running() || body_.Done() ||
        body_.Malformed() || overlap_.Holding())
        return false;
    // A length that falls short of the announced total ends in the silence
    // or the close that follows it, as the socket's own reads see them.
    if (body_.framing() == BodyReader::Framing::Length && TotalFileSize > 0 &&
        written_.Of(DownloadStream.get()) + static_cast<double>(FileBuffer.size()) +
                body_.Remaining() <
            TotalFileSize)
        return false;
    std::string received;
    std::unique_ptr<rt::TlsSession> tls;
    const int connection = HandOver(received, tls);
    if (connection < 0)
        return false;
    pumpReset_ = false;
    std::int64_t limit = body_.framing() == BodyReader::Framing::Length
                             ? static_cast<std::int64_t>(body_.Remaining())
                             : -1;
    // What waits in the buffer (the window was told nothing of it yet) is
    // the pump's first bytes: the window hears of them with the rest, and a
    // stop before that leaves none of them. (A chunked body's data never
    // waits in it.)
    std::size_t delivered = 0;
    if (!ChunkCheck && !FileBuffer.empty()) {
        delivered = FileBuffer.size();
        if (limit >= 0)
            limit += static_cast<std::int64_t>(delivered);
        received.insert(0, take(FileBuffer));
    }
    if (!written_.Write(DownloadStream.get(), std::move(FileBuffer))) {
        ::close(connection);
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    }
    if (!body_pump_.Start(written_.Of(DownloadStream.get()), connection, std::move(received),
                          *DownloadStream, limit, std::move(tls), delivered)) {
        MP_Error(DownloadErrors::SocketError, 0);
        return false;
    }
    return true;
}

void DownloadSocket::MP_GMT(const std::string& head) {
    if (HeaderFields::Find(head, "Last-Modified:") == 0)
        return;
    ModifiedDate = myglobal::MG_GetGMT_Date(HeaderFields::LastModified(head));
}

std::string DownloadSocket::MP_FileNameGuess(const std::string& name) {
    return FileNameGuess::Clean(name, myglobal::Pref ? myglobal::Pref->GuessFileName : 0);
}

// --- Folder, same-name policy and the file ----------------------------------

void DownloadSocket::MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url) {
    // A download-folder script may take longer than the time-out; the server
    // waits meanwhile, held by TCP flow control.
    stopTimer();
    SetReadPaused(true);
    releaseThread();
    auto thread = std::make_unique<DirectoryCreateThread>();
    thread->f = folder;
    thread->inURL = url;
    thread->myDirectory = DirectorySave;
    thread->ScriptSelDLFolder = ScriptSelDLFolder;
    thread->ResumeCheck = ResumeCheck;
    thread->FileName = FileName;
    thread->myDownloadSocket = this;
    DownloadDirectoryThread = std::move(thread);
    DownloadDirectoryThread->Run();
}

void DownloadSocket::MP_DirectoryReady(DirectoryCreateThread& thread) {
    if (&thread != DownloadDirectoryThread.get())
        return;
    // Everything from here on runs on the main stack, as socket events do: no
    // read is handled in the middle of it, and the owner's handlers run where
    // they always run. The thread waits meanwhile and ends when this returns.
    const std::weak_ptr<int> alive = life_.alive();
    rt::runOnMainStack([this, &thread, alive] {
        if (alive.expired() || &thread != DownloadDirectoryThread.get())
            return;
        inDirectoryReady_ = true;
        try {
            directoryReady(thread);
        } catch (const std::exception&) {
            if (!alive.expired()) {
                LogModule::MG_ErrorLogPrint("DownloadSocket Error<MP_DirectoryReady>");
                MP_Error(DownloadErrors::FileUnusable, 0);
            }
        }
        if (!alive.expired())
            inDirectoryReady_ = false;
    });
}

void DownloadSocket::directoryReady(DirectoryCreateThread& thread) {
    const Watch w = watch();
    if (!ResumeCheck) {
        if (!thread.f.IsValid()) {
            MP_Error(DownloadErrors::FolderUnusable, 0);
            return;
        }
        saveRoot_ = thread.f;
        DownloadFolder = thread.SaveFolder;
        DownloadItem = thread.DownloadItem;
        if (DownloadItem.IsValid())
            FileName = DownloadItem.Name();
    }
    const bool resume = MP_FileCheck();
    if (gone(w))
        return;
    if (!claimFile())
        return;
    if (!resume) {
        ResumeCheck = false;
    } else if (!ResumeCheck) {
        // Continue the file on disk: ask again, from its end.
        ResumeCheck = true;
        Close();
        FirstBuffer.clear();
        SecondBuffer.clear();
        TrueDownloadCheck = false;
        MP_DownloadStart2(DownloadFolder);
        return;
    }
    if (!DownloadItem.IsValid()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    if (!ResumeCheck && !namedBeforeCut())
        return;
    DownloadStream =
        ResumeCheck ? DownloadItem.OpenAsBinaryFile(true) : DownloadItem.CreateBinaryFile();
    FileValidator = ResumeCheck && !continuedFor_.empty() ? continuedFor_ : answerValidator_;
    written_.Forget();
    if (!DownloadStream) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    overlap_.Reset();
    if (ResumeCheck)
        overlap_.Begin(DownloadItem, static_cast<std::int64_t>(askFrom_),
                       static_cast<std::int64_t>(ResumeFileSize));
    // The file is noted as the item's only once its bytes prove to be of
    // this version; a continue its notes vouch for appends from here, to
    // the file as it was when its length was read.
    if (!overlap_.Holding() && ((ResumeCheck && !fileUnmoved()) || !startWriting(!ResumeCheck)))
        return;
    MP_DownloadStartInfo(TotalFileSize, ResumeFileSize, FileName);
    if (gone(w))
        return;
    DownloadStream->SetPosition(ResumeCheck ? static_cast<std::int64_t>(ResumeFileSize) : 0);

    std::string held = take(FirstBuffer);
    held += take(SecondBuffer);
    MP_FileSave(afterHead(held));
    if (gone(w))
        return;
    DownloadCheck = true;
    // Reads that arrived while the owner's handlers ran are held still.
    if (!SecondBuffer.empty()) {
        MP_FileSave(take(SecondBuffer));
        if (gone(w))
            return;
    }
    if (!CRCHashCheck)
        armTimer();
    if (!ended_ && !CRCHashCheck && !startPump() && gone(w))
        return;
    SetReadPaused(false);
    if (CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, HttpExchange::WithoutCredentials(OriginalURL));
    if (ended_)
        connectionEnded(endedCode_);
}

bool DownloadSocket::startWriting(bool begun) {
    // The file names its item before its first byte: a stop, a crash or a
    // restart finds it the item's own, and no other item's. One begun anew
    // was named so before its cut, once a start: its writer only goes on
    // from the cut (the store notes the file as it stands now).
    if (begun)
        FileNotes::Writing(DownloadItem);
    const bool noted = (begun || OwnFile::Begin(DownloadItem, Owner.key, forName_)) &&
                       (!begun || BegunVersion::Mark(DownloadItem, answerValidator_)) &&
                       WriteAside::Note(DownloadItem, ReplaceName);
    if (!noted) {
        LogModule::MG_ErrorLogPrint("DownloadSocket Error<note not kept> " + FileName);
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    }
    DownloadStream->WriteBehind();
    return true;
}

bool DownloadSocket::namedBeforeCut() {
    // A store of notes that cannot be read now (a share away for a moment)
    // keeps no note: the file, perhaps the item's own part, stays whole for
    // the next try.
    if (OwnFile::Begin(DownloadItem, Owner.key, forName_))
        return true;
    LogModule::MG_ErrorLogPrint("DownloadSocket Error<note not kept> " + FileName);
    MP_Error(DownloadErrors::FileUnusable, 0);
    return false;
}

bool DownloadSocket::MP_FileCheck() {
    if (ResumeCheck) {
        // The answer to the range request: append only a part that begins
        // where it was asked from.
        if (!DownloadItem.IsValid() || !DownloadItem.Exists()) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return false;
        }
        if (status_ == 206 && range_.found && range_.first == askFrom_)
            return true;
        // The whole file in answer (a 200, or a part from the first byte):
        // the item's own part is written anew from it in its place; a file
        // not proven the item's gets it under the name chosen again.
        ResumeFileSize = 0;
        if (OverlapProof::WhenWhole(ownedBefore_) == OverlapProof::Otherwise::BeginAnew)
            return false;
        ResumeCheck = false;
        askFrom_ = 0;
        continuedFor_.clear();
        ifRange_.clear();
        return chooseAgain();
    }
    if (!DownloadItem.IsValid())
        return false;
    const OwnFile::Choice choice =
        OwnFile::ChooseOnce(Chosen, saveRoot_, DownloadFolder, DownloadItem.Name(), Owner.key,
                            Owner.holder, SameFileName);
    forName_ = choice.forName;
    switch (choice.kind) {
    case OwnFile::Choice::Kind::Skip:
    case OwnFile::Choice::Kind::NoFreeName:
        // Refused as the user chose, or with every numbered name taken;
        // never written over.
        MP_Error(DownloadErrors::SameNameOrRange, 0);
        return false;
    case OwnFile::Choice::Kind::Unusable:
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    case OwnFile::Choice::Kind::New:
    case OwnFile::Choice::Kind::GoOn:
        break;
    }
    DownloadItem = choice.file;
    FileName = choice.file.Name();
    ReplaceName = choice.replaces;
    OwnPartGoneOn = choice.own ? choice.file : rt::FolderItem();
    if (!ReplaceName.empty()) {
        // Overwrite: the old file stays until the new one is whole, and no
        // one else writes it meanwhile.
        if (!OwnFile::HoldReplaced(saveRoot_, DownloadFolder, ReplaceName, Owner.holder,
                                   replacedClaim_)) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return false;
        }
    }
    if (choice.kind != OwnFile::Choice::Kind::GoOn)
        return false;
    ownedBefore_ = OwnFile::Read(DownloadItem).owner == Owner.key;
    // The item's own part begun for another version than this answer's is
    // written anew from it; a file the item does not own is never written
    // over in place, whatever its notes say: the download chooses again.
    const std::optional<std::string> version =
        OverlapProof::ContinuedFor(DownloadItem, Owner.key, IfRange, answerValidator_);
    if (!version || anew_) {
        if (OverlapProof::WhenDifferent(ownedBefore_) == OverlapProof::Otherwise::ChooseAgain)
            return chooseAgain();
        return false;
    }
    continuedFor_ = *version;
    // If-Range names only a version the file is known to hold: the server's
    // answer now says nothing of the bytes on disk.
    ifRange_ = OverlapProof::IfRange(DownloadItem, Owner.key, IfRange, continuedFor_);
    // The file as the check begins: its first byte appended finds it so.
    seen_ = OverlapProof::LookAt(DownloadItem);
    ResumeFileSize = static_cast<double>(seen_.length);
    askFrom_ =
        OverlapProof::Proven(DownloadItem, Owner.key, continuedFor_, answerValidator_)
            ? ResumeFileSize
            : static_cast<double>(OverlapProof::From(static_cast<std::int64_t>(ResumeFileSize)));
    return ResumeFileSize > 0;
}

bool DownloadSocket::chooseAgain() {
    // Another's file stays as it is: the choice is made again on this
    // answer, under the policy that keeps both files whole.
    SameFileName = OverlapProof::ChosenAgainUnder(SameFileName);
    Chosen.reset();
    return MP_FileCheck();
}

bool DownloadSocket::fileUnmoved() {
    const bool unmoved =
        OverlapProof::Unmoved(DownloadItem, seen_, overlap_.ComparedFrom(), overlap_.Compared());
    overlap_.ForgetCompared();
    if (unmoved)
        return true;
    // Grown, cut or written while its bytes were checked: not the file the
    // check was made on. Nothing is appended.
    LogModule::MG_ErrorLogPrint("DownloadSocket file changed during the check<" + FileName + ">");
    MP_Error(DownloadErrors::FileUnusable, 0);
    return false;
}

bool DownloadSocket::claimFile() {
    if (!DownloadItem.IsValid() || claim_.Holds(DownloadItem))
        return true;
    claim_ = FileClaims::Take(DownloadItem, Owner.holder);
    if (claim_.Held())
        return true;
    // Another process (a second copy of the program) writes the file now.
    MP_Error(DownloadErrors::FileUnusable, 0);
    return false;
}

void DownloadSocket::MP_FileSave(std::string data) {
    // An owner's handler that runs the event loop may bring the next read in
    // the middle of a call; it waits for its turn, in order.
    if (saving_) {
        pendingBody_ += data;
        return;
    }
    const Watch w = watch();
    saving_ = true;
    try {
        saveBytes(std::move(data));
        while (!gone(w) && !pendingBody_.empty())
            saveBytes(take(pendingBody_));
    } catch (const std::exception&) {
        if (!gone(w)) {
            LogModule::MG_ErrorLogPrint("DownloadSocket Error<MP_FileSave>");
            MP_Error(DownloadErrors::FileUnusable, 0);
        }
    }
    if (!gone(w))
        saving_ = false;
}

void DownloadSocket::saveBytes(std::string data) {
    if (!DownloadStream) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    if (ChunkCheck)
        saveChunked(data);
    else
        saveIdentity(std::move(data));
}

void DownloadSocket::saveIdentity(std::string data) {
    // Bytes past the announced length are no part of the file.
    body_.Take(data);
    switch (overlap_.Pass(data, body_.Done())) {
    case OverlapProof::Step::Waiting:
        return;
    case OverlapProof::Step::Differs:
        overlapDiffers();
        return;
    case OverlapProof::Step::Proven:
        // Just before the first byte goes on the file: the file must still
        // be the one whose bytes were compared, and the part goes on at its
        // end as it was then.
        if (!fileUnmoved())
            return;
        DownloadStream->SetPosition(static_cast<std::int64_t>(ResumeFileSize));
        if (!startWriting(false))
            return;
        break;
    case OverlapProof::Step::NotHeld:
        break;
    }
    if (FileBuffer.empty())
        FileBuffer = std::move(data);
    else
        FileBuffer += data;
    TotalSaveSize = written_.Of(DownloadStream.get()) + static_cast<double>(FileBuffer.size());
    if (static_cast<double>(FileBuffer.size()) >= FileBufferSize) {
        // Written before it is reported: an owner that stops the download
        // from the report finds the file holding what it was told.
        if (!written_.Write(DownloadStream.get(), std::move(FileBuffer))) {
            // A full disk or a lost file: the item ends with its error and
            // the slot is free again.
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        const Watch w = watch();
        I_FileSize(TotalFileSize, TotalSaveSize);
        if (gone(w))
            return;
    }
    if (body_.Done() && (TotalFileSize <= 0 || TotalSaveSize >= TotalFileSize))
        bodyComplete();
}

void DownloadSocket::saveChunked(const std::string& data) {
    if (ChunkFirstCheck) {
        ChunkFirstCheck = false;
        ChunkSize = -1;
    }
    std::string decoded;
    body_.Feed(data, decoded);
    TotalSaveSize = written_.Of(DownloadStream.get()) + static_cast<double>(decoded.size());
    if (!written_.Write(DownloadStream.get(), std::move(decoded))) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    const Watch w = watch();
    I_FileSize(TotalFileSize, TotalSaveSize);
    if (gone(w))
        return;
    if (body_.Malformed()) {
        MP_Error(DownloadErrors::SocketError, 0);
        return;
    }
    if (body_.Done())
        bodyDone();
}

void DownloadSocket::bodyDone() {
    // A chunked body is done with its last chunk.
    if (ChunkCheck)
        ChunkSize = 0;
    bodyComplete();
}

void DownloadSocket::overlapDiffers() {
    // Nothing of the answer was appended: the file is as it was.
    LogModule::MG_ErrorLogPrint("DownloadSocket overlap differs<" + FileName + ">");
    pendingBody_.clear();
    FileBuffer.clear();
    if (DownloadStream) {
        DownloadStream->Close();
        DownloadStream.reset();
    }
    written_.Forget();
    if (OverlapProof::WhenDifferent(ownedBefore_) == OverlapProof::Otherwise::ChooseAgain) {
        // Another's file (the user's, or one this program cannot tie to the
        // item) is never written over in place: the download chooses its
        // file again (a numbered name under the resuming policy, both files
        // staying whole; written aside under the overwriting one).
        SameFileName = OverlapProof::ChosenAgainUnder(SameFileName);
        Chosen.reset();
        claim_.Release();
    }
    // The item's own part is of another version: it is begun anew in its
    // place, from the whole answer. Whoever called in here is done with this
    // answer.
    life_.Bump();
    saving_ = false;
    anew_ = true;
    Close();
    ResumeCheck = false;
    ResumeFileSize = askFrom_ = 0;
    continuedFor_.clear();
    ifRange_.clear();
    overlap_.Reset();
    DownloadCheck = TrueDownloadCheck = false;
    FirstBuffer.clear();
    SecondBuffer.clear();
    // The answer goes through the folder step again: from the download
    // folder it began at, so that the rule gives the same folder, never one
    // made again inside it.
    if (saveRoot_.IsValid())
        DownloadFolder = saveRoot_;
    MP_DownloadStart2(DownloadFolder);
}

void DownloadSocket::bodyComplete() {
    // The connection has done its part; a long checksum check must not run
    // into the time-out.
    stopTimer();
    if (!MP_LastFileSave()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    // A file of a known total is whole only at exactly that length.
    if (TotalFileSize > 0 && static_cast<double>(DownloadItem.Length()) != TotalFileSize) {
        LogModule::MG_ErrorLogPrint("DownloadSocket Error<length not the total> " + FileName);
        MP_Error(DownloadErrors::BadStatus, status_);
        return;
    }
    const Watch w = watch();
    I_FileSize(TotalFileSize, TotalSaveSize);
    if (gone(w))
        return;
    FileBuffer.clear();
    checkAndFinish();
}

void DownloadSocket::alreadyWhole() {
    // Nothing more comes on this connection: the file on disk is the file.
    stopTimer();
    Close();
    TotalFileSize = TotalSaveSize = ResumeFileSize;
    FileValidator = continuedFor_.empty() ? answerValidator_ : continuedFor_;
    checkAndFinish();
}

void DownloadSocket::checkAndFinish() {
    const Watch w = watch();
    if (CRCHash.empty()) {
        MP_Final(true);
        return;
    }
    CRCHashCheck = true;
    auto reported = std::make_shared<bool>(false);
    EngineHooks::ChecksumCancel cancel = EngineHooks::StartChecksumCheck(
        DownloadItem, CRCHash, [this, w, reported](EngineHooks::ChecksumVerdict verdict) {
            if (*reported || gone(w))
                return;
            *reported = true;
            CRCHashFileCheck = nullptr;
            // A checker may report from a cooperative thread; the owner's
            // handlers run where socket events run.
            rt::runOnMainStack([&] { checksumReported(verdict); });
        });
    if (!gone(w) && !*reported)
        CRCHashFileCheck = std::move(cancel);
}

void DownloadSocket::checksumReported(EngineHooks::ChecksumVerdict verdict) {
    switch (verdict) {
    case EngineHooks::ChecksumVerdict::Match:
        MP_Final(true);
        return;
    case EngineHooks::ChecksumVerdict::Mismatch:
        MP_Final(false);
        return;
    case EngineHooks::ChecksumVerdict::CannotCheck:
        // Nothing was computed, so nothing is known to be wrong: the file
        // stays and is reported complete, but not verified.
        LogModule::MG_ErrorLogPrint("DownloadSocket checksum not checked<" + FileName + ">");
        CRCHashCheck = false;
        MP_Final(true);
        return;
    }
}

bool DownloadSocket::MP_LastFileSave() {
    if (!DownloadStream)
        return false;
    const bool written = written_.Write(DownloadStream.get(), std::move(FileBuffer));
    const bool closed = DownloadStream->Close();
    DownloadStream.reset();
    return written && closed;
}

void DownloadSocket::MP_Final(bool ok) {
    const Watch w = watch();
    try {
        finishFile(ok);
    } catch (const std::exception&) {
        if (!gone(w)) {
            LogModule::MG_ErrorLogPrint("DownloadSocket Error<MP_Finalize>");
            MP_Error(DownloadErrors::FileUnusable, 0);
        }
    }
}

void DownloadSocket::finishFile(bool ok) {
    const Watch w = watch();
    if (auto cancel = std::move(CRCHashFileCheck)) {
        CRCHashFileCheck = nullptr;
        cancel();
    }
    if (!ok) {
        if (DownloadStream)
            DownloadStream->Close();
        if (DownloadItem.IsValid())
            DownloadItem.Delete();
        MP_Error(DownloadErrors::ChecksumMismatch, 0);
        if (!w.alive.expired())
            Error();
        return;
    }
    // Everything is on disk before the owner hears of it, and before the
    // dates are set (a later write would move them).
    if (DownloadStream && !DownloadStream->Close()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    placeFile();
    DownloadComplete(TotalSaveSize, CRCHashCheck);
    if (gone(w))
        return;
    if (CommentCheck == 1)
        myglobal::MG_Comment(DownloadItem, HttpExchange::WithoutCredentials(OriginalURL));
    if (KakuchoshiCheck && kakuchoshi.empty()) {
        std::string lead;
        if (auto in = DownloadItem.OpenAsBinaryFile(false))
            lead = in->Read(256);
        kakuchoshi = EngineHooks::DetectFileType(lead);
        const std::string name = DownloadItem.Name();
        if (!kakuchoshi.empty() && !NameSafety::HasExtension(name, "." + kakuchoshi) &&
            (name.find('.') == std::string::npos || !KakuchoshiHogo)) {
            const std::string renamed = NameSafety::CleanName(name + "." + kakuchoshi);
            const rt::FolderItem before = DownloadItem;
            const FileNotes::Carried notes = FileNotes::Take(DownloadItem);
            if (!renamed.empty() && DownloadItem.SetName(renamed)) {
                FileNotes::Moved(before, DownloadItem, notes);
                FileName = renamed;
                SavedItem = DownloadItem;
            }
        }
    }
    MP_Initialize();
    Error();
}

// The whole file takes the place of the one it replaces, and is dated,
// before the owner hears of it, so that it is reported, commented and dated
// where it stays, and its notes speak of it as it stays.
void DownloadSocket::placeFile() {
    claim_.Keep();
    replacedClaim_.Keep();
    if (!ReplaceName.empty()) {
        const rt::FolderItem old = NameSafety::FileInFolder(saveRoot_, DownloadFolder, ReplaceName);
        DownloadItem = WriteAside::Replace(old, DownloadItem, DownloadItem.Name(), &replacedClaim_);
        FileName = DownloadItem.Name();
    }
    // The item's whole file, dated as it stays; what it began for that name
    // elsewhere goes.
    std::optional<rt::FolderItem::Date> date;
    if (ModifiedDateCheck && ModifiedDate)
        date = rt::FolderItem::Date(std::chrono::milliseconds(ModifiedDate->toMSecsSinceEpoch()));
    OwnFile::Finished(DownloadItem, Owner.key, date);
    OwnFile::Settle(DownloadFolder, Owner.key, Owner.holder, DownloadItem, forName_);
    SavedItem = DownloadItem;
}

// --- Timer and thread -------------------------------------------------------

void DownloadSocket::armTimer() {
    HttpExchange::ArmTimeOut(TimeOutTimer, TimeOutCheck, TimeOut);
}

void DownloadSocket::stopTimer() {
    HttpExchange::StopTimeOut(TimeOutTimer, TimeOutCheck);
}

void DownloadSocket::releaseThread() {
    pruneRetired();
    if (!DownloadDirectoryThread)
        return;
    if (inDirectoryReady_)
        retired_.push_back(std::move(DownloadDirectoryThread));
    else
        DownloadDirectoryThread.reset(); // kills a body that has not called back yet
}

void DownloadSocket::pruneRetired() {
    std::erase_if(retired_, [](const std::unique_ptr<DirectoryCreateThread>& t) {
        return t->State() == rt::Thread::NotRunning;
    });
}

// --- Header names and URL list-up -------------------------------------------

std::string DownloadSocket::MP_RegEX_META(const std::string& text) {
    return HeaderFields::Fold(text, "<META ");
}
std::string DownloadSocket::MP_RegEX_contentlength(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Length:");
}
std::string DownloadSocket::MP_RegEX_contentrange(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Range:");
}
std::string DownloadSocket::MP_RegEX_Refresh(const std::string& text) {
    return HeaderFields::Fold(text, "Refresh");
}
std::string DownloadSocket::MP_RegEX_http(const std::string& text) {
    return HeaderFields::Fold(text, "HTTP://");
}
std::string DownloadSocket::MP_RegEX_Content_Disposition(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Disposition:");
}
std::string DownloadSocket::MP_RegEX_SetCookie(const std::string& text) {
    return HeaderFields::Fold(text, "Set-Cookie:");
}
std::string DownloadSocket::MP_RegEX_TransferEncoding(const std::string& text) {
    return HeaderFields::Fold(text, "Transfer-Encoding: chunked");
}
std::string DownloadSocket::MP_RegEX_ContentType(const std::string& text) {
    return HeaderFields::Fold(text, "Content-Type:");
}

std::string DownloadSocket::MP_URLListup(const std::string& text) {
    return URLListup::First(text);
}

std::string DownloadSocket::MP_URLListup2(const std::string& text) {
    return URLListup::Address(text, true);
}

std::string DownloadSocket::MP_URLListupMeta(const std::string& page) const {
    return MetaRefresh::Resolved(page, OriginalURL, SSLcheck);
}
