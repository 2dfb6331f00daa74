#include "common/ui/SelListBox.h"

SelListBox::SelListBox(rt::Container& parent, int left, int top, int width, int height,
                       int columnCount)
    : rt::Listbox(parent, left, top, width, height, columnCount) {
    rt::Listbox::LostFocus = [this] {
        ForcusCheck = false;
        LostFocus();
    };
    rt::Listbox::GotFocus = [this] {
        ForcusCheck = true;
        GotFocus();
    };
}

SelListBox::~SelListBox() = default;
