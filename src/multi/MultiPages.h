#pragma once
#include <optional>

// The page rules of the multi-download window, apart from its controls: which
// bar controls each page shows, where the progress bars stand, and the size
// and size limits each page gives the window.
namespace multi {

// What a page shows besides its panel.
struct PageView {
    bool listBox = false;         // ListBox1
    bool presetControls = false;  // PopupMenu14, PushButton6, EditField1
    bool startAndCounter = false; // PushButton1, StaticText3
};
PageView ViewOf(int page);

// The shift for all ten progress bars when `page` is shown while bar 0 stands
// at `bar0Left`: -1000 parks them off the window (list and settings pages),
// +1000 brings them back (progress page), 0 leaves them.
int ProgressBarShift(int page, int bar0Left);

// The fixed height of the progress page for p_MaxDownload; none above 9,
// where the height and its limits stay as they were.
std::optional<int> ProgressPageHeight(int maxDownload);

// The size rules of a page, applied in this order: the size (a missing value
// keeps the window's), then the limits (a missing one is left as it is), then
// what the window records of the size it really took.
struct PageSize {
    std::optional<int> width, height;
    std::optional<int> minWidth, maxWidth, minHeight, maxHeight;
    bool recordWidth = false;
    bool recordHeight = false;
};
PageSize SizeOf(int page, int maxDownload, int widthSave, int heightSave);

// Which remembered sizes a resize on `page` updates (the list page both, the
// progress page the width, the settings page none).
struct ResizeRecord {
    bool width = false;
    bool height = false;
};
ResizeRecord RecordOnResize(int page);

} // namespace multi
