#pragma once
#include "net/BegunVersion.h"
#include "net/BodyReader.h"
#include "net/FileClaims.h"
#include "net/HeaderFields.h"
#include "net/HttpExchange.h"
#include "net/LifeWatch.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/PumpedBody.h"
#include "net/SpeedDirectoryCreateThread.h"
#include "net/StreamLength.h"
#include "runtime/BinaryStream.h"
#include "runtime/Event.h"
#include "runtime/FolderItem.h"
#include "runtime/SSLSocket.h"
#include "runtime/Timer.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

// One byte range (a segment) of a split download, written into its own
// segment file: the file FileName ("segment" and the segment number) in the
// folder "~" + the download's name, inside the download folder (the one the
// save-folder rule chose). The single-download window owns five, segments 0
// to 4, and joins their files once all are complete.
//
// A segment asks for its range once. The first answer (206 with a length)
// is held, unread, while the save-folder rule runs (on a
// SpeedDirectoryCreateThread when DirectorySave is 1 or more) and the segment
// folder and file are prepared; then its body is written to the segment file
// on the same connection. Redirects, a 401, a page refresh or a first cookie
// are followed on the way. An earlier part of the segment on disk is resumed
// (same-name policy 0): where the folder is known before the request, the
// request asks for the rest only; where the folder rule placed the file
// elsewhere than the request assumed, the held answer is dropped and the rest
// is asked for on a new connection. The segment is complete when its
// file holds SegmentSize bytes; no byte beyond that is ever written, so a
// segment file is exactly its range. A file found longer is cut back to its
// range, but for segment 0 grown by the join where its notes vouch for what
// it holds; a segment the join appended to segment 0 and removed is whole
// (BegunVersion::SegmentHeld). A whole segment asks for nothing.
//
// Events (each dropped when the owner attached no handler), raised on the
// main stack after the state they report, so a handler may reset, restart or
// destroy the socket:
//   Error            the connection ended without an error code: after a
//                    completed segment (following DownloadComplete), or when
//                    the server closed it. The socket is not reset on a
//                    close; the owner restarts an incomplete segment, which
//                    resumes from its file's length.
//   Connected        the connection stands and the request is written.
//   I_FileSize       after every block of body bytes: total, saved.
//   I_DownloadStart  the segment file is open: the answer's length, the
//                    bytes resumed from, the file name and the download
//                    folder (not the segment folder).
//   DownloadComplete the segment file holds SegmentSize bytes.
//   DownloadError    a failure (DownloadErrors 0 to 17) with the file name,
//                    URL and cause (DownloadErrors::FailureReason) or "";
//                    raised after the reset.
//
// With IfRange set, every request carries it as If-Range: a server whose file
// is no longer that version answers 200, which stores nothing (error 5), and
// so does a part that names another version than IfRange, so a segment never
// holds bytes of another version than its siblings. A segment
// file keeps the version it was begun for (BegunVersion); one begun for
// another version than IfRange, as after a stop when the server's file
// changed before the restart, is begun anew rather than resumed or taken as
// whole.
//
// Every connection is timed (TimeOut, error 11). Mended against the old
// segment socket: a 200 answer (the server ignored the range) is error 5 for
// every segment and nothing of it is stored; a 206 whose Content-Range starts elsewhere than asked
// is error 5; a page refresh is followed only on the first connection of an HTML answer; refresh
// and cookie restarts count against the redirect limit (error 16); a URL of another scheme than
// http or https is error 2; credentials and cookies go only where OriginScope lets them; https
// through a proxy goes through a CONNECT tunnel; names never lead out of the download folder
// (NameSafety).
class SpeedDownloadSocket : public rt::SSLSocket {
public:
    SpeedDownloadSocket();
    ~SpeedDownloadSocket() override;

    // --- Properties. "Input" marks what the owner sets after MP_Initialize
    // and before MP_DownloadStart; the reset clears everything but TimeOut,
    // StartFileSize and ID.

    // The segment file is open; every read is body.
    bool DownloadCheck = false;
    // The segment file holds an earlier part of the segment; the request asks
    // for the rest.
    bool ResumeCheck = false;
    std::unique_ptr<rt::BinaryStream> DownloadStream;
    // The segment file.
    rt::FolderItem DownloadItem;
    // Input: the item's segment folder, decided by the window before any
    // segment starts (SplitFolders): every start and restart of a segment
    // goes there while it is still the item's, and none goes anywhere else;
    // without one a segment writes nothing.
    rt::FolderItem SegmentFolderDecided;
    std::string GETurl;
    std::string Host;
    // The segment file's name (the sixth argument of MP_DownloadStart).
    std::string FileName;
    std::string CRLF = "\r\n";
    // Length of the segment file found at the start of the download
    // connection.
    double ResumeFileSize = 0;
    // Length stated by the current answer; -1 for a 200 answer without one.
    double TotalFileSize = 0;
    // The download folder; after the save-folder rule, the folder it chose.
    rt::FolderItem DownloadFolder;
    std::string Referer;
    bool ProxyCheck = false;
    std::string TrueHost;
    std::string Proxy;
    int ProxyPort = 0;
    rt::Timer TimeOutTimer;
    bool TimeOutCheck = false;
    // Input: milliseconds of silence (no connection, no data) before error
    // 11; 10000 after construction, kept by the reset; 0 or less counts as 10000.
    double TimeOut = 10000;
    // Input: the save-folder rule; below 1 the download folder itself.
    int DirectorySave = 0;
    std::unique_ptr<SpeedDirectoryCreateThread> DownloadDirectoryThread;
    // Input: the download's file name; names the segment folder when
    // SaveFileName is empty.
    std::string TrueFileName;
    // Input: the length of this segment in bytes.
    double SegmentSize = 0;
    // Input: this segment's offset in the whole file (kept by the reset).
    double StartFileSize = 0;
    // Input, once: the segment number 0 to 4 (kept by the reset).
    int ID = 0;
    // Input: the last segment, whose range is open at the end.
    bool FinalSegmentCheck = false;
    // Input: the download-folder script for a rule above 9.
    std::string ScriptSelDLFolder;
    int TruePort = 0;
    std::string OriginalURL;
    // Input.
    std::string UserAgent;
    // Input: cookies sent whole in the Cookie line; the first cookie an
    // answer sets is added while the list is empty.
    std::vector<std::string> SetCookie;
    // Input: Basic credentials, also taken from the URL.
    std::string AuthorizationID;
    std::string AuthorizationPass;
    int AuthorizationCount = 0;
    // The first connection is over: this is the download connection.
    bool TrueDownloadCheck = false;
    // Input: above 0 a redirect is error 13.
    int RedirectKinsi = 0;
    // Input: credentials 0 after a 401 only, 1 with every request.
    int AuthorizationOption = 0;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    // Input: 1 gives the segment file the URL (without credentials) as its
    // comment.
    int CommentCheck = 0;
    // Input: bytes collected before a write; 65536 after the reset.
    double FileBufferSize = 65536;
    std::string FileBuffer;
    // Segment file length plus the bytes buffered.
    double TotalSaveSize = 0;
    // Input: the same-name policy, which a segment file does not depend on:
    // the item's own segment (OwnFile) is resumed for the version IfRange
    // names, any other is written anew, in the item's own segment folder.
    int SameFileName = 0;
    // Input: the item this download works for (OwnFile): its segment folder
    // and files are noted with its key and claimed under its holder.
    OwnFile::Owner Owner;
    // Input: the save-as name; names the segment folder when not empty.
    std::string SaveFileName;
    // Input: the validator of the file's first answer (HeaderFields::
    // RangeValidator); sent as If-Range with every range request when not
    // empty.
    std::string IfRange;
    // Redirects, page refreshes and cookie restarts followed.
    int RedirectCount = 0;
    // Set with the DownloadError (error 5) of an answer of other bytes than
    // the segment's range: the whole file (200), a part from another place or
    // a part of another version than IfRange. The download's segment files
    // may then be of a version the server no longer sends; any other failure
    // says nothing about them. Cleared by the reset.
    bool AnsweredOtherBytes = false;
    // Input: the custom header set (RequestBuilder).
    std::array<std::string, 8> CustomHeader{};
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    bool SSLcheck = false;
    bool ConnectionCheck = false;
    // Input; no behaviour depends on them.
    bool HTTP11Check = false;
    bool HTTP11ZeroResume = false;

    // --- Events.
    rt::Event<void()> Error;
    rt::Event<void()> Connected;
    rt::Event<void(double total, double saved)> I_FileSize;
    rt::Event<void(double total, double resumedFrom, const std::string& fileName,
                   const rt::FolderItem& folder)>
        I_DownloadStart;
    rt::Event<void(double saved)> DownloadComplete;
    rt::Event<void(int code, const std::string& fileName, const std::string& url,
                   const std::string& reason)>
        DownloadError;

    // --- Methods.

    // Back to idle: closes the connection and the segment file (writing the
    // bytes still buffered), stops the timer and the save-folder thread,
    // clears every input and state but TimeOut, StartFileSize and ID. No event.
    void MP_Initialize();
    // The failure exit: reset, then DownloadError with the cause of `code`
    // and `status`.
    void MP_Error(int code, int status);
    // Starts the segment (the first connection), or starts it again at
    // another URL; `fileName` names the segment file.
    void MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                          const std::string& proxy, int proxyPort, const std::string& referer,
                          const std::string& fileName);
    // Applies the save-folder rule on a thread, which ends in MP_DownloadStart2.
    void MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url);
    // Prepares the segment folder and file in `folder` and opens the download
    // connection (or completes a segment whose file is already whole).
    void MP_DownloadStart2(const rt::FolderItem& folder);
    // True when the download connection resumes the segment file from
    // ResumeFileSize; applies the same-name policy.
    bool MP_FileCheck();
    // Takes body bytes: buffers, writes, reports, completes.
    void MP_FileSave(std::string data);
    // Writes FileBuffer to the segment file; false when that failed.
    bool MP_LastFileSave();
    // The save-folder thread's report: `folder` is the folder its rule
    // reached, for the thread started as run `run`.
    void MP_DirectoryReady(const rt::FolderItem& folder, unsigned run);

    static std::string MP_URLListup(const std::string& text);
    static std::string MP_URLListup2(const std::string& text);
    // The http or https address the refresh of an answer leads to
    // (MetaRefresh, relative ones against OriginalURL); "" for none.
    std::string MP_URLListupMeta(const std::string& text) const;

protected:
    void MP_GET(bool sendAuthorization);
    void MP_Header200(const std::string& block);
    void MP_Header206(const std::string& block);
    void MP_Header30X(const std::string& block);
    void MP_Header401(const std::string& block);

private:
    void Event_Connected();
    void Event_DataAvailable();
    void Event_Error();

    // MP_Error, telling whether the answer held other bytes than the range.
    void fail(int code, int status, bool otherBytes);
    void connect();
    void dispatch();
    bool htmlAnswer() const;
    bool takeLength(bool partial);
    bool takeFirstCookie();
    void restartAt(const std::string& url, const std::string& referer);
    void goOn();
    // Looks at the segment file before the request; true when it is whole.
    bool peekResume();
    // The segment's range in the file.
    BegunVersion::SegmentRange range() const;
    void connectionEnded(int code);
    void startBody(bool append, double total, double resumedFrom, bool comment);
    void completeOnDisk();
    void complete();
    double requestedStart() const;
    double requestedLast(const HeaderFields::Range& range) const;
    friend struct PumpedSaved;
    void armTimer();
    void stopTimer();
    std::string origin() const;

    using Watch = LifeWatch::Token;
    Watch watch() const { return life_.watch(); }
    bool gone(const Watch& w) const { return life_.gone(w); }
    LifeWatch life_;
    // Numbers the save-folder threads, so that a report of a thread that was
    // replaced or stopped is ignored.
    unsigned directoryRun_ = 0;

    // The connection, the head, where credentials and cookies may go.
    HttpExchange exchange_{*this};
    BodyReader body_;
    int status_ = 0;
    // The folder given at the first start: no name of the segment leads out
    // of it.
    rt::FolderItem saveRoot_;
    // The segment file, held from the policy's decision to the reset, so
    // that no other writer (another copy of the program) writes it as well.
    FileClaims::Claim claim_;
    StreamLength written_;
    // The first answer is held while the folder step runs: the body bytes
    // read meanwhile, the first byte of the range it answers, and the error
    // code of a connection that ended meanwhile (0 while it stands).
    // The rest of the segment read into its file off the GUI thread.
    PumpedBody body_pump_;
    // Hands the connection to the pump once the segment file is open; false
    // when the reads stay with the socket's events (or after the error
    // raised).
    bool startPump();
    // Writes FileBuffer to the segment file.
    bool writeBuffer();
    bool held_ = false;
    std::string heldBody_;
    double heldFrom_ = 0;
    int heldEnd_ = 0;
    // A continue of a segment file that no strong version vouches for asks
    // from kBytes before its end (askFrom_, bytes into the segment; never
    // before the segment's first byte) and appends nothing until those
    // bytes equal the file's; a whole segment of that kind asks for its last
    // bytes before it counts as complete.
    double askFrom_ = 0;
    OverlapProof overlap_;
    // Where a continue of `file`, `held` bytes of this segment, asks from.
    double continueFrom(const rt::FolderItem& file, double held) const;
    // The segment file is of another version than the server's: begun anew
    // from the segment's first byte, on a new connection.
    void overlapDiffers();
};
