#include "transfer/curlShell.h"

#include "base/myglobal.h"
#include "common/Authorization.h"
#include "common/HttpDate.h"
#include "common/LogModule.h"
#include "common/MimeTypes.h"
#include "common/TextCharset.h"
#include "common/URIed.h"
#include "common/WebURL.h"
#include "net/BegunVersion.h"
#include "net/CertificateRefusal.h"
#include "net/DownloadErrors.h"
#include "net/DownloadTarget.h"
#include "net/FileNameGuess.h"
#include "net/FileNotes.h"
#include "net/HttpExchange.h"
#include "net/JoinedSegments.h"
#include "net/NameSafety.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/RedirectResolver.h"
#include "net/SaveVolume.h"
#include "net/SplitFolders.h"
#include "net/WriteAside.h"
#include "runtime/MemoryFile.h"
#include "runtime/Text.h"
#include "settings/prefa.h"
#include "transfer/CurlDirectoryCreateThread.h"
#include "transfer/CurlRunCheck.h"
#include "transfer/CurlURL.h"
#include "transfer/FileCheck.h"
#include "transfer/curlTimer.h"

#include <algorithm>

#include <filesystem>
#include <optional>
#include <utility>

namespace {

// Found in PATH: /usr/bin/curl on Debian.
constexpr const char* kProgram = "curl";
constexpr int kProgressPeriodMs = 500;

bool isHttp(std::string_view url) {
    return rt::StartsWithCI(url, "http://") || rt::StartsWithCI(url, "https://");
}

bool isFtp(std::string_view url) {
    return rt::StartsWithCI(url, "ftp://");
}

std::string wholeNumber(double v) {
    return std::to_string(static_cast<long long>(v));
}

bool isStopByte(char c) {
    static constexpr std::string_view kStops = "\r\"><\\/\n:;*,\t|@&=+$";
    return kStops.find(c) != std::string_view::npos;
}

std::string_view field(std::string_view s, char sep, int n) {
    for (int i = 1; i < n; ++i) {
        const std::size_t at = s.find(sep);
        if (at == std::string_view::npos)
            return {};
        s.remove_prefix(at + 1);
    }
    return s.substr(0, s.find(sep));
}

// A file name in the query of a script's URL: "dl.cgi?id=1&file=a.zip" gives
// "a.zip" (the text after the last stop byte before the query's first ".",
// and an extension of exactly three bytes after it); a query without "."
// gives the text before the "?".
std::string nameFromQuery(std::string_view text) {
    const std::string_view q = field(text, '?', 2);
    if (q.find('.') == std::string_view::npos)
        return std::string(field(text, '?', 1));
    const std::string_view a = field(q, '.', 1);
    const std::string_view b = field(q, '.', 2);
    std::size_t start = a.size();
    while (start > 0 && !isStopByte(a[start - 1]))
        --start;
    const std::string_view n = a.substr(start);
    std::size_t end = 0;
    while (end < b.size() && !isStopByte(b[end]))
        ++end;
    const std::string_view e = b.substr(0, end);
    return e.size() == 3 ? std::string(n) + "." + std::string(e) : std::string(n);
}

// The extension the URL itself shows in its last five bytes: the text after
// the first "." there, up to a second one.
std::string urlExtension(std::string_view url) {
    const std::string_view tail = url.size() > 5 ? url.substr(url.size() - 5) : url;
    const std::size_t dot = tail.find('.');
    if (dot == std::string_view::npos)
        return {};
    const std::string_view ext = field(tail.substr(dot + 1), '.', 1);
    // "http://a.b/cd" ends in ".b/cd": a folder, no extension.
    if (ext.find_first_of("/\\") != std::string_view::npos)
        return {};
    return std::string(ext);
}

// curl's exit status for a connection closed without any answer.
constexpr int kCurlEmptyReply = 52;

} // namespace

curlShell::curlShell() {
    Mode = ModeAsynchronous;
    Shell::Completed = [this] {
        Event_Completed();
    };
    quietWatch_.Action = [this] {
        checkQuiet();
    };
}

curlShell::~curlShell() {
    alive_.reset();
    ++serial_;
    stopQuietWatch();
    myCurlDirectoryCreateThread.reset();
    CRCHashFileCheck.reset();
    mycURLTimer.reset();
    Shell::Close();
}

void curlShell::MP_Initialize() {
    ++serial_;
    stopQuietWatch();
    Shell::Close();
    dropForeignSegmentBytes();
    Mode = ModeAsynchronous;
    StartOK = false;
    DirectorySave = 0;
    Proxy.clear();
    ProxyPort = 0;
    Referer.clear();
    GetURL.clear();
    TrueFileName.clear();
    FileName.clear();
    SaveFileName.clear();
    SameFileName = 0;
    ReplaceName.clear();
    writtenAs_.clear();
    p_RedirectURL.clear();
    FormSendText.clear();
    LimitSpeed.clear();
    DownloadFolder = {};
    DownloadItem = {};
    stopTimer();
    ModifiedDate.reset();
    RedirectKinsi = 0;
    ScriptSelDLFolder.clear();
    UserAgent.clear();
    AuthorizationID.clear();
    AuthorizationPass.clear();
    AuthorizationOption = 0;
    SavedAccounts = false;
    SetCookie.clear();
    TimeOut = 0;
    CommentCheck = 0;
    CRCHash.clear();
    LastData.clear();
    CRCHashFileCheck.reset();
    SegmentSize = 0;
    FinalSegmentCheck = false;
    BunkatuCheck = false;
    IfRange.clear();
    AnsweredOtherBytes = false;
    TotalFileSize = 0;
    CustomHeaderCheck = false;
    CustomHeader = {};
    CustomHeaderUse = {};
    kakuchoshi.clear();
    KakuchoshiCheck = false;
    KakuchoshiHogo = false;
    DirectoryCreateCheck = false;
    p_Header200OK_Check = false;
    ModifiedDateCheck = false;
    CRLF = "\r\n";
    // A save-folder step still running belongs to the item just ended: it
    // must neither create its folders nor start a command for the next one.
    myCurlDirectoryCreateThread.reset();
    root_ = {};
    credentialOrigin_.clear();
    realms_.Reset();
    cookieOrigin_.clear();
    firstOrigin_.clear();
    stopsAtRedirects_ = false;
    starts_ = 0;
    resumed_ = false;
    probeValidator_.clear();
    continuedFor_.clear();
    lengthBefore_ = 0;
    proving_ = false;
    ownedBefore_ = false;
    seen_ = {};
    overlapProven_ = false;
    askFrom_ = 0;
    overlapVersion_.clear();
    overlapBytes_.reset();
    segmentHeld_ = 0;
    beginsFile_ = false;
    versionNoted_ = false;
    claim_.Release();
    replacedClaim_.Release();
    replaceChosen_ = false;
    forName_.clear();
    Owner = {};
    Chosen.reset();
    fileFolder_ = {};
    heads_.reset();
}

CurlRunCheck::Run curlShell::runOf(int exitCode, std::string heads) const {
    CurlRunCheck::Run run;
    run.exitCode = exitCode;
    run.heads = std::move(heads);
    run.http = isHttp(p_RedirectURL.empty() ? GetURL : p_RedirectURL);
    run.resumed = resumed_;
    run.segment = BunkatuCheck;
    run.ifRange = BunkatuCheck ? IfRange : continuedFor_;
    run.rangeFirst = (ID == 0 ? 0 : StartFileSize) + segmentHeld_;
    run.held = segmentHeld_;
    run.rangeLast = ID == 0             ? SegmentSize
                    : FinalSegmentCheck ? -1
                                        : StartFileSize + SegmentSize - 1;
    run.redirectsForbidden = RedirectKinsi != 0;
    run.probedLength = TotalFileSize;
    run.fileExists = DownloadItem.Exists() && !DownloadItem.Directory();
    run.fileLength = static_cast<double>(DownloadItem.Length());
    return run;
}

void curlShell::dropForeignSegmentBytes(const CurlRunCheck::Verdict& v) {
    // A segment answered with other bytes than its range (the whole file,
    // perhaps of a newer version, or another part): curl wrote them all the
    // same, and none of them may stay where the segment's belong, where a
    // restart of the segment would resume from. Bytes of an answer that
    // cannot be believed go as well; those the file held before the run
    // stay.
    if (!BunkatuCheck || v.ok || !DownloadItem.IsValid() || DownloadItem.Directory())
        return;
    if (v.otherBytes) {
        DownloadItem.Delete();
    } else if (v.untrusted && DownloadItem.Exists()) {
        std::error_code ec;
        std::filesystem::resize_file(DownloadItem.Path(), static_cast<std::uintmax_t>(segmentHeld_),
                                     ec);
        if (ec)
            DownloadItem.Delete();
    }
}

void curlShell::dropForeignSegmentBytes() {
    // A segment stopped while curl wrote it is judged as a finished run would
    // be; one stopped while its overlap was compared had nothing written.
    if (heads_ && BunkatuCheck && !proving_ &&
        isHttp(p_RedirectURL.empty() ? GetURL : p_RedirectURL))
        dropForeignSegmentBytes(CurlRunCheck::Judge(runOf(0, heads_->ReadAll())));
}

void curlShell::MP_Error(int code, int status) {
    fail(code, status, false);
}

void curlShell::fail(int code, int status, bool otherBytes) {
    const std::string name = FileName;
    const std::string url = GetURL;
    const std::string refused = std::exchange(refusal_, std::string());
    MP_Initialize();
    AnsweredOtherBytes = otherBytes;
    DownloadError(code, name, url,
                  refused.empty() ? DownloadErrors::FailureReason(code, status) : refused);
}

void curlShell::MP_DownloadProcess(int percent, const std::string& sizes,
                                   const std::string& timeLeft, const std::string& speed,
                                   const std::string& received) {
    // A part of another version is taken off as soon as its head is seen,
    // not only when curl has written all of it.
    if (heads_ && foreignPart(heads_->ReadAll())) {
        Shell::Close();
        dropForeignPart();
        return;
    }
    // A whole file begun by this run notes its version as soon as it is
    // there, so a stop or the program's end leaves it named for a later run.
    if (beginsFile_ && !versionNoted_ && DownloadItem.IsValid() && DownloadItem.Exists() &&
        !DownloadItem.Directory()) {
        versionNoted_ = true;
        BegunVersion::Mark(DownloadItem, probeValidator_);
    }
    DownloadProcess(percent, sizes, timeLeft, speed, received);
}

void curlShell::MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                                 const std::string& proxy, int proxyPort,
                                 const std::string& referer) {
    if (starts_ == 0)
        OwnPartGoneOn = {};
    // A server that redirects in a circle would start the item over forever.
    if (++starts_ > kMaxStarts) {
        MP_Error(DownloadErrors::TooManyRedirects, 0);
        return;
    }
    Proxy = proxy;
    ProxyPort = proxyPort;
    Referer = referer;
    Owner.Default(url, this);
    const CurlURL::Credentials credentials = CurlURL::TakeCredentials(url);
    GetURL = credentials.url;
    // The URL read once, as it is fetched: its origin scopes the account and
    // the cookies below.
    const WebURL::Reading read = WebURL::ReadingOf(GetURL);
    // A host browsers refuse to ask for is not asked for.
    if (read.valid && read.asciiHost.empty()) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    std::string savedId;
    std::string savedPass;
    if (credentials.found) {
        AuthorizationID = credentials.id;
        AuthorizationPass = credentials.pass;
        AuthorizationOption = 1;
        credentialOrigin_ = read.Origin();
    } else if (SavedAccounts && myglobal::MG_Authorization(read, savedId, savedPass)) {
        // A redirect may lead to another origin, or to another part of the
        // same one, with an account of its own.
        AuthorizationID = std::move(savedId);
        AuthorizationPass = std::move(savedPass);
        credentialOrigin_ = read.Origin();
    } else if (credentialOrigin_.empty()) {
        credentialOrigin_ = read.Origin();
    }
    if (cookieOrigin_.empty())
        cookieOrigin_ = read.Origin();
    if (firstOrigin_.empty())
        firstOrigin_ = read.Origin();
    TrueFileName = CurlURL::LastPart(GetURL);
    if (!BunkatuCheck) {
        FileName = SaveFileName.empty() ? NameSafety::CleanName(TrueFileName) : saveName();
        if (URIed::WithoutFragment(GetURL).ends_with('/'))
            FileName = "index.html";
    }
    // A proxy that cannot be used is refused, as the socket engines refuse
    // it: without a host curl would connect around the user's proxy to the
    // server itself.
    if (DownloadTarget::ProxyRefused(Proxy, ProxyPort)) {
        MP_Error(DownloadErrors::ProxyHalfGiven, 0);
        return;
    }
    // The socket engine refuses such a URL as well; curl would stop with a
    // code of its own, after the folder steps. The report names the URL and
    // the name, as every failure of the start does. So is an http or https
    // URL the socket engine takes for no URL to fetch (nothing after its host
    // as written, "http:\\host\x"): curl would read it its own way, at
    // another host than the one its account and cookies are chosen for.
    if (!CurlURL::PortUsable(GetURL) ||
        (WebURL::IsWebScheme(WebURL::SchemeOf(GetURL)) &&
         DownloadTarget::Parse(GetURL, "", 0, false).error == DownloadErrors::BadURL)) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    if (NameSafety::CleanName(FileName).empty()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    DownloadFolder = folder;
    if (!root_.IsValid())
        root_ = folder;
    if (!SaveVolume::Usable(folder) || folder.Locked()) {
        MP_Error(DownloadErrors::FolderUnusable, 0);
        return;
    }
    if (FormSendText.empty()) {
        MP_cURLstart(GetURL);
        return;
    }
    if (!BunkatuCheck) {
        const std::string guessed = NameSafety::CleanName(MP_FileNameGuess(FileName));
        if (!guessed.empty())
            FileName = guessed;
    }
    if (DirectorySave >= 1)
        MP_DirectoryCreate(DownloadFolder, GetURL);
    else
        MP_DownloadStart2("");
}

void curlShell::MP_cURLstart(const std::string&) {
    if (IsRunning()) {
        MP_Error(DownloadErrors::TimeOut, 0);
        return;
    }
    // An ftp URL is probed as well: curl asks the server for the file's time
    // and size (MDTM, SIZE), the only names ftp has for a version of it.
    const CurlArguments::Command cmd =
        CurlArguments::Probe(request(URIed::MG_RequestTarget(GetURL)));
    StartOK = false;
    Mode = ModeAsynchronous;
    WorkingDirectory.clear();
    StandardInput = cmd.config;
    InheritedDescriptors.clear();
    Execute(kProgram, cmd.args);
    watchQuiet();
}

CurlArguments::Request curlShell::request(const std::string& url) const {
    CurlArguments::Request r;
    // The fragment names a place in the answer and is never asked for; curl
    // is asked for what a browser asks for (backslashes as "/").
    r.url = URIed::AceURL(URIed::WithoutFragment(WebURL::AsAsked(url)));
    r.followRedirects = RedirectKinsi == 0;
    r.referer = Referer;
    r.userAgent = UserAgent;
    r.proxy = Proxy;
    r.proxyPort = ProxyPort;
    r.customHeaderCheck = CustomHeaderCheck;
    r.customHeader = CustomHeader;
    r.customHeaderUse = CustomHeaderUse;
    // Credentials and cookies go only to the server they were given for, not
    // to whatever host a redirect names.
    const std::string origin = CurlURL::Origin(r.url);
    if (origin == cookieOrigin_)
        r.cookies = SetCookie;
    r.customCredentials = origin == firstOrigin_;
    r.connectTimeout = TimeOut;
    r.sendCredentials =
        AuthorizationOption == 1 && !AuthorizationPass.empty() && origin == credentialOrigin_;
    r.id = AuthorizationID;
    r.pass = AuthorizationPass;
    return r;
}

void curlShell::Event_Completed() {
    stopQuietWatch();
    commandEnded(Result(), ExitCode());
}

void curlShell::commandEnded(const std::string& output, int exitCode) {
    if (proving_)
        overlapEnded(exitCode);
    else if (StartOK)
        downloadEnded(output, exitCode);
    else
        probeEnded(output, exitCode);
}

void curlShell::probeEnded(const std::string& output, int exitCode) {
    // The probe runs silent (-s): a host that cannot be reached shows only in
    // curl's exit status, and in its one line of words (-S), which name a
    // certificate it refused. A probe kept from following a redirect ends
    // with 47 at it, and the engine follows it.
    // A server may refuse HEAD alone (presigned storage URLs, download
    // scripts answer it 403 or 404, or close without a word) and answer GET
    // with the file: a refused or failed HEAD says nothing about the file,
    // and the download's own GET answers for it (its error answer is the
    // item's error).
    const bool headFailed = exitCode == kCurlEmptyReply && !isFtp(GetURL);
    if (exitCode != 0 && !(exitCode == 47 && stopsAtRedirects_) && !headFailed) {
        const CurlRunCheck::ExitFailure f = CurlRunCheck::OfExit(exitCode);
        refusal_ = CertificateRefusal::ReportCurl(exitCode, output, GetURL);
        MP_Error(exitCode == -1 ? DownloadErrors::SocketError : f.code, f.status);
        return;
    }
    if (isFtp(GetURL)) {
        probeFtp(CurlProbe::ReadFtp(output));
        return;
    }
    if (headFailed) {
        goOnAfterProbe(DirectorySave >= 1);
        return;
    }
    const CurlProbe::Answer answer = CurlProbe::Read(output, tunnelled());
    const int status = answer.status;
    if (status == 200) {
        probe200(answer);
    } else if (status >= 300 && status <= 309) {
        probeRedirect(answer);
    } else if (status == 400 || status == 403 || status == 404) {
        goOnAfterProbe(DirectorySave >= 1);
    } else if (status == 401) {
        // Each realm of each origin is answered once, as the socket engines
        // answer it. The probe asks again with the account: what the answer
        // then says (a redirect into another realm or to another origin
        // among them) is followed here, each hop with the account kept for
        // it, rather than by curl with this one.
        if (AuthorizationPass.empty() || !realms_.FirstAt(CurlURL::Origin(GetURL), answer.realm)) {
            MP_Error(DownloadErrors::AuthorizationFailed, 0);
            return;
        }
        AuthorizationOption = 1;
        MP_cURLstart(GetURL);
    } else if (status == 416) {
        MP_Error(DownloadErrors::SameNameOrRange, 416);
    } else if (status == 0) {
        MP_Error(DownloadErrors::BadURL, 0);
    } else {
        // The download itself tells whether this answer holds a file.
        MP_DownloadStart2("");
    }
}

bool curlShell::tunnelled() const {
    return !Proxy.empty() && rt::StartsWithCI(GetURL, "https://");
}

void curlShell::goOnAfterProbe(bool folderStep) {
    if (folderStep)
        MP_DirectoryCreate(DownloadFolder, GetURL);
    else
        MP_DownloadStart2("");
}

void curlShell::probe200(const CurlProbe::Answer& a) {
    p_Header200OK_Check = true;
    TotalFileSize = a.hasLength ? a.length : -1;
    if (a.hasLength && DownloadRestriction > 0 && TotalFileSize <= DownloadRestriction) {
        MP_Error(DownloadErrors::SizeRestricted, 0);
        return;
    }
    if (!a.contentType.empty()) {
        const std::string ext = myglobal::TypeTableExtension(a.contentType);
        if (!ext.empty()) {
            const std::string own = urlExtension(URIed::WithoutFragment(GetURL));
            kakuchoshi = "." + (own.empty() ? ext : own);
        }
    }
    if (a.hasDisposition && !BunkatuCheck) {
        // Servers send the name in the page's encoding, often Shift_JIS.
        const std::string name =
            NameSafety::CleanName(MP_FileNameGuess(myglobal::MG_textconUni(a.dispositionName)));
        if (!name.empty())
            FileName = name;
    }
    probeValidator_ = a.validator;
    if (!a.lastModified.empty())
        ModifiedDate = myglobal::MG_GetGMT_Date(a.lastModified);
    if (SetCookie.empty() && !a.cookies.empty()) {
        SetCookie = a.cookies;
        cookieOrigin_ = CurlURL::Origin(GetURL);
    }
    goOnAfterProbe(DirectorySave >= 1);
}

void curlShell::probeFtp(const CurlProbe::FtpAnswer& a) {
    p_Header200OK_Check = true;
    // A whole file is then held to the server's size (CurlRunCheck), never
    // a segment's range that a redirect led to an ftp URL.
    if (!BunkatuCheck)
        TotalFileSize = a.hasLength ? a.length : -1;
    probeValidator_ = a.version;
    goOnAfterProbe(DirectorySave >= 1);
}

void curlShell::probeRedirect(const CurlProbe::Answer& a) {
    if (RedirectKinsi != 0) {
        MP_Error(DownloadErrors::RedirectRefused, 0);
        return;
    }
    if (!a.hasLocation || a.location.empty()) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    const std::string url =
        RedirectResolver::Resolve(a.location, GetURL, rt::StartsWithCI(GetURL, "https://"));
    if (url.empty()) {
        MP_Error(DownloadErrors::BadURL, 0);
        return;
    }
    p_RedirectURL = url;
    if (!BunkatuCheck) {
        std::string name;
        if (SaveFileName.empty()) {
            TrueFileName = CurlURL::LastPart(url);
            name = TrueFileName;
        } else {
            name = saveName();
        }
        name = NameSafety::CleanName(name.substr(0, name.find('?')));
        if (!name.empty())
            FileName = name;
    }
    // Every target is probed in its turn, so each redirect of a chain is
    // resolved here and none by curl; the save-folder step runs once.
    if (DirectorySave <= 0 || DirectoryCreateCheck)
        MP_DownloadStart(url, DownloadFolder, Proxy, ProxyPort, GetURL);
    else
        MP_DirectoryCreate(DownloadFolder, url);
}

void curlShell::MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url) {
    if (DirectoryCreateCheck) {
        MP_DownloadStart2("");
        return;
    }
    DirectoryCreateCheck = true;
    auto thread = std::make_unique<CurlDirectoryCreateThread>();
    thread->f = folder;
    thread->inURL = url;
    thread->myDirectory = DirectorySave;
    thread->ScriptSelDLFolder = ScriptSelDLFolder;
    thread->myShell = this;
    thread->myShellAlive = alive_;
    thread->myRun = serial_;
    myCurlDirectoryCreateThread = std::move(thread);
    myCurlDirectoryCreateThread->Run();
}

void curlShell::MP_DirectoryReady(const rt::FolderItem& folder, unsigned run) {
    if (run != serial_)
        return;
    DownloadFolder = folder;
    if (!p_Header200OK_Check && !p_RedirectURL.empty())
        MP_DownloadStart(p_RedirectURL, DownloadFolder, Proxy, ProxyPort, GetURL);
    else
        MP_DownloadStart2("");
}

void curlShell::MP_DownloadStart2(const std::string&) {
    const Watch w = watch();
    if (BunkatuCheck) {
        SplitFolders::Passing(SplitFolders::Point::Entering, ID);
        if (gone(w))
            return;
    }
    bool resume = false;
    // The policy is for the file itself; a segment's name is the program's
    // own, in a folder of its own.
    if (!BunkatuCheck) {
        resume = MP_FileCheck();
        if (gone(w))
            return;
    }
    if (GetURL.empty())
        return;
    DownloadStart(SaveFileName.empty() ? FileName : SaveFileName, DownloadFolder);
    if (gone(w))
        return;

    if (BunkatuCheck) {
        fileFolder_ = DownloadFolder;
        // The item's own segment folder: the one its owner decided, never
        // another, and none chosen here; one that another item began is
        // never written into.
        if (!OwnFile::IsItemsSegmentFolder(SegmentFolderDecided, DownloadFolder, Owner.key,
                                           Owner.holder)) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        DownloadFolder = SegmentFolderDecided;
    }
    DownloadItem = NameSafety::FileInFolder(root_, DownloadFolder, FileName);
    if (!DownloadItem.IsValid()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    FileName = DownloadItem.Name();
    writtenAs_ = FileName;
    claim_.Release();
    claim_ = FileClaims::Take(DownloadItem, Owner.holder);
    if (!claim_.Held()) {
        // Another run of this program writes that file now, or another
        // process does (a copy of the program, or a curl that outlived one):
        // the file cannot be used, which is no "same name" ending that a
        // window would count as the user's choice.
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    StartOK = true;
    if (IsRunning()) {
        MP_Error(DownloadErrors::TimeOut, 0);
        return;
    }
    runDownload(resume);
}

void curlShell::runDownload(bool resume) {
    heads_ = std::make_unique<rt::MemoryFile>("curl-heads");
    if (!heads_->IsOpen()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    // An empty file (the claim makes one) holds nothing to continue.
    const bool onDisk =
        DownloadItem.Exists() && !DownloadItem.Directory() && DownloadItem.Length() > 0;
    continuedFor_.clear();
    // The file as the check begins: the continue finds it so (Unmoved).
    seen_ = OverlapProof::LookAt(DownloadItem);
    lengthBefore_ = onDisk ? static_cast<double>(seen_.length) : 0;
    const bool proven = std::exchange(overlapProven_, false);
    // Known without a request not to be the server's file.
    bool otherFile = false;
    if (!BunkatuCheck && onDisk && resume) {
        ownedBefore_ = OwnFile::Read(DownloadItem).owner == Owner.key;
        if (isFtp(GetURL) && !ownedBefore_) {
            // A file the item did not begin names no version of an ftp
            // server's: its last bytes alone tell whether it is the server's
            // file, and one longer than that is not.
            continuedFor_ = probeValidator_;
            otherFile = TotalFileSize >= 0 && lengthBefore_ > TotalFileSize;
        } else {
            // An ftp server that names no version leaves nothing to tell the
            // item's bytes from another version's, and bytes past its file's
            // size are of none it has: such a part is written anew.
            if (isFtp(GetURL) && (probeValidator_.empty() || lengthBefore_ > TotalFileSize))
                resume = false;
            // A file begun for another version than the server's now is
            // written anew; one written anew loses its older note at once (as
            // it is begun, below), so that a run stopped before its own note
            // never passes for that version.
            if (resume) {
                const std::optional<std::string> version =
                    OverlapProof::ContinuedFor(DownloadItem, Owner.key, IfRange, probeValidator_);
                if (version) {
                    continuedFor_ = *version;
                } else if (OverlapProof::WhenDifferent(ownedBefore_) ==
                           OverlapProof::Otherwise::ChooseAgain) {
                    // Not the item's: never written anew in place.
                    chooseAgain();
                    return;
                } else {
                    resume = false;
                }
            }
        }
        // The overlap proved the bytes of the version its answer named.
        if (resume && proven && !overlapVersion_.empty())
            continuedFor_ = overlapVersion_;
    }
    if (!BunkatuCheck && onDisk && resume && !proven &&
        (otherFile ||
         !OverlapProof::Proven(DownloadItem, Owner.key, continuedFor_, probeValidator_))) {
        if (otherFile)
            overlapDiffers();
        else
            startOverlap(
                static_cast<double>(OverlapProof::From(static_cast<std::int64_t>(lengthBefore_))));
        return;
    }
    const std::string ifRange = runIfRange();
    // The file names its item before curl writes a byte: a stop, a crash or
    // a restart finds it the item's own, and no other item's. A part written
    // aside names the file it replaces.
    if (!BunkatuCheck && (!OwnFile::Begin(DownloadItem, Owner.key, forName_) ||
                          !WriteAside::Note(DownloadItem, ReplaceName))) {
        noteNotKept();
        return;
    }
    if (!BunkatuCheck && onDisk && !resume)
        BegunVersion::Mark(DownloadItem, "");
    // A segment goes on from the bytes its file holds for the version asked
    // for, as the segment socket does (BegunVersion::SegmentHeld); under any
    // other policy, or for bytes of no or another version, it is written
    // anew. Its file (the claim has made it by now) names that version, and
    // one written anew is emptied first, so that a run cut off at any point,
    // before curl's first byte too, leaves a prefix of the segment that
    // names the version it is of, for a later start by either engine.
    segmentHeld_ = 0;
    if (BunkatuCheck) {
        const double whole = ID == 0 ? SegmentSize + 1 : SegmentSize;
        const std::optional<double> held = BegunVersion::SegmentHeld(
            DownloadItem, Owner.key, Owner.holder, IfRange, {ID == 0 ? 0 : StartFileSize, whole});
        if (held && whole > 0 && *held >= whole && JoinedSegments::Gone(DownloadItem)) {
            // Appended to segment 0 by a join cut off since: whole there, and
            // the empty file the claim made of its name goes again.
            segmentHeld_ = *held;
            heads_.reset();
            claim_.Release();
            finishFile("");
            return;
        }
        // Named the item's before anything of it is cut.
        if (!OwnFile::Begin(DownloadItem, Owner.key, {})) {
            noteNotKept();
            return;
        }
        std::error_code ec;
        // An empty file is left as it is: a truncated file is written out
        // at its close on ext4.
        if (held && *held <= 0 && onDisk && DownloadItem.Length() > 0)
            std::filesystem::resize_file(DownloadItem.Path(), 0, ec);
        if (!held || ec) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return;
        }
        if (!BegunVersion::Mark(DownloadItem, IfRange)) {
            noteNotKept();
            return;
        }
        segmentHeld_ = *held;
        // Bytes that no strong version vouches for are compared first: the
        // overlap before their end, within the segment, by a run of its own.
        if (segmentHeld_ > 0 && !proven) {
            const auto from = static_cast<double>(OverlapProof::SegmentFrom(
                DownloadItem, Owner.key, IfRange, static_cast<std::int64_t>(segmentHeld_)));
            if (from < segmentHeld_) {
                lengthBefore_ = segmentHeld_;
                ownedBefore_ = true;
                startOverlap(from);
                return;
            }
        }
        if (whole > 0 && segmentHeld_ >= whole) {
            // The whole segment is on disk already: nothing to ask for.
            heads_.reset();
            claim_.Keep();
            claim_.Release();
            finishFile("");
            return;
        }
    }
    // curl is asked to continue any file under the first policy, also one
    // that is not there yet: this run begins the file unless it continues
    // bytes already on disk.
    beginsFile_ = !BunkatuCheck && (!resume || !onDisk);
    versionNoted_ = false;
    // The claim has made the file already: its version is noted before curl
    // writes a byte, so that a run ended before its first progress (the
    // program stopped or killed) never leaves bytes that name no version, to
    // be continued later with another version's.
    if (beginsFile_ && DownloadItem.Exists() && !DownloadItem.Directory()) {
        versionNoted_ = true;
        BegunVersion::Mark(DownloadItem, probeValidator_);
    }
    resumed_ = !BunkatuCheck && resume;
    CurlArguments::Request r =
        request(p_RedirectURL.empty() ? URIed::MG_RequestTarget(GetURL) : p_RedirectURL);
    // A file on disk goes on from the end it had when it was checked, not
    // from whatever end curl finds when it starts.
    if (resumed_ && onDisk)
        r.continueAt = wholeNumber(lengthBefore_);
    if (BunkatuCheck) {
        // The range goes on after the bytes the segment's file holds.
        const std::string first = wholeNumber((ID == 0 ? 0 : StartFileSize) + segmentHeld_);
        if (ID == 0)
            r.range = first + "-" + wholeNumber(SegmentSize);
        else if (FinalSegmentCheck)
            r.range = first + "-";
        else
            r.range = first + "-" + wholeNumber(StartFileSize + SegmentSize - 1);
        if (segmentHeld_ > 0)
            r.continueAt = first;
    }
    r.ifRange = ifRange;
    r.resume = resumed_;
    FileValidator.clear();
    r.form = FormSendText;
    r.output = FileName;
    r.limitSpeed = LimitSpeed;
    r.headerFile = heads_->Path();
    stopsAtRedirects_ = r.followRedirects && CurlArguments::StopsAtRedirects(r);
    const CurlArguments::Command cmd = CurlArguments::Download(r);

    Mode = ModeAsynchronous;
    WorkingDirectory = DownloadFolder.Path().string();
    StandardInput = cmd.config;
    // curl writes its heads through this descriptor, and holds the file's
    // lock with the claim's for as long as it runs.
    InheritedDescriptors = {heads_->Descriptor()};
    if (claim_.Descriptor() >= 0)
        InheritedDescriptors.push_back(claim_.Descriptor());
    Execute(kProgram, cmd.args);
    mycURLTimer = std::make_unique<curlTimer>();
    mycURLTimer->mycURLShell = this;
    mycURLTimer->SetPeriod(kProgressPeriodMs);
    mycURLTimer->SetMode(rt::Timer::ModeMultiple);
    watchQuiet();
}

std::string curlShell::runIfRange() const {
    return BunkatuCheck ? IfRange
                        : OverlapProof::IfRange(DownloadItem, Owner.key, IfRange, continuedFor_);
}

double curlShell::rangeBase() const {
    return BunkatuCheck && ID != 0 ? StartFileSize : 0;
}

void curlShell::startOverlap(double from) {
    const std::string url = p_RedirectURL.empty() ? URIed::MG_RequestTarget(GetURL) : p_RedirectURL;
    askFrom_ = from;
    overlapBytes_ = std::make_unique<rt::MemoryFile>("curl-overlap");
    if (!overlapBytes_->IsOpen()) {
        MP_Error(DownloadErrors::FileUnusable, 0);
        return;
    }
    CurlArguments::Request r = request(url);
    r.range =
        wholeNumber(rangeBase() + askFrom_) + "-" + wholeNumber(rangeBase() + lengthBefore_ - 1);
    // A version the file is known to hold (a segment's: the one every
    // segment asks for), whose server answers a change with its whole file;
    // the server's answer now is none.
    r.ifRange = runIfRange();
    r.form = FormSendText;
    r.output = overlapBytes_->Path();
    r.limitSpeed = LimitSpeed;
    r.headerFile = heads_->Path();
    // A whole file in answer is refused before its first byte (an ftp
    // server's size is its whole file's, which the range does not change).
    if (isHttp(url))
        r.maxFileSize = lengthBefore_ - askFrom_;
    stopsAtRedirects_ = r.followRedirects && CurlArguments::StopsAtRedirects(r);
    const CurlArguments::Command cmd = CurlArguments::Download(r);
    proving_ = true;
    Mode = ModeAsynchronous;
    WorkingDirectory = DownloadFolder.Path().string();
    StandardInput = cmd.config;
    InheritedDescriptors = {heads_->Descriptor(), overlapBytes_->Descriptor()};
    Execute(kProgram, cmd.args);
    watchQuiet();
}

void curlShell::overlapEnded(int exitCode) {
    proving_ = false;
    stopQuietWatch();
    Shell::Close();
    const std::string url = p_RedirectURL.empty() ? URIed::MG_RequestTarget(GetURL) : p_RedirectURL;
    const std::string heads = heads_ ? heads_->ReadAll() : std::string();
    const std::string bytes = overlapBytes_ ? overlapBytes_->ReadAll() : std::string();
    overlapBytes_.reset();
    // Those heads are the overlap's: no segment's run is judged by them when
    // the item ends (nothing of that answer was written).
    heads_.reset();
    if (exitCode == 47 && stopsAtRedirects_) {
        followStoppedRedirect(heads);
        return;
    }
    CurlRunCheck::OverlapRun run;
    run.exitCode = exitCode;
    run.heads = heads;
    run.http = isHttp(url);
    run.redirectsForbidden = RedirectKinsi != 0;
    run.from = rangeBase() + askFrom_;
    run.held = rangeBase() + lengthBefore_;
    run.version = BunkatuCheck ? IfRange : continuedFor_;
    const CurlRunCheck::OverlapVerdict v = CurlRunCheck::JudgeOverlap(run);
    if (v.kind == CurlRunCheck::OverlapVerdict::Kind::Failed) {
        // Nothing was learnt of the file, and nothing written to it. A
        // segment answered with other bytes than its range (a part of
        // another version, or from elsewhere) tells its owner so, as the
        // segment's own run would.
        claim_.Release();
        fail(v.code, v.status, BunkatuCheck && (v.status == 200 || v.status == 206));
        return;
    }
    if (v.kind == CurlRunCheck::OverlapVerdict::Kind::Whole && BunkatuCheck) {
        // A segment is fetched only from a server that grants ranges: its
        // whole file is no segment, and nothing of it is stored.
        claim_.Release();
        fail(DownloadErrors::BadStatus, v.status, true);
        return;
    }
    if (v.kind == CurlRunCheck::OverlapVerdict::Kind::Whole) {
        // The server grants no range: the file is fetched again, whole. The
        // item's own part is written anew with it, as for any resume the
        // server does not grant; another's file gets it under the name
        // chosen again.
        wholeAnswered();
        return;
    }
    if (v.kind == CurlRunCheck::OverlapVerdict::Kind::Different ||
        OverlapProof::Compare(DownloadItem, static_cast<std::int64_t>(askFrom_),
                              static_cast<std::int64_t>(lengthBefore_),
                              bytes) != OverlapProof::State::Equal) {
        overlapDiffers();
        return;
    }
    if (BunkatuCheck) {
        // The segment's bytes are the server's: the rest of its range goes
        // on after them, or a whole segment is complete without more.
        overlapProven_ = true;
        runDownload(true);
        return;
    }
    // The file must still be the one whose bytes were compared as the
    // continue goes on with it (or finds it whole).
    if (!OverlapProof::Unmoved(DownloadItem, seen_, static_cast<std::int64_t>(askFrom_),
                               std::string_view(bytes).substr(
                                   0, static_cast<std::size_t>(lengthBefore_ - askFrom_)))) {
        LogModule::MG_ErrorLogPrint("curlShell file changed during the check<" + FileName + ">");
        claim_.Release();
        fail(DownloadErrors::FileUnusable, 0, false);
        return;
    }
    if (!v.validator.empty())
        continuedFor_ = v.validator;
    const double total = run.http ? v.total : TotalFileSize;
    if (total == lengthBefore_) {
        provenWhole();
        return;
    }
    overlapProven_ = true;
    overlapVersion_ = v.validator;
    runDownload(true);
}

void curlShell::overlapDiffers() {
    // Nothing of the answer was written: the file is as it was.
    LogModule::MG_ErrorLogPrint("curlShell overlap differs<" + FileName + ">");
    if (OverlapProof::WhenDifferent(ownedBefore_) == OverlapProof::Otherwise::BeginAnew) {
        // The item's own part is of another version: written anew in its
        // place. A segment's file is emptied first, so that its range is
        // asked for from the segment's first byte.
        if (BunkatuCheck) {
            std::error_code ec;
            std::filesystem::resize_file(DownloadItem.Path(), 0, ec);
            if (ec) {
                claim_.Release();
                fail(DownloadErrors::FileUnusable, 0, false);
                return;
            }
        }
        runDownload(false);
        return;
    }
    chooseAgain();
}

void curlShell::chooseAgain() {
    // Another's file (the user's, or one this program cannot tie to the
    // item) is never written over in place: the download chooses its file
    // again (a numbered name under the resuming policy, both files staying
    // whole; written aside under the overwriting one).
    SameFileName = OverlapProof::ChosenAgainUnder(SameFileName);
    Chosen.reset();
    claim_.Release();
    StartOK = false;
    MP_DownloadStart2("");
}

void curlShell::wholeAnswered() {
    if (OverlapProof::WhenWhole(ownedBefore_) == OverlapProof::Otherwise::BeginAnew)
        runDownload(false);
    else
        chooseAgain();
}

void curlShell::provenWhole() {
    heads_.reset();
    if (!OwnFile::Begin(DownloadItem, Owner.key, forName_) ||
        !WriteAside::Note(DownloadItem, ReplaceName)) {
        noteNotKept();
        return;
    }
    FileValidator = continuedFor_;
    if (!FileValidator.empty())
        BegunVersion::Mark(DownloadItem, FileValidator);
    claim_.Keep();
    claim_.Release();
    finishFile("");
}

void curlShell::noteNotKept() {
    LogModule::MG_ErrorLogPrint("curlShell Error<note not kept> " + FileName);
    MP_Error(DownloadErrors::FileUnusable, 0);
}

void curlShell::watchQuiet() {
    const int limit = HttpExchange::TimeOutPeriod(TimeOut * 1000.0);
    lastReceived_ = received();
    lastActivity_ = std::chrono::steady_clock::now();
    quietWatch_.SetPeriod(std::clamp(limit / 4, 50, 500));
    quietWatch_.SetMode(rt::Timer::ModeMultiple);
}

void curlShell::stopQuietWatch() {
    quietWatch_.SetMode(rt::Timer::ModeOff);
}

std::uint64_t curlShell::received() const {
    // The probe writes the heads to its output; the download command writes
    // its meter there every second whatever arrives, and the heads and the
    // body (unbuffered) into their files.
    if (!StartOK)
        return Result().size();
    std::uint64_t n = heads_ ? heads_->Size() : 0;
    if (overlapBytes_)
        n += overlapBytes_->Size();
    if (DownloadItem.IsValid() && DownloadItem.Exists() && !DownloadItem.Directory())
        n += static_cast<std::uint64_t>(DownloadItem.Length());
    return n;
}

void curlShell::checkQuiet() {
    if (!IsRunning()) {
        stopQuietWatch();
        return;
    }
    // An answer to the overlap longer than the range (a whole file of no
    // announced length) is no proof, and is not read to its end.
    if (proving_ && overlapBytes_ &&
        static_cast<double>(overlapBytes_->Size()) > lengthBefore_ - askFrom_) {
        stopQuietWatch();
        Shell::Close();
        overlapEnded(63);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t n = received();
    if (n != lastReceived_) {
        lastReceived_ = n;
        lastActivity_ = now;
        return;
    }
    const auto limit = std::chrono::milliseconds(HttpExchange::TimeOutPeriod(TimeOut * 1000.0));
    if (now - lastActivity_ < limit)
        return;
    // Nothing came for the whole time-out: the command is ended as curl
    // ends one that timed out (exit status 28).
    stopQuietWatch();
    const std::string output = Result();
    Shell::Close();
    commandEnded(output, 28);
}

void curlShell::downloadEnded(const std::string& output, int exitCode) {
    const Watch w = watch();
    stopQuietWatch();
    if (mycURLTimer && exitCode == 0) {
        // The last meter line (100 %) may have come after the last tick.
        mycURLTimer->Event_Action();
        if (gone(w))
            return;
    }
    stopTimer();
    Shell::Close();

    const CurlRunCheck::Run run = runOf(exitCode, heads_ ? heads_->ReadAll() : "");
    heads_.reset();
    if (exitCode == 47 && stopsAtRedirects_) {
        followStoppedRedirect(run.heads);
        return;
    }
    if (foreignPart(run.heads)) {
        dropForeignPart();
        return;
    }
    const CurlRunCheck::Verdict v = CurlRunCheck::Judge(run);
    if (v.otherSpan) {
        dropForeignPart();
        return;
    }
    if (v.cutTo >= 0) {
        std::error_code ec;
        std::filesystem::resize_file(DownloadItem.Path(), static_cast<std::uintmax_t>(v.cutTo), ec);
        if (ec) {
            claim_.Release();
            fail(DownloadErrors::FileUnusable, 0, false);
            return;
        }
    }
    if (v.anew) {
        // The server sent the whole file instead of the rest, and curl would
        // not add it to the part: it is fetched again, whole.
        wholeAnswered();
        return;
    }
    if (!BunkatuCheck) {
        // ftp answers with no head that names a version: the file holds the
        // one it was continued for, or the one the probe named.
        FileValidator = isFtp(GetURL)
                            ? (resumed_ ? continuedFor_ : probeValidator_)
                            : CurlRunCheck::WrittenVersion(run.heads, exitCode, continuedFor_);
        // A run that continued a file and cannot name the version it left
        // (no answer, after a restart that knows no IfRange) leaves the
        // file's own note as it was.
        if (run.fileExists && (beginsFile_ || !FileValidator.empty()))
            BegunVersion::Mark(DownloadItem, FileValidator);
    }
    if (!v.ok) {
        dropForeignSegmentBytes(v);
        claim_.Release();
        int code = v.code;
        // curl could not be started in a folder that is there: no curl.
        if (exitCode == -1 && DownloadFolder.Directory())
            code = DownloadErrors::SocketError;
        refusal_ = CertificateRefusal::ReportCurl(exitCode, output, GetURL);
        fail(code, v.status, v.otherBytes);
        return;
    }
    if (BunkatuCheck && run.fileExists)
        BegunVersion::Mark(DownloadItem, IfRange);
    claim_.Keep();
    claim_.Release();
    finishFile(output);
}

void curlShell::followStoppedRedirect(const std::string& heads) {
    // curl wrote nothing of that answer: the engine follows it, as after a
    // probe. The form went with the request that was redirected. The start
    // over decides the folder and the name as the first start did: from the
    // file's folder (a segment's folder is entered again, not below itself),
    // and with no hold on a file this run meant to replace, which would
    // otherwise count as another download's file.
    claim_.Release();
    if (replaceChosen_) {
        replacedClaim_.Release();
        ReplaceName.clear();
        replaceChosen_ = false;
    }
    if (BunkatuCheck && fileFolder_.IsValid())
        DownloadFolder = fileFolder_;
    FormSendText.clear();
    StartOK = false;
    probeRedirect(CurlProbe::Read(heads, tunnelled()));
}

bool curlShell::foreignPart(const std::string& heads) const {
    // A segment's run is judged as a whole (CurlRunCheck).
    return !BunkatuCheck && resumed_ && DownloadItem.IsValid() && !DownloadItem.Directory() &&
           CurlRunCheck::PartOfAnotherVersion(heads, continuedFor_);
}

void curlShell::dropForeignPart() {
    // curl appends whatever part it is sent; a server that ignores If-Range
    // sends one of its new version. The file goes back to the bytes it held.
    std::error_code ec;
    std::filesystem::resize_file(DownloadItem.Path(), static_cast<std::uintmax_t>(lengthBefore_),
                                 ec);
    FileValidator = continuedFor_;
    MP_Error(DownloadErrors::BadStatus, 206);
}

void curlShell::finishFile(const std::string& output) {
    if (!BunkatuCheck)
        correctName();
    // An expected text that names no checksum cannot be checked; the file is
    // kept and reported unverified, never deleted for it.
    if (!CRCHash.empty() && DownloadItem.IsValid() && FileCheck::KindOf(CRCHash) != 0) {
        LastData = output;
        CRCHashFileCheck = std::make_unique<FileCheck>();
        CRCHashFileCheck->Checked = [this](FileCheck::Verdict v) {
            checksumChecked(v);
        };
        CRCHashFileCheck->MP_CheckStart(DownloadItem, CRCHash);
        return;
    }
    complete(output, false);
}

void curlShell::correctName() {
    if (!DownloadItem.IsValid())
        return;
    const std::string current = DownloadItem.Name();
    const std::string save = saveName();
    std::string target = current;
    if (!KakuchoshiCheck) {
        if (!save.empty())
            target = save;
    } else {
        const std::string tail = current.size() > 5 ? current.substr(current.size() - 5) : current;
        const bool dot = tail.find('.') != std::string::npos;
        const std::string base = save.empty() ? current : save;
        if (NameSafety::HasExtension(base, kakuchoshi))
            target = base;
        else if (!dot || (!KakuchoshiHogo && tail.ends_with('.')))
            target = base + kakuchoshi;
        else if (!save.empty())
            target = save;
    }
    target = NameSafety::CleanName(target);
    if (target.empty() || target == current)
        return;
    // Renaming never replaces an item, nor takes a name another download is
    // writing: the file then keeps the name it was written under.
    const rt::FolderItem renamed = NameSafety::FileInFolder(root_, DownloadFolder, target);
    if (!renamed.IsValid() || FileClaims::Claimed(renamed))
        return;
    const rt::FolderItem before = DownloadItem;
    const FileNotes::Carried notes = FileNotes::Take(DownloadItem);
    if (DownloadItem.SetName(target)) {
        FileNotes::Moved(before, DownloadItem, notes);
        FileName = DownloadItem.Name();
    }
}

void curlShell::checksumChecked(EngineHooks::ChecksumVerdict verdict) {
    switch (verdict) {
    case EngineHooks::ChecksumVerdict::Match:
        MP_Final(true);
        break;
    case EngineHooks::ChecksumVerdict::Mismatch:
        MP_Final(false);
        break;
    case EngineHooks::ChecksumVerdict::CannotCheck:
        complete(LastData, false);
        break;
    }
}

void curlShell::MP_Final(bool ok) {
    if (!ok) {
        if (DownloadItem.IsValid())
            DownloadItem.Delete();
        MP_Error(DownloadErrors::ChecksumMismatch, 0);
        return;
    }
    // The name was corrected before the check began.
    complete(LastData, true);
}

void curlShell::complete(const std::string& output, bool hashChecked) {
    // The whole file takes the place of the one it replaces before the owner
    // hears of it.
    if (!BunkatuCheck && !ReplaceName.empty() && DownloadItem.IsValid()) {
        const rt::FolderItem old = NameSafety::FileInFolder(
            root_.IsValid() ? root_ : DownloadFolder, DownloadFolder, ReplaceName);
        DownloadItem = WriteAside::Replace(old, DownloadItem, writtenAs_, &replacedClaim_);
        FileName = DownloadItem.Name();
    }
    replacedClaim_.Keep();
    replacedClaim_.Release();
    if (!BunkatuCheck) {
        // The item's whole file, dated as it stays; what it began for that
        // name elsewhere goes.
        std::optional<rt::FolderItem::Date> date;
        if (ModifiedDateCheck && ModifiedDate)
            date =
                rt::FolderItem::Date(std::chrono::milliseconds(ModifiedDate->toMSecsSinceEpoch()));
        OwnFile::Finished(DownloadItem, Owner.key, date);
        OwnFile::Settle(DownloadFolder, Owner.key, Owner.holder, DownloadItem, forName_);
    }
    const double total =
        DownloadItem.IsValid() ? static_cast<double>(DownloadItem.Length()) : TotalFileSize;
    Completed(output, hashChecked, total, DownloadFolder);
}

bool curlShell::MP_FileCheck() {
    if (!DownloadFolder.IsValid())
        return false;
    const rt::FolderItem root = root_.IsValid() ? root_ : DownloadFolder;
    const OwnFile::Choice choice = OwnFile::ChooseOnce(Chosen, root, DownloadFolder, FileName,
                                                       Owner.key, Owner.holder, SameFileName);
    forName_ = choice.forName;
    switch (choice.kind) {
    case OwnFile::Choice::Kind::Skip:
    case OwnFile::Choice::Kind::NoFreeName:
        MP_Error(DownloadErrors::SameNameOrRange, 0);
        return false;
    case OwnFile::Choice::Kind::Unusable:
        MP_Error(DownloadErrors::FileUnusable, 0);
        return false;
    case OwnFile::Choice::Kind::New:
    case OwnFile::Choice::Kind::GoOn:
        break;
    }
    FileName = choice.file.Name();
    ReplaceName = choice.replaces;
    OwnPartGoneOn = choice.own ? choice.file : rt::FolderItem();
    replaceChosen_ = !ReplaceName.empty();
    if (replaceChosen_) {
        // The old file stays until the new one is whole, and no one else
        // writes it meanwhile.
        if (!OwnFile::HoldReplaced(root, DownloadFolder, ReplaceName, Owner.holder,
                                   replacedClaim_)) {
            MP_Error(DownloadErrors::FileUnusable, 0);
            return false;
        }
    }
    return choice.kind == OwnFile::Choice::Kind::GoOn;
}

std::string curlShell::MP_FileNameGuess(const std::string& name) {
    if (!myglobal::Pref || myglobal::Pref->GuessFileName != 1)
        return name;
    const std::string candidate = name.find('?') == std::string::npos ? name : nameFromQuery(name);
    return FileNameGuess::Clean(candidate, 1);
}

std::string curlShell::saveName() const {
    if (SaveFileName.empty())
        return {};
    return NameSafety::CleanName(rt::ReplaceAllB(SaveFileName, "/", "|"));
}

void curlShell::stopTimer() {
    if (!mycURLTimer)
        return;
    mycURLTimer->SetMode(rt::Timer::ModeOff);
    mycURLTimer.reset();
}
