#pragma once
#include "net/ChallengeRealms.h"
#include "net/EngineHooks.h"
#include "net/FileClaims.h"
#include "net/OverlapProof.h"
#include "net/OwnFile.h"
#include "net/WriteAside.h"
#include "runtime/Event.h"
#include "runtime/FolderItem.h"
#include "runtime/Shell.h"
#include "runtime/Timer.h"
#include "transfer/CurlArguments.h"
#include "transfer/CurlProbe.h"
#include "transfer/CurlRunCheck.h"

#include <QtCore/QDateTime>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CurlDirectoryCreateThread;
class FileCheck;
class curlTimer;
namespace rt {
class MemoryFile;
}

// The curl download engine of the download windows: one URL into one file
// (or one byte range of a split download into one segment file) by running
// the curl tool (found in PATH: /usr/bin/curl) as a separate process, with an
// argument vector (CurlArguments), never a shell command line.
//
// Owner protocol: MP_Initialize; set the inputs; MP_DownloadStart(URL,
// folder, proxy host, proxy port, referer); then hear DownloadStart when the
// download command starts, DownloadProcess while it runs and, at the end,
// Completed or DownloadError (which can also come before DownloadStart).
// MP_Initialize stops a running engine; no event of that run follows.
//
// One item: the header probe ("curl -I -s", skipped for form posts; for an
// ftp URL it asks for the file's time and size, which name its version) is
// read when it ends: an error, a restart at a redirect target (the
// old address as referer; curl does not follow it, the target is resolved as
// the socket engine resolves it, RedirectResolver), a retry with credentials
// after a 401, or on to the
// save-folder step (once per item, on a CurlDirectoryCreateThread) and the
// download command, whose progress a curlTimer reads every 500 ms. When curl
// ends, its exit status, the answer it got and the length of the file decide
// (CurlRunCheck): a failure of any kind is a DownloadError, never Completed.
// A resume that the server answers with the whole file is run again without
// resuming, so the file is written anew from that answer. A whole file its
// notes cannot vouch for (OverlapProof::Proven) is continued only after a
// run of its own for the file's last 64 KiB (-r, the download's options)
// found them the server's: otherwise the item's own part is written anew
// and another's file is left whole for the first free numbered name. An
// ftp file of the item's is continued only for the version (FtpVersion) its
// note and the probe both name, and only when it is no longer than the
// server's file; where the server names none, it is written anew; a user's
// file over ftp goes by its last bytes alone. A segment's run
// goes on from the bytes its file holds for the version IfRange names, as the
// segment socket does (BegunVersion::SegmentHeld): curl appends the rest of
// the range to them, and a file that holds the whole segment is complete
// without a request. Unless a strong version vouches for them
// (OverlapProof::SegmentFrom), the same small run compares their last bytes
// first, within the segment: a whole segment is complete, and a part goes
// on, only when they are the server's; otherwise the segment is begun anew
// from its first byte. A complete file is
// renamed to the save-as name and given the corrected extension, dated, and
// checked against CRCHash when one is expected.
//
// Every command ends within the time-out (the shell's TimeOut in seconds;
// 0 or less counts as 10): besides curl's own time-out for the connection,
// a command that receives nothing for that long is ended with error 11, a
// server that never answers or falls silent in the middle of the body
// included. curl ends with the program that started it, and holds the lock
// of its file (FileClaims) for as long as it runs; the response heads it
// writes live in memory only.
//
// Names and folders from outside (the URL, the server's Content-Disposition,
// the save-as name, redirect targets) never lead out of the download folder
// given to the first MP_DownloadStart of an item (NameSafety), and two
// engines of this program never write one file at the same time
// (FileClaims).
//
// Every event is raised after the state it reports; DownloadError comes after
// the reset, so a handler may start the engine again at once, stop it or
// destroy it. Events are raised on the main stack.
class curlShell : public rt::Shell {
public:
    curlShell();
    ~curlShell();

    // --- Inputs, set by the owner after MP_Initialize unless noted, and the
    // state of a run. MP_Initialize clears everything but StartFileSize, ID
    // and DownloadRestriction.

    // Save-folder rule: below 1 none, 1 to 9 the rule table, higher a
    // download-folder script named ScriptSelDLFolder.
    int DirectorySave = 0;
    // Proxy host and port (from MP_DownloadStart); an empty host: direct.
    std::string Proxy;
    int ProxyPort = 0;
    // The referer (from MP_DownloadStart).
    std::string Referer;
    // The URL of the download, without user name and password.
    std::string GetURL;
    // The text after the last "/" of the URL, query included.
    std::string TrueFileName;
    // The name of the file in DownloadFolder: always one cleaned name, never
    // a path. For a segment the owner sets "segment" and its number.
    std::string FileName;
    // The folder the file is written into; a rule's folder once the
    // save-folder step has run, the segment folder during a segment run.
    rt::FolderItem DownloadFolder;
    // The progress timer of the running download command.
    std::unique_ptr<curlTimer> mycURLTimer;
    // The download command (not the probe) was started.
    bool StartOK = false;
    std::unique_ptr<CurlDirectoryCreateThread> myCurlDirectoryCreateThread;
    // Same-name policy: 0 continue the existing file, 1 do not download
    // (error 6), 2 replace it, 3 the first free numbered name; any other
    // value replaces as 2 does. Replacing a file that is there writes the
    // new file aside (net/WriteAside).
    int SameFileName = 0;
    // The name of the file in the save folder that this download replaces
    // once it is whole; empty when it replaces none. Set when the policy is
    // applied (OwnFile::Choose): by a replacing policy, or from the note of
    // the item's own part written aside that a retry or a later start goes on
    // with. Never used for a segment.
    std::string ReplaceName;
    // The item this download works for (OwnFile): its files are noted with
    // its key and claimed under its holder.
    OwnFile::Owner Owner;
    // Above 0: redirects are refused (error 13).
    int RedirectKinsi = 0;
    std::string ScriptSelDLFolder;
    // Empty: no user agent is sent.
    std::string UserAgent;
    // Basic credentials, also taken from the URL ("user:pass@host"). Sent
    // when AuthorizationOption is 1 (after a 401 it becomes 1), only to the
    // scheme, host and port they were given for, and never on the command
    // line.
    std::string AuthorizationID;
    std::string AuthorizationPass;
    int AuthorizationOption = 0;
    // Input: the account comes from the saved accounts; every start of the
    // fetch, a redirect's among them, takes the one kept for its URL.
    bool SavedAccounts = false;
    // Cookies, each "name=value"; the probe's Set-Cookie values are added
    // when it is empty. Sent only to the server they were given for.
    std::vector<std::string> SetCookie;
    // 1: the owner writes the URL into the file's comment on Completed.
    int CommentCheck = 0;
    // The save-as name, empty for none; for a segment, the joined file's.
    std::string SaveFileName;
    // The expected CRC-32, MD5 or SHA-1 text, empty for no check.
    std::string CRCHash;
    std::unique_ptr<FileCheck> CRCHashFileCheck;
    // The file being written.
    rt::FolderItem DownloadItem;
    // The download command's output, kept while the checksum check runs.
    std::string LastData;
    // A segment: planned length, first byte, whether it runs to the end of
    // the file, and that this engine fetches one.
    double SegmentSize = 0;
    double StartFileSize = 0;
    bool FinalSegmentCheck = false;
    bool BunkatuCheck = false;
    // Input: the item's segment folder, decided by the window before any
    // segment starts (SplitFolders): every start and restart of a segment
    // goes there while it is still the item's, and none goes anywhere else;
    // without one a segment writes nothing.
    rt::FolderItem SegmentFolderDecided;
    // The validator of the version a segment's file must continue (the
    // file's first answer's), sent as If-Range; for a whole file, the version
    // the owner knows the file on disk holds. A whole file is continued for
    // the one version IfRange, the probe and the file's own note agree on
    // (one they disagree on is written anew), named in If-Range; a part of
    // another version that curl appended all the same is taken off again and
    // the run ends in error 5: two versions never stay joined.
    std::string IfRange;
    // Input: the same-name choice the owner made already on the folder this
    // download saves into (OwnFile::ChooseOnce); the engine goes on from it
    // rather than choosing again. Used up by the start; never for a segment.
    std::optional<OwnFile::Choice> Chosen;
    // A segment: set with the DownloadError (error 5) of an answer of other
    // bytes than its range (the whole file, a part from another place or of
    // another version than IfRange). The download's segment files may then
    // be of a version the server no longer sends; any other failure says
    // nothing about them. Cleared by the reset.
    bool AnsweredOtherBytes = false;
    // The validator of the version the file of the last run holds, when
    // known: the answer's, or IfRange when a resume was answered with the
    // rest. Set as a run ends; kept by MP_Initialize (so the owner reads it
    // after an error), cleared when the next run starts.
    std::string FileValidator;
    // The item's own part the last item's start went on with (a numbered
    // part, a part written aside), kept after the reset until the next
    // item: the owner holds it across the item's tries (ItemFiles) also
    // when a try failed before its first byte (a refused continue).
    // Invalid for none; never a segment.
    rt::FolderItem OwnPartGoneOn;
    // Segment number 0 to 4.
    int ID = 0;
    // The absolute redirect target the probe found.
    std::string p_RedirectURL;
    // Size limit: a file announced at most this long is refused (error 12);
    // 0 for none.
    double DownloadRestriction = 0;
    // The length the probe announced; -1 when it announced none.
    double TotalFileSize = 0;
    // The custom header set (see CurlArguments::Request).
    std::array<std::string, 8> CustomHeader{};
    bool CustomHeaderCheck = false;
    std::array<bool, 8> CustomHeaderUse{};
    // Form text: a POST without a probe.
    std::string FormSendText;
    // Kilobytes per second as a number text; empty for no limit.
    std::string LimitSpeed;
    // The extension the probe's Content-Type or the URL gives, with its dot.
    std::string kakuchoshi;
    // Correct the file name's extension at the end; keep one it has.
    bool KakuchoshiCheck = false;
    bool KakuchoshiHogo = false;
    std::string CRLF = "\r\n";
    // The save-folder step has run for this item (it runs once).
    bool DirectoryCreateCheck = false;
    // The probe was answered with 200.
    bool p_Header200OK_Check = false;
    // The probe's Last-Modified, and whether to give it to the file.
    std::optional<QDateTime> ModifiedDate;
    bool ModifiedDateCheck = false;

    // --- Events to the owner.

    // The download command is about to run: the save-as name (else
    // FileName) and the download folder.
    rt::Event<void(const std::string& name, const rt::FolderItem& folder)> DownloadStart;
    // Progress: percent, "received / total", time left, speed, received.
    rt::Event<void(int percent, const std::string& sizes, const std::string& timeLeft,
                   const std::string& speed, const std::string& received)>
        DownloadProcess;
    // The file is complete: curl's output, whether the checksum was checked
    // and matched, the file's length, and the folder that holds FileName.
    // (Hides the base's run-end event, which the engine handles itself.)
    rt::Event<void(const std::string& output, bool hashChecked, double total,
                   const rt::FolderItem& folder)>
        Completed;
    // The download failed: error code (DownloadErrors), file name, URL and
    // the cause (DownloadErrors::FailureReason: "404 Not Found", "429"),
    // empty for a code with a text of its own.
    rt::Event<void(int code, const std::string& fileName, const std::string& url,
                   const std::string& reason)>
        DownloadError;

    // --- Methods.

    // Back to idle: ends a running command, the save-folder step and the
    // checksum check; clears inputs and state. No event.
    void MP_Initialize();
    // Starts the item, or starts it over at a redirect target.
    void MP_DownloadStart(const std::string& url, const rt::FolderItem& folder,
                          const std::string& proxy, int proxyPort, const std::string& referer);
    // Ends the item: reset, then DownloadError(code, file name, URL, cause
    // of `code` and `status`).
    void MP_Error(int code, int status);
    // Raises DownloadProcess (called by the progress timer).
    void MP_DownloadProcess(int percent, const std::string& sizes, const std::string& timeLeft,
                            const std::string& speed, const std::string& received);
    // The download command (the argument is not read).
    void MP_DownloadStart2(const std::string& unused);
    // The header probe of GetURL.
    void MP_cURLstart(const std::string& url);
    // The save-folder step, once per item; then the download command, or a
    // restart at p_RedirectURL when the probe found a redirect.
    void MP_DirectoryCreate(const rt::FolderItem& folder, const std::string& url);
    // The save-folder thread's report (main stack): the folder it reached.
    void MP_DirectoryReady(const rt::FolderItem& folder, unsigned run);
    // The same-name policy for FileName in DownloadFolder; true: continue
    // the existing file.
    bool MP_FileCheck();
    // The end of the checksum check: match, or mismatch (the file is deleted,
    // error 15).
    void MP_Final(bool ok);
    // A name candidate cleaned as Pref.GuessFileName = 1 asks ("dl.cgi?file=
    // a.zip" gives "a.zip"; "=", ":", "<", ">", "/", "¥", "*", "?" and the
    // double quote become blanks); unchanged when guessing is off.
    static std::string MP_FileNameGuess(const std::string& name);

    // The bytes of its file a segment's run went on from: curl counts only
    // what this run receives.
    double SegmentHeld() const { return segmentHeld_; }

    // Starts of one item (the first, then one per redirect it follows); the
    // start after the last ends the item with error 16, so a server that
    // redirects in a circle cannot keep it busy.
    static constexpr int kMaxStarts = 10;

private:
    void Event_Completed();
    void probeEnded(const std::string& output, int exitCode);
    void probe200(const CurlProbe::Answer& answer);
    void probeRedirect(const CurlProbe::Answer& answer);
    // The probe of an ftp URL: its version and size, then on.
    void probeFtp(const CurlProbe::FtpAnswer& answer);
    void downloadEnded(const std::string& output, int exitCode);
    // MP_Error, telling whether a segment's answer held other bytes than its
    // range.
    void fail(int code, int status, bool otherBytes);
    // Whether an HTTP proxy answers the command's first request (a CONNECT
    // for an https URL): its answer then stands before the server's.
    bool tunnelled() const;
    // The download command, continuing the file on disk or writing it anew.
    void runDownload(bool resume);
    // The command that ended: the probe, the overlap or the download.
    void commandEnded(const std::string& output, int exitCode);
    // A continue that the file's notes cannot vouch for (OverlapProof)
    // first asks for the file's last bytes alone (from `from`, counted from
    // the file's first byte; a segment's within its range), with the
    // options of the download itself, and compares them with the file's:
    // curl appends nothing to a file until they are equal.
    void startOverlap(double from);
    // The If-Range of this item's runs: a segment's names the version every
    // segment asks for; a whole file's only a version it is known to hold.
    std::string runIfRange() const;
    // Where the bytes of the file on disk begin in the server's file: a
    // segment's at its range's first byte.
    double rangeBase() const;
    void overlapEnded(int exitCode);
    // The file's last bytes are not the server's: nothing was written to it.
    void overlapDiffers();
    // A file the item does not own is never continued nor written anew in
    // place: the download chooses its file again (OverlapProof::
    // ChosenAgainUnder) and starts over.
    void chooseAgain();
    // A continue answered with the whole file (OverlapProof::WhenWhole).
    void wholeAnswered();
    // The overlap reached the server's last byte: the file is its whole.
    void provenWhole();
    // curl stopped at a redirect it was kept from following (exit 47): the
    // engine follows it from the heads curl wrote.
    void followStoppedRedirect(const std::string& heads);
    // The watch for a command that receives nothing for the time-out.
    void watchQuiet();
    void stopQuietWatch();
    void checkQuiet();
    // What the running command has received so far, as one growing count.
    std::uint64_t received() const;
    // Deletes the file of a segment stopped while it was being written with
    // bytes of an answer other than its range.
    void dropForeignSegmentBytes();
    // This run as CurlRunCheck judges it, from curl's exit status and heads.
    CurlRunCheck::Run runOf(int exitCode, std::string heads) const;
    // Deletes a segment's file that holds bytes of another answer than its
    // range, as the verdict on its run says.
    void dropForeignSegmentBytes(const CurlRunCheck::Verdict& v);
    void finishFile(const std::string& output);
    void checksumChecked(EngineHooks::ChecksumVerdict verdict);
    void complete(const std::string& output, bool hashChecked);
    void goOnAfterProbe(bool folderStep);
    void correctName();
    CurlArguments::Request request(const std::string& url) const;
    std::string saveName() const;
    void stopTimer();

    struct Watch {
        std::weak_ptr<const int> alive;
        unsigned serial;
    };
    Watch watch() const { return {alive_, serial_}; }
    bool gone(const Watch& w) const { return w.alive.expired() || serial_ != w.serial; }

    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
    unsigned serial_ = 0;

    // The download folder of the item's first start: no name of the item
    // leads out of it.
    rt::FolderItem root_;
    // Scheme, host and port the credentials and the cookies were given for.
    std::string credentialOrigin_;
    // The 401 challenges the item's probes have answered.
    ChallengeRealms realms_;
    std::string cookieOrigin_;
    // The origin the item began at: the header set's lines that carry
    // credentials go only there.
    std::string firstOrigin_;
    // The command under way stops at a redirect instead of following it
    // (CurlArguments::StopsAtRedirects): the engine follows it.
    bool stopsAtRedirects_ = false;
    // curl's words for a certificate it refused, for the next DownloadError.
    std::string refusal_;
    int starts_ = 0;
    // The download command continues an existing file.
    bool resumed_ = false;
    // The probe's validator (for an ftp URL, the FtpVersion): the version a
    // whole file begun by the next run is of (BegunVersion).
    std::string probeValidator_;
    // The version the whole file this run continues is continued for
    // (BegunVersion::ContinuedFor), and the length it had before the run.
    std::string continuedFor_;
    double lengthBefore_ = 0;
    // The overlap's command runs (its answer goes to overlapBytes_); it
    // asked from askFrom_ to the file's end, lengthBefore_. ownedBefore_: the
    // file named the item before this start. overlapProven_: the next
    // continue is proven, of the version overlapVersion_ when the answer
    // named one.
    bool proving_ = false;
    bool ownedBefore_ = false;
    // The file as its length was read (OverlapProof::Look): the continue
    // after a check goes on only with the file unmoved since.
    OverlapProof::Look seen_;
    bool overlapProven_ = false;
    double askFrom_ = 0;
    std::string overlapVersion_;
    std::unique_ptr<rt::MemoryFile> overlapBytes_;
    // The bytes of its file a segment's run goes on from: its range is asked
    // from after them, and curl appends to them.
    double segmentHeld_ = 0;
    // The heads curl wrote show a part of another version than continuedFor_
    // appended to the whole file this run continues.
    bool foreignPart(const std::string& heads) const;
    // No note could be kept on the file (OwnFile::Begin): it is not written,
    // error 4.
    void noteNotKept();
    // Cuts the file back to the bytes it held before the run (curl has
    // ended) and ends the run in error 5.
    void dropForeignPart();
    // This run begins its whole file (writes it from its first byte), and
    // has noted the file's version.
    bool beginsFile_ = false;
    bool versionNoted_ = false;
    FileClaims::Claim claim_;
    // The file a file written aside replaces, held until it is replaced.
    FileClaims::Claim replacedClaim_;
    // This run chose ReplaceName itself (policy 2), rather than the owner.
    bool replaceChosen_ = false;
    // The name the file was begun for (OwnFile::Begin).
    std::string forName_;
    // The folder of the file a segment belongs to: DownloadFolder before the
    // segment folder was entered.
    rt::FolderItem fileFolder_;
    // The name the file was first written under; what the name correction
    // adds to it goes with the file when it replaces another.
    std::string writtenAs_;
    std::unique_ptr<rt::MemoryFile> heads_;
    rt::Timer quietWatch_;
    std::uint64_t lastReceived_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
};
