#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QImage;
class QRect;
class QWidget;

namespace rt {
class Control;
class Window;
} // namespace rt

namespace bm::test {

// What a window's control table allows beyond the general rules: controls
// that share a place on purpose (a label laid over a bar), and controls laid
// out past the window's edge (a separator wider than the window).
struct LayoutRules {
    std::set<std::pair<std::string, std::string>> sharedPlaces;
    std::set<std::string> beyondEdges;
};

// What a person would see wrong in the window as it stands, one line each,
// naming the control: a visible control cut by the window's edge or by the
// control holding it (one laid out wholly past the edge is never seen and
// not checked); two visible controls overlapping that the rules do not
// let share their place; a caption, label, tab or popup row that its control
// cannot show whole at the control's font; a picture button without its
// picture; a content the window shows through a smaller view that cannot be
// scrolled across all of it; a control laid out wholly past the edge that the
// Tab key still stops at (a key would then act on what nobody sees). Controls
// are named by their Name (and index in a control array).
std::vector<std::string> LayoutProblems(const rt::Window& window, const LayoutRules& rules = {});

// The window at its design size and then, when the user can resize it, at
// its minimum size (when that is smaller): the problems at each, prefixed with the size. Leaves the
// window at its design size. Saves a screenshot of each size named
// "<name>" and "<name>_min" when BM_SCREENSHOT_DIR is set.
std::vector<std::string> CheckAtDesignAndMinimumSize(rt::Window& window, const std::string& name,
                                                     const LayoutRules& rules = {});

// The window's Tab stops as a user meets them: `tab` gives the window one
// Tab key (on a display, through the window system) and returns nothing
// once the window has taken it, or why the key never came: the walk ends
// at that first miss, for a window that lost the keyboard loses every key
// after it; the stops are walked from the one the first
// key reaches until the focus comes back to it (at most `most` keys). What
// a user could not follow, one line each: a stop with nothing of it inside
// the window, a stop that looks the same with the focus as without it (its
// pixels as it draws itself, with the focus and once the next key took the
// focus on), no stop reached at all. `stops` gets the stops' names.
std::vector<std::string> TabStopProblems(rt::Window& window,
                                         const std::function<std::optional<std::string>()>& tab,
                                         std::vector<std::string>* stops = nullptr, int most = 120);

// Text as it reaches the eye, from the pixels the widgets draw: the
// contrast (WCAG 2: relative luminance, 1 to 21) of the ink in `area` of
// `image` against the colour most of that area has; 1 where it has no ink.
double InkContrast(const QImage& image, const QRect& area);

// Every list cell with text and every enabled button's caption of the
// window in sight, drawn as the window draws them now, whose contrast is
// under 4.5, one line each naming the control, the row and column or the
// caption, and the contrast; `checked` gets how many were measured.
std::vector<std::string> ContrastProblems(rt::Window& window, int* checked = nullptr);

// The window's control of that name, or null.
rt::Control* ControlNamed(rt::Window& w, const std::string& name);
// A click on a button of the window, as the page buttons are worked; a
// failure of the test where the window has no button of that name.
void ClickButton(rt::Window& w, const std::string& name);
// Problem lines as one text, each on a line of its own, for a failure.
std::string ProblemLines(const std::vector<std::string>& lines);

} // namespace bm::test
