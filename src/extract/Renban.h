#pragma once
#include "runtime/Event.h"

#include <functional>
#include <string>
#include <vector>

// Sequence ranges in URL lists: "[" start "-" end "]" with numbers
// (pic[01-20].jpg) or letters (page[a-f].html) expand into one URL per value.
// Spaces and tabs inside the brackets are ignored, and a second "-" ends the
// range text. A start that is empty or whose first byte is at most "9" makes
// a number range (decimal, the digits at its head, 0 when there are none,
// values above 2147483647 taken as 2147483647); any other start makes a
// letter range (RomanRenban). A URL is expanded only when its first range
// holds "-"; when it holds as many "[" as "]", every following range that
// holds "-" is expanded too, the first changing slowest.
//
// The expansion counts its entries before it makes any and refuses a URL
// whose entries would pass EntryLimit() (it raises Message and hands the URL
// back unchanged), so a line such as http://x/[0-2000000000] costs nothing.
class Renban {
public:
    static constexpr long long kDefaultEntryLimit = 100000;

    // The most entries one URL may expand into. Not a stored setting: the
    // program always runs with kDefaultEntryLimit; tests lower it.
    static long long EntryLimit();
    static void SetEntryLimit(long long limit);

    // Whether Shift is held now; read once per URL. The window layer installs
    // the keyboard's AsyncShiftKey; until then Shift reads as up.
    static void SetShiftKeyReader(std::function<bool()> reader);
    static bool ShiftKeyDown();

    // Messages for the user: "Error<MG_MRList>", "Error<MP_MRList>" and the
    // refusal of a range that is too large. Nothing here opens a dialog; the
    // caller's window handles the event.
    static inline rt::Event<void(const std::string& text)> Message;

    // While a Capture lives, the messages are kept in it instead of going to
    // Message: a window that expands its own text (the scrap pad) shows them
    // itself, and the extractor's handler of Message stays in place. Made
    // on the stack around an expansion that runs to its end on the main
    // stack (where yields do nothing), so no other expansion reports into
    // it meanwhile.
    class Capture {
    public:
        Capture();
        ~Capture();
        Capture(const Capture&) = delete;
        Capture& operator=(const Capture&) = delete;
        // Each text once, in the order first raised.
        const std::vector<std::string>& Messages() const { return messages_; }

    private:
        friend class Renban;
        std::vector<std::string> messages_;
        Capture* previous_;
    };
    // Raises a message: to the innermost Capture, else to Message.
    static void Report(const std::string& text);

    // The refusal text for a limit.
    static std::string TooManyText(long long limit);
};

namespace myglobal {

// Expands the ranges of url into the end of list and returns "" (also when
// they produce no entry), or returns url unchanged with the list untouched:
// when expansion is off (Pref.Renbantenkai, inverted while Shift is held),
// when url holds no "[" or no "]", when its first range holds no "-", or when
// it would give more entries than Renban::EntryLimit(). Mode 0 fills numbers
// with "0" (letters with "a") to the end's width when Pref.RenbanAddZero is 0,
// mode 1 always fills, any other mode never does.
std::string MG_MakeRenbanList(const std::string& url, std::vector<std::string>& list, int mode);

// One pass over the whole list: every entry whose first range holds "-" is
// replaced by its expansion, appended at the end; other entries keep their
// places in front. A pass that would append more than Renban::EntryLimit()
// entries changes nothing and raises Renban::Message.
void MP_MakeRenbanList(std::vector<std::string>& list, bool fill);

} // namespace myglobal
