#include "multi/MultiPages.h"

#include "multi/MultiLayout.h"

namespace multi {

PageView ViewOf(int page) {
    PageView v;
    v.listBox = page == ListPage;
    v.presetControls = page == SettingsPage;
    v.startAndCounter = page != SettingsPage;
    return v;
}

int ProgressBarShift(int page, int bar0Left) {
    if (page == ProgressPage)
        return bar0Left < 0 ? 1000 : 0;
    return bar0Left > 0 ? -1000 : 0;
}

std::optional<int> ProgressPageHeight(int maxDownload) {
    // One slot row is 43 high. The page ends at the rule under its last
    // row: five pixels more would show the top of the next row, which the
    // page cannot be stretched to reveal. The tenth row has room below it.
    static constexpr int kHeights[] = {220, 220, 220, 220, 263, 306, 349, 392, 435, 500};
    if (maxDownload > 9)
        return std::nullopt;
    return kHeights[maxDownload < 0 ? 0 : maxDownload];
}

PageSize SizeOf(int page, int maxDownload, int widthSave, int heightSave) {
    const FrameSpec frame;
    PageSize s;
    switch (page) {
    case ListPage:
        s.width = widthSave;
        s.height = heightSave;
        s.minWidth = frame.minWidth;
        s.maxWidth = frame.maxWidth;
        s.minHeight = frame.minHeight;
        s.maxHeight = frame.maxHeight;
        s.recordWidth = s.recordHeight = true;
        break;
    case ProgressPage:
        if (const auto h = ProgressPageHeight(maxDownload)) {
            s.height = *h;
            s.minHeight = s.maxHeight = *h;
        }
        s.minWidth = frame.minWidth;
        s.maxWidth = frame.maxWidth;
        s.recordWidth = true;
        break;
    case SettingsPage:
        s.width = s.minWidth = s.maxWidth = 680;
        s.height = s.minHeight = s.maxHeight = 535;
        break;
    default:
        break;
    }
    return s;
}

ResizeRecord RecordOnResize(int page) {
    return {page == ListPage || page == ProgressPage, page == ListPage};
}

} // namespace multi
