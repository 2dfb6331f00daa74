#pragma once
#include "net/BodyReader.h"
#include "net/DirectoryCreateThread.h"
#include "net/EngineHooks.h"
#include "net/FileClaims.h"
#include "net/HeaderFields.h"
#include "net/HttpExchange.h"
#include "net/LifeWatch.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/PumpedBody.h"
#include "net/StreamLength.h"
#include "net/WriteAside.h"
#include "runtime/BinaryStream.h"
#include "runtime/Event.h"
#include "runtime/FolderItem.h"
#include "runtime/SSLSocket.h"
#include "runtime/Timer.h"

#include <QtCore/QDateTime>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The single-stream download engine: one URL into one file over one HTTP or
// HTTPS connection, for a download window. The window resets it
// (MP_Initialize), sets its inputs, starts it (MP_DownloadStart) and hears of
// it only through its events; it may stop it at any time with MP_Initialize,
// after which no event of that transfer follows.
//
// One transfer: the request is written when the connection stands; the
// response head is gathered up to its blank line and dispatched by status
// (redirects and the one retry after a 401 start again on a new connection);
// an accepted 200 or 206 starts a DirectoryCreateThread for the save-folder
// rule, after which the same-name policy is applied (resuming reconnects with
// a Range request), the file is opened and every body byte written; the end
// of the body leads to the checksum check or straight to the final steps. A
// resume that the server answers 416 with the file's own length finds the file
// already whole: it completes without I_DownloadStart or a byte written. An
// https URL through a proxy goes through a CONNECT tunnel.
//
// Events to the owner (each skipped when the owner attached no handler):
//   Connected        the connection stands and the request is written;
//   I_DownloadStart  the file is open: total size (-1 chunked or unknown),
//                    the offset resumed from (0 for a new file), file name;
//   I_FileSize       progress: total and bytes saved so far;
//   DownloadComplete the file is complete: bytes saved, and whether an
//                    expected checksum was computed and matched;
//   DownloadError    the transfer failed (DownloadErrors codes 0 to 17), with
//                    the file name and URL of the transfer and the cause
//                    (DownloadErrors::FailureReason: "404 Not Found", "429")
//                    or "" for a code with a text of its own;
//   Error            the connection has ended and the socket is idle: after a
//                    completed file, or after the server closed the
//                    connection in the head phase.
// Every event is raised after the state it reports, and DownloadError and the
// final Error after the reset, so a handler may start the socket again at
// once, stop it, or destroy it. Events of the engine's own work (socket
// events, the folder thread, the checksum check) are raised on the main stack;
// an error found inside a call of the owner's (MP_DownloadStart refusing a
// URL) is raised within that call.
//
// Engine code never opens a dialog: every failure, a full disk included, ends
// in DownloadError.
class DownloadSocket : public rt::SSLSocket, public DirectoryCreateThread::Client {
public:
    DownloadSocket();
    ~DownloadSocket() override;

    // --- State and inputs. "Input" marks what the owner sets after
    // MP_Initialize and before MP_DownloadStart; MP_Initialize clears them.

    // The file is open and every read goes to the file.
    bool DownloadCheck = false;
    // The next request resumes the existing file from ResumeFileSize.
    bool ResumeCheck = false;
    // The connection was made; the windows start a slot only while false.
    bool ConnectionCheck = false;
    std::unique_ptr<rt::BinaryStream> DownloadStream;
    // The file being written, once chosen; invalid before.
    rt::FolderItem DownloadItem;
    // Request target before encoding.
    std::string GETurl;
    // The host connected to (the proxy's in proxy mode).
    std::string Host;
    // The name the file is saved as; always one name, never a path.
    std::string FileName;
    std::string CRLF = "\r\n";
    double ResumeFileSize = 0;
    // Announced total size: Content-Length, or the total of a 206's
    // Content-Range; -1 for a chunked body; 0 or less when none was announced.
    double TotalFileSize = 0;
    rt::FolderItem DownloadFolder;
    std::string Referer;
    bool ProxyCheck = false;
    // Host and port of the URL itself (port 0 when none is written).
    std::string TrueHost;
    std::string Proxy;
    int ProxyPort = 0;
    // The time-out of TimeOut milliseconds (input; 10000 after construction,
    // kept by MP_Initialize; 0 or less counts as 10000) ends the download in
    // error 11. It runs from each connect step, so the connection and the
    // whole head must come within it (a 200's head starts it again); once the
    // file is open every read starts it again. It pauses while the
    // save-folder step runs (a download-folder script may take its time), and
    // reading pauses with it: the server is held by TCP flow control instead
    // of its bytes piling up here. TimeOutCheck is true while it is armed.
    rt::Timer TimeOutTimer;
    bool TimeOutCheck = false;
    double TimeOut = 10000;
    // Input: the save-folder rule (SaveFolderRules).
    int DirectorySave = 0;
    std::unique_ptr<DirectoryCreateThread> DownloadDirectoryThread;
    // Input: lower size limit; a file announced at most this size is refused
    // (error 12), and so is a chunked answer while a limit is set. 0: none.
    double DownloadRestriction = 0;
    // Input: the download-folder script's name.
    std::string ScriptSelDLFolder;
    // The URL's port (0 for none); a direct https connection without one
    // stores 443.
    int TruePort = 0;
    // The URL the last start received, credentials included.
    std::string OriginalURL;
    // Input: cookie pairs (name=value) sent in the Cookie line; redirects add
    // and replace pairs. A pair goes only to the scheme, host and port it was
    // given for; one set by a redirect answer only where its attributes say.
    std::vector<std::string> SetCookie;
    // Input: empty sends no User-Agent line.
    std::string UserAgent;
    int AuthorizationCount = 0;
    // Input: Basic credentials, also taken from the URL ("user:pass@host").
    // They go only to the scheme, host and port they were given for: a
    // redirect elsewhere drops them. Never logged or shown.
    std::string AuthorizationID;
    std::string AuthorizationPass;
    // The first 200 or 206 has started the folder and file set-up.
    bool TrueDownloadCheck = false;
    // Input: above 0, a redirect is error 13.
    int RedirectKinsi = 0;
    // Input: when credentials are sent: 0 after a 401 only, 1 always, other
    // values never; -1 after MP_Initialize.
    int AuthorizationOption = -1;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    // Input: 1 writes the URL (without credentials) as the file's comment.
    int CommentCheck = 0;
    std::string FileBuffer;
    // Input: bytes collected before a write; 65536 after MP_Initialize.
    double FileBufferSize = 65536;
    double TotalSaveSize = 0;
    // Input: the name to save as; empty takes it from the URL or response.
    std::string SaveFilename;
    // Input: the validator (RangeValidator) of the version the file on disk
    // began with, when the owner knows it. Any file this engine continues is
    // continued for one version, the one IfRange, the first answer and the
    // file's own note agree on (a file they disagree on is written anew from
    // the first answer); the range request names it in If-Range, so a server
    // whose file has changed since answers with the whole new version, which
    // is written anew, and a part of another version is refused (error 5):
    // two versions are never joined.
    std::string IfRange;
    // Input: the same-name choice the owner made already on the folder this
    // download saves into (OwnFile::ChooseOnce); the engine goes on from it
    // rather than choosing again. Used up by the start.
    std::optional<OwnFile::Choice> Chosen;
    // The validator of the version the file being written holds, set as the
    // file is opened: the answer's, or the one it was continued for.
    std::string FileValidator;
    // Input: same-name policy: 0 resume, 1 do not download (error 6),
    // 2 overwrite, 3 the first free numbered name. Policy 2 over a file that
    // is there writes the new file aside (net/WriteAside).
    int SameFileName = 0;
    // The name of the file in the save folder that this download replaces
    // once it is whole; empty when it replaces none. Set by policy 2, or by
    // the item's own part written aside, as the file is opened.
    std::string ReplaceName;
    // Input: the item this download works for (OwnFile): its files are
    // noted with its key and claimed under its holder.
    OwnFile::Owner Owner;
    // The file as it was finally saved (its place and corrected name), kept
    // after the reset that follows completion until the next start.
    rt::FolderItem SavedItem;
    // The item's own part the last start went on with (a numbered part, a
    // part written aside), kept after the reset until the next start: the
    // owner holds it across the item's tries (ItemFiles) also when a try
    // failed before its first byte (a refused continue). Invalid for none.
    rt::FolderItem OwnPartGoneOn;
    // Input: the expected checksum (8 hex digits CRC-32, 32 MD5, 40 SHA-1).
    std::string CRCHash;
    // Stops the running checksum check; empty when none runs.
    EngineHooks::ChecksumCancel CRCHashFileCheck;
    bool CRCHashCheck = false;
    // Starts of this transfer; the tenth fails with 16 (15 once a checksum
    // check has begun).
    int ReTryCount = 0;
    int RedirectCount = 0;
    // Input: the eight header slots (RequestBuilder).
    std::array<std::string, 8> CustomHeader{};
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    // Input: HTTP/1.1 requests, and a Range from byte 0 on fresh ones.
    bool HTTP11Check = false;
    bool HTTP11ZeroResume = false;
    bool ChunkCheck = false;
    bool ChunkFirstCheck = false;
    // -1 while a chunk-size line is expected, 0 once the last chunk is read.
    double ChunkSize = 0;
    // Input: a form body to POST with the first request.
    std::string FormSendText;
    // Input: correct the file's extension from its content.
    bool KakuchoshiCheck = false;
    // The extension found for the response, with its ".", or empty.
    std::string kakuchoshi;
    // Input: give the file the response's Last-Modified date.
    bool ModifiedDateCheck = false;
    std::optional<QDateTime> ModifiedDate;
    bool SSLcheck = false;
    // The response head and the body bytes that came with it, held until the
    // file is open; SecondBuffer holds what the last read before the pause
    // and the close of the connection brought meanwhile.
    std::string FirstBuffer;
    std::string SecondBuffer;
    // Input: keep an extension the name already has.
    bool KakuchoshiHogo = false;

    // --- Events to the owner.
    rt::Event<void()> Error;
    rt::Event<void()> Connected;
    rt::Event<void(double total, double saved)> I_FileSize;
    rt::Event<void(double total, double resumedFrom, const std::string& fileName)> I_DownloadStart;
    rt::Event<void(double saved, bool hashChecked)> DownloadComplete;
    rt::Event<void(int code, const std::string& fileName, const std::string& url,
                   const std::string& reason)>
        DownloadError;

    // --- Methods.

    // Back to idle: closes the connection and the file, stops the timer, the
    // thread and the checksum check, clears every input and state. No event.
    void MP_Initialize();
    // Ends the transfer: reset, then DownloadError(code, file name, URL,
    // reason of `status`).
    void MP_Error(int code, int status);
    // Starts (or, without a reset, restarts) the transfer of `url` into
    // `folder`, through the proxy when both proxy and proxyPort are given.
    void MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                          const std::string& proxy, int proxyPort, const std::string& referer);
    // The connect step alone (the argument is not read).
    void MP_DownloadStart2(const rt::FolderItem& folder);
    // Raises I_DownloadStart.
    void MP_DownloadStartInfo(double total, double resumedFrom, const std::string& fileName);
    // Applies the same-name policy to DownloadItem; true means: resume the
    // existing file from ResumeFileSize.
    bool MP_FileCheck();
    // Takes the next body bytes (identity or chunked).
    void MP_FileSave(std::string data);
    // Writes FileBuffer and closes the file (DownloadStream is released); false
    // when that failed.
    bool MP_LastFileSave();
    // Starts the folder and file set-up for the accepted answer.
    void MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url);
    // The end of a completed body: with ok, DownloadComplete, comment,
    // extension, dates, reset, Error; without, the file is deleted and the
    // transfer ends with error 15, then Error.
    void MP_Final(bool ok);
    // The file name the URL's last part gives, cleaned when
    // Pref.GuessFileName is 1.
    static std::string MP_FileNameGuess(const std::string& name);
    // Sets ModifiedDate from the head's Last-Modified, when it has one.
    void MP_GMT(const std::string& head);

    // The header names of the engine, folded to lower case (HeaderFields).
    static std::string MP_RegEX_META(const std::string& text);
    static std::string MP_RegEX_contentlength(const std::string& text);
    static std::string MP_RegEX_contentrange(const std::string& text);
    static std::string MP_RegEX_Refresh(const std::string& text);
    static std::string MP_RegEX_http(const std::string& text);
    static std::string MP_RegEX_Content_Disposition(const std::string& text);
    static std::string MP_RegEX_SetCookie(const std::string& text);
    static std::string MP_RegEX_TransferEncoding(const std::string& text);
    static std::string MP_RegEX_ContentType(const std::string& text);

    // One "http://" address out of a text (URLListup).
    static std::string MP_URLListup(const std::string& text);
    static std::string MP_URLListup2(const std::string& text);
    std::string MP_URLListupMeta(const std::string& page) const;

    // DirectoryCreateThread::Client: the folder is ready.
    void MP_DirectoryReady(DirectoryCreateThread& thread) override;

private:
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    void MP_GET(bool afterChallenge);
    void MP_Header200(const std::string& head);
    void MP_Header206(const std::string& head);
    void MP_Header30X(const std::string& head);
    void MP_Header401(const std::string& head);

    void dispatch();
    void directoryReady(DirectoryCreateThread& thread);
    void saveBytes(std::string data);
    void saveIdentity(std::string data);
    void saveChunked(const std::string& data);
    // The body's reader (or the pump) found its end: a chunked body's last
    // chunk is noted, and the body completes.
    void bodyDone();
    // Every body ends here, however it was framed (a length, chunks, the
    // server's close): the file is written out and checked, then finished.
    void bodyComplete();
    // The resume found the file on disk already whole: it completes as a
    // downloaded file does, without a byte more.
    void alreadyWhole();
    // The finished file's checksum check, when one is asked for, then the end.
    void checkAndFinish();
    void checksumReported(EngineHooks::ChecksumVerdict verdict);
    void connectionEnded(int code);
    void finishFile(bool ok);
    friend struct PumpedSaved;
    void armTimer();
    void stopTimer();
    void releaseThread();
    void pruneRetired();
    std::string origin() const;

    // A caller that raised an event checks the watch before it goes on.
    using Watch = LifeWatch::Token;
    Watch watch() const { return life_.watch(); }
    bool gone(const Watch& w) const { return life_.gone(w); }
    LifeWatch life_;

    // The connection, the head, where credentials and cookies may go.
    HttpExchange exchange_{*this};
    BodyReader body_;
    int status_ = 0;
    HeaderFields::Range range_;
    // The validator of the answer now being read.
    std::string answerValidator_;
    // The version the file on disk is continued for (BegunVersion::
    // ContinuedFor): named in If-Range with the range request, and a part of
    // another version is never appended to it.
    std::string continuedFor_;
    // The file is open for the body: one begun here (`begun`, named the
    // item's before it was cut, namedBeforeCut) notes the version it is
    // begun for (BegunVersion), a part written aside the file it replaces
    // (WriteAside), and its writes go behind. A part continued is named the
    // item's here, once its bytes are proven.
    bool startWriting(bool begun);
    // The file names the item before anything of it is cut; false (the
    // item ended, the file as it was) where no note can be kept.
    bool namedBeforeCut();
    void placeFile();
    // A continue the file's notes cannot vouch for asks from before the
    // file's end (askFrom_, OverlapProof::From) and appends nothing until
    // the answer's first bytes prove equal to the file's last ones. The
    // file was the item's own before this start (ownedBefore_): one that
    // proves to be of another version is begun anew in its place; another's
    // file stays as it is, and the download takes a numbered name.
    double askFrom_ = 0;
    // What the range request names in If-Range.
    std::string ifRange_;
    bool ownedBefore_ = false;
    bool anew_ = false;
    OverlapProof overlap_;
    void overlapDiffers();
    // The file as its length was read for the continue (OverlapProof::Look):
    // the first byte appended finds it unmoved (fileUnmoved), else the item
    // ends in error 4 with nothing appended.
    OverlapProof::Look seen_;
    bool fileUnmoved();
    // A file the item does not own is not continued nor written anew in
    // place: the same-name choice is made again (OverlapProof::
    // ChosenAgainUnder) on the answer in hand; MP_FileCheck's result.
    bool chooseAgain();

    // The server closed the connection while the file was being prepared;
    // the close is handled once the held bytes are written.
    bool ended_ = false;
    int endedCode_ = 0;

    bool saving_ = false;
    std::string pendingBody_;
    StreamLength written_;

    // The download folder the save-folder rule started from: no name of the
    // transfer leads out of it.
    rt::FolderItem saveRoot_;
    // The file being written, held from the policy's decision to the reset
    // (FileClaims), and under policy 2 the file it replaces once whole.
    FileClaims::Claim claim_;
    FileClaims::Claim replacedClaim_;
    // The name the file was begun for (OwnFile::Begin).
    std::string forName_;
    // Takes the claim on DownloadItem (kept when already held); false after
    // the error it raised when another writer has the file.
    bool claimFile();

    // The rest of a body read into the file off the GUI thread;
    // pumpReset_ once it ended out of order (a reset; over TLS, a TCP end
    // without the close_notify).
    PumpedBody body_pump_;
    bool pumpReset_ = false;
    // Hands the connection to the pump when the body is plain and not chunked;
    // false when it stays with the socket's events (or after the error
    // raised).
    bool startPump();

    bool inDirectoryReady_ = false;
    // Threads released while their body was inside MP_DirectoryReady; they
    // are destroyed once that body has ended.
    std::vector<std::unique_ptr<DirectoryCreateThread>> retired_;
};
