#pragma once
#include <array>
#include <string>
#include <vector>

namespace intake {

// What the chat-link window keeps of the chat: the four most recent chat
// lines (the ring, oldest first), and for every listed URL the line it came
// in and its context: the ring as it stood when the URL was found, then the
// next three chat lines. Lines arrive as bytes in no declared encoding; every
// test here is byte-wise.
class ChatLinkLines {
public:
    static constexpr int kRing = 4;
    static constexpr int kLaterLines = 3;

    struct Row {
        std::string line;    // column 0
        std::string url;     // column 1
        std::string context; // column 2: chat lines, each followed by CR
        int later = 0;       // column 3: later lines appended so far
    };

    // A chat line arrives: it enters the ring, and the rows still growing
    // take it into their context. Returns the rows whose context changed.
    std::vector<int> Arrive(const std::string& line);
    // A new row for a URL of the line that arrived last.
    const Row& AddRow(const std::string& line, const std::string& url);

    const std::array<std::string, kRing>& Ring() const { return ring_; }
    const std::vector<Row>& Rows() const { return rows_; }

    // The "http://" URLs of a line, in order: from each "http://" (exact
    // bytes: "https://" and capitals are not found) up to the first stop byte
    // (space, CR, LF, TAB, VT, byte 23, a byte above 127, the double quote,
    // ">", "<", ")", "(" or ","), or to the end. The next search begins at
    // that stop byte.
    static std::vector<std::string> URLs(const std::string& line);

private:
    std::array<std::string, kRing> ring_;
    std::vector<Row> rows_;
};

} // namespace intake
