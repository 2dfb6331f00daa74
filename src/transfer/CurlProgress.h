#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Reads curl's progress meter from the tool's output as it arrives, in chunks
// cut anywhere. curl rewrites one meter line in place: each update is a CR
// followed by the line, and the last update is ended by LF, e.g.
//
//   "\r 45 20.0M   45 9216k    0     0  8192k      0  0:00:02  0:00:01  0:00:01 8192k"
//   "\r100 20.0M  100 20.0M    0     0  9001k      0  0:00:02  0:00:02 --:--:-- 9001k\n"
//
// A line counts once its CR or LF has arrived, so a half-received update is
// never read, and the final 100 % line is read as soon as its LF is there.
// Only lines whose first column is a number are meter lines: curl's column
// headings, its "** Resuming transfer" note and its error messages are not.
//
// The columns of a meter line are read as the download windows show them:
// runs of up to eight blanks count as one (three passes that halve runs of
// two), the line is upper-cased, and columns 1 (percent), 2 (total),
// 4 (received), 7 (average download speed) and 11 (time left) are taken.
// Sizes and speeds come as curl prints them with a unit letter K, M, G, T or
// P (1024-based) or as plain bytes. Pure: owns no process or timer.
class CurlProgress {
public:
    struct Reading {
        int percent = 0;
        // received + " / " + total
        std::string sizes = "0KB / 0KB";
        // curl's estimate, as printed ("0:00:07", "--:--:--")
        std::string timeLeft;
        // ends in "B/s": "123KB/s", "12MB/s", "1.5GB/s"
        std::string speed = "0KB/s";
        // "560KB", "1.5MB", "20.0GB"
        std::string received = "0KB";
        // The same amounts in bytes.
        double receivedBytes = 0;
        double totalBytes = 0;
    };

    void Feed(std::string_view bytes);
    // A meter line has been read since construction or Reset.
    bool HasReading() const { return hasReading_; }
    // The last complete meter line; the empty reading (0 %, 0KB / 0KB, no
    // time, 0KB/s, 0KB) before the first.
    const Reading& Current() const { return current_; }
    void Reset();

    // One meter line read by the column rules above.
    static Reading ReadLine(std::string_view line);
    // A size column as shown: a unit letter is kept with "B" after it
    // (560K gives 560KB, 20.0G gives 20.0GB); plain bytes are shown in whole
    // kilobytes, rounded up (900 gives 1KB, 0 and an empty column 0KB).
    static std::string SizeText(std::string_view column);
    // A speed column as shown: the size text followed by "/s".
    static std::string SpeedText(std::string_view column);
    // The bytes a column stands for: "1.5M" is 1.5 x 1024 x 1024.
    static double Bytes(std::string_view column);
    // The bytes a shown amount stands for, "560KB", "1.5MB" or "20.0GB"
    // (what DownloadProcess hands on), letter case ignored; 0 when the text
    // is no amount.
    static double BytesOfText(std::string_view text);

private:
    void endLine();

    std::string pending_;
    Reading current_;
    bool hasReading_ = false;
};
