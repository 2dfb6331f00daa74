#pragma once
#include <vector>

namespace rt {
class Window;
}

namespace myDeclares {

// A window's whole frame (title bar and border included) as the old
// platform's Rect: edges in screen coordinates, bottom and right exclusive.
struct FrameRect {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const FrameRect&) const = default;
};

// A window's content bounds as rt::Window counts them.
struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Bounds&) const = default;
};

// Where a resize by (dW, dH) takes the frame and the content position, by
// the anchor code: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right
// corner, 4 middle of the top, 5 of the left, 6 of the bottom, 7 of the right
// edge stays in place. A half change is taken on the value it changes and
// truncated towards zero, so the two edges of an odd change differ by one
// pixel. Any other code changes neither (and is not animated).
struct AnchoredResize {
    FrameRect frame;
    int top = 0, left = 0;
    bool animated = false;
};
AnchoredResize Anchor(const FrameRect& frame, int top, int left, int dW, int dH, int anchor);

// The content bounds the window passes through on its way to `width` x
// `height` by `anchor`, the last at the new size; empty when nothing moves
// or the anchor code is not animated. These are the anchor's; a window kept
// by its top-left corner (anchor 0) is moved back from the screen's edge as
// it grows (see rt::Window).
std::vector<Bounds> SmoothResizeSteps(const rt::Window& window, int width, int height, int anchor);

// Resizes an open window to the content size `width` x `height`, keeping the
// corner or edge middle of `anchor` in place, with a short animation through
// SmoothResizeSteps; then sets Top, Left, Width and Height, in this order, to
// the anchored values and redraws the window. With anchor 0 only the size is
// set, at each step and at the end: the window grows as a shown window
// grows in code, moving back from the screen's edge as far as it must.
// Returns when the window has its new bounds. Input to the program is held
// back while the animation runs.
void SmoothResize(rt::Window& window, int width, int height, int anchor);

} // namespace myDeclares
