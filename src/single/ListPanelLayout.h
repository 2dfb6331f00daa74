#pragma once

// Heights of the single-download window with its list panel (the queue list,
// the entry field and the add button below the compact part) open or closed.
// The compact window is 130 pixels high and only its width can change; the
// open panel adds the list's height and 55 pixels for the field and margins,
// and lets the user make the window taller, down to 230 pixels at least.
class ListPanelLayout {
public:
    static constexpr int kClosedHeight = 130;
    static constexpr int kOpenMinHeight = 230;
    static constexpr int kOpenMaxHeight = 32000;
    static constexpr int kBelowList = 55;

    struct Heights {
        int height = 0;
        int maxHeight = 0;
        bool operator==(const Heights&) const = default;
    };

    // The height and maximum height the triangle's action sets: opened, the
    // current height plus the list's height plus 55 (the list keeps the size
    // the user last gave it while the panel is closed); closed, 130.
    static Heights Toggle(bool open, int currentHeight, int listHeight);
    // The minimum height a resize pass sets for the panel's state.
    static int MinHeight(bool open);
};
