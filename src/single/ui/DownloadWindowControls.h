#pragma once
#include <memory>
#include <string>
#include <vector>

class DownloadWindow;
namespace rt {
class Control;
}

// The visible controls of the single-download window as data: one row per
// control (a control array is one row with its member count), in creation
// order, so that later controls lie above earlier ones (the click area
// StopCanvas above the busy wheel). Build() reads the table once while the
// window is constructed; the window's accessors find the controls by name.
class DownloadWindowControls {
public:
    enum class Kind {
        EditField, // allEditfield
        PushButton,
        ProgressBar,
        Label, // rt::StaticText
        ProgressWheel,
        Canvas,
        List, // SelListBox
        DisclosureTriangle,
        BevelButton,
        PopupMenu,
        CheckBox,
    };
    enum Lock : unsigned { L = 1, T = 2, R = 4, B = 8 };

    struct Spec {
        const char* name;
        Kind kind;
        int count; // 1 for a single control; members of an array
        int left, top, width, height;
        int step; // left of member i = left + i * step
        unsigned locks;
        bool visible;
        bool enabled;
        const char* caption; // caption or text; a list's headings, TAB-separated
        const char* helpTag;
        const char* font; // "" for controls that show no text
        int textSize;
        const char* picture; // icon file of a bevel button, or ""
        int align;           // labels: 1 left, 3 right; 0 the default
        bool value;          // check boxes: ticked; push button: the default button
        int hasMenu;         // bevel buttons: carries a popup menu
    };

    static const std::vector<Spec>& Table();

    // Creates every control of the table on the window, in order, each named
    // (and indexed within its array) so that FindControl reaches it.
    static std::vector<std::unique_ptr<rt::Control>> Build(DownloadWindow& window);
};
