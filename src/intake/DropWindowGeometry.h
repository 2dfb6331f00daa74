#pragma once
#include <array>
#include <string>

namespace intake {

// Where the three 40 x 40 buttons of a drop palette lie and how large the
// palette is, for its form: 0 side by side (horizontal), any other value
// stacked (vertical). Collapsed, the palette is button 0 alone; expanded, all
// three, growing to the right or downwards from button 0, or, for a palette
// with no room on that side of the screen, grown from its far edge (right
// or bottom): button 0 at that edge, where it stood collapsed, and buttons 1
// and 2 running from it to the left or upwards.
class DropWindowGeometry {
public:
    static constexpr int kButtonSize = 40;
    static constexpr int kButtons = 3;

    struct Rect {
        int left, top, width, height;
        bool operator==(const Rect&) const = default;
    };

    explicit DropWindowGeometry(int form, bool fromFarEdge = false)
        : vertical_(form != 0), fromFarEdge_(fromFarEdge) {}

    bool Vertical() const { return vertical_; }
    bool FromFarEdge() const { return fromFarEdge_; }
    Rect Button(int index) const;
    int ExpandedWidth() const { return vertical_ ? kButtonSize : kButtonSize * kButtons; }
    int ExpandedHeight() const { return vertical_ ? kButtonSize * kButtons : kButtonSize; }
    static int CollapsedWidth() { return kButtonSize; }
    static int CollapsedHeight() { return kButtonSize; }

    // The button under a point of the content area of a palette of the given
    // size, -1 for none. A button the palette is too small to show (collapsed)
    // is not under any point. This is how a drag finds its button: while a
    // drag is in progress the window system reports no pointer entry or exit
    // on the buttons, only the drag's positions over the window.
    int ButtonAt(int x, int y, int paletteWidth, int paletteHeight) const;

private:
    bool vertical_;
    bool fromFarEdge_;
};

// What the palette does with a drop, decided from its state and the drop.
class DropWindowRouting {
public:
    // The button a drop lands on: the first one marked under the pointer, in
    // the order 0, 1, 2; -1 when none is.
    static int TargetButton(const std::array<bool, 3>& enterCheck);

    enum class ExtractorWay { WebImport, Extractor, Nothing };
    // Button 2, on the first item of the drag: one line of text is an address
    // for the web import dialog; text of several lines, or a file, goes to the
    // URL extractor. Lines end in CR, LF or CR LF alike: a drag from another
    // program here separates its lines with LF.
    static ExtractorWay ForExtractor(bool textAvailable, const std::string& text,
                                     bool fileAvailable);
};

} // namespace intake
