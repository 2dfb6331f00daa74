#pragma once
#include "net/OwnFile.h"
#include "runtime/FolderItem.h"
#include "runtime/Thread.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The segment joiner of the single-download window, on a cooperative thread.
// The window fetches a large file as five segment files "segment0" to
// "segment4" in the folder "~" + p_FileName inside its download folder; once
// they are complete it fills in a joiner and runs it once. The body:
//
//   1. Checks that the five segments exist as files, were begun by the item
//      (OwnFile) and, where p_SegmentLength gives one, have that length, and
//      that those that name the version of the file they were begun for
//      (BegunVersion) name one; segments an earlier join appended to segment
//      0 and removed count as there where segment 0 holds them
//      (JoinedSegments). A missing, short or foreign segment, or one of
//      another version, fails the join before anything is changed.
//   2. Appends segments 1 to 4, in order, to segment 0 (JointModule), on a
//      thread of its own while the window's thread goes on, each from the
//      end of the segments before it (an append cut off midway is taken
//      back), and removes each once it is appended, so that the join never
//      needs room for more than the file and one segment.
//   3. With Pref.FileComment 1, writes the item's URL (without credentials)
//      as the joined file's comment.
//   4. With a non-empty p_CRC, checks the joined file (FileCheck) and waits
//      for the answer in p_CRCCheck: a mismatch deletes the joined file and
//      the segments, shows "CRC/MD5不一致" and logs "Download(S)     " + URL +
//      "    CRC/MD5不一致"; a checksum that cannot be checked keeps the file.
//   5. Moves the joined file into the download folder under p_FileName, or,
//      when an item of that name is already there, under the first free
//      numbered name ("movie.mp4" -> "movie1.mp4", "movie2.mp4", ...): an
//      existing item is never replaced, deleted or checked. A move that has
//      not succeeded within 5 s fails the join.
//   6. With Pref.ModifiedDate 1 and a date from the server, gives the joined
//      file that modification date, then notes it the item's whole file
//      (OwnFile::Finished).
//   7. Deletes the segments' folder with anything left in it; after a match
//      shows "検証完了  CRC/MD5ハッシュ値が一致しました".
//   8. Tells the window how it ended (MP_SegmentJointAllComplete), on the main
//      stack. That call is the body's last act: the window may release the
//      thread in it.
//
// A join that ends before its move (a failed append or move, or a kill at any
// point where it gives way to the event loop, as a stop or the program's end
// brings, or the program killed outright) keeps what it has done: segment 0
// holds the segments appended whole, the others stay beside it as they were,
// and the next start goes on from there, fetching none of them again;
// nothing lacking a segment's bytes is ever passed off as the file, and no
// segment's bytes are appended twice. From the move to the report the join
// never gives way, so a stop finds the file either not moved or moved and
// reported; a kill while the report waits for the main stack lets it run
// first.
class FileJointThread : public rt::Thread {
public:
    enum class Outcome {
        // Joined; no checksum, or one that could not be checked.
        Joined,
        // Joined and the checksum matched.
        Verified,
        // Joined, but the checksum differed: the file is deleted.
        ChecksumMismatch,
        // Not joined: a segment missing, short or unreadable, an append or
        // the move failed. The segments' folder keeps what the join has
        // done; the window shows its segment joining error.
        Failed,
    };

    // The single-download window whose current item is joined.
    class Window {
    public:
        virtual ~Window() = default;
        // p_DownloadFolder: the folder that holds "~" + p_FileName.
        virtual rt::FolderItem DownloadFolder() const = 0;
        // p_ModifiedDate: the server's Last-Modified date, if it sent one.
        virtual std::optional<rt::FolderItem::Date> ModifiedDate() const = 0;
        // The text of EditField1, the item's URL.
        virtual std::string EditField1Text() const = 0;
        // Sets the text of StaticText1, the size and speed label.
        virtual void SetStaticText1Text(const std::string& text) = 0;
        // Ends the item and takes the next; `joined` names the file in the
        // download folder after Joined and Verified (the item's end even when
        // the item was stopped after the move), nothing otherwise.
        virtual void MP_SegmentJointAllComplete(Outcome outcome, const rt::FolderItem& joined) = 0;
    };

    // p_CRCCheck: no answer yet, and the answers a FileCheck gives.
    enum { kCRCPending = 0, kCRCMatch = 1, kCRCMismatch = 2, kCRCUnchecked = 3 };

    FileJointThread() = default;
    ~FileJointThread() override;

    Window* p_DownloadWindow = nullptr;
    // Segment files 1 to 4; slot 0 stays empty.
    std::array<rt::FolderItem, 5> p_inF;
    // Segment 0, which receives the others and becomes the joined file. Once
    // the file is moved it names the joined file in the download folder, whose
    // name may be a numbered one.
    rt::FolderItem p_outF;
    // The save-as name of the joined file.
    std::string p_FileName;
    // The item's URL, for the comment.
    std::string p_OriginalURL;
    // The expected CRC-32, MD5 or SHA-1 text; empty for none.
    std::string p_CRC;
    // Written by the FileCheck, read by the body.
    int p_CRCCheck = kCRCPending;
    // The length in bytes each of segment0 to segment4 must have; -1 takes
    // any length.
    std::array<std::int64_t, 5> p_SegmentLength{-1, -1, -1, -1, -1};
    // The item whose segments these are (OwnFile): only segments it began
    // are joined, and the joined file is its own, whole.
    OwnFile::Owner Owner;

    // The points a join passes, in order.
    enum class Point {
        // Nothing has been changed yet.
        Begin,
        // Between two steps of the appends' copy, on the copy's own thread
        // (the join's thread waits meanwhile).
        Copying,
        // A segment is appended to segment 0 and removed; passed once for
        // each segment appended.
        SegmentAppended,
        // Segments 1 to 4 are appended to segment 0.
        Appended,
        // Before each try of the move into the download folder.
        Moving,
        // The file is in the download folder; the segments are not yet
        // removed.
        Moved,
    };
    // Called on the join's thread at each point it passes (Copying on the
    // copy's); a test may wait
    // there, as a stop, the program's end or a failing disk may come upon the
    // join at that point. Empty (the default): nothing.
    using PointHook = std::function<void(Point)>;
    static void SetPointHook(PointHook hook);

    // The first of name, then name with 1, 2, ... 10000 put before its last
    // "." (at its end when it has none), that names no item in `folder` and
    // no file another download is writing (FileClaims); an invalid item when
    // all are taken.
    static rt::FolderItem FreeName(const rt::FolderItem& folder, const std::string& name);

    // Whether the segment files show the whole file, ready to be joined:
    // each segment there with its length in p_SegmentLength, or appended to
    // segment 0 by a join cut off since (JoinedSegments::Through); segment 0
    // may hold part of an append cut off, which the join takes back.
    bool SegmentsWhole() const;

protected:
    void Execute() override { Event_Run(); }
    void Event_Run();

private:
    static void passing(Point point);
    bool segmentsReady() const;
    // Segment 0, then segments 1 to 4.
    std::array<rt::FolderItem, 5> segmentFiles() const;
    // Appends segment `i` to segment 0 from its byte `at` (-1: its end),
    // cutting off whatever it holds past that, and removes the segment;
    // false when the append failed or the join was killed meanwhile (segment
    // 0 then as it was at `at`).
    bool appendOne(int i, std::int64_t at);
    // Steps 1 to 5: the joined file put in place, or Failed with the five
    // segments as they were (or ChecksumMismatch with the joined file gone).
    Outcome joinInPlace(const rt::FolderItem& downloadFolder);
    bool appendSegments();
    rt::FolderItem moveIntoDownloadFolder(const rt::FolderItem& folder);
    // Deletes what is left of segments 1 to 4 (appended to segment 0 by
    // now) and, when given, `folder` with anything left in it; without
    // giving way to the event loop.
    void removeSegments(const rt::FolderItem& folder);
    Outcome checkSum(const rt::FolderItem& joined);
    // Closes the descriptors on a thread of their own.
    static void closeLater(std::vector<int> held);
    void finish(Outcome outcome, const rt::FolderItem& joined);
};
