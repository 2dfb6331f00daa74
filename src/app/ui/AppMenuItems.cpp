/*
 * Looks up items of the current menu bar by fixed name, one accessor per item.
 */
#include "app/ui/AppMenuItems.h"

#include "runtime/ui/MenuBar.h"

namespace {

// Nothing is cached: the current bar is asked on each call, so a result belongs to the bar of that
// moment and is best fetched again rather than kept.
rt::MenuItem* item(const char* name) {
    rt::MenuBar* bar = rt::MenuBar::Current();
    return bar ? bar->Item(name) : nullptr;
}

} // namespace

rt::MenuItem* EditCopy() {
    return item("EditCopy");
}
rt::MenuItem* EditPaste() {
    return item("EditPaste");
}
rt::MenuItem* menu_All() {
    return item("menu_All");
}
rt::MenuItem* menu_urlcopy() {
    return item("menu_urlcopy");
}
rt::MenuItem* menu_ItemInfo() {
    return item("menu_ItemInfo");
}
rt::MenuItem* menu_SelDel() {
    return item("menu_SelDel");
}
rt::MenuItem* menu_del() {
    return item("menu_del");
}
rt::MenuItem* menu_URLListExport() {
    return item("menu_URLListExport");
}
rt::MenuItem* menu_CRCListRead() {
    return item("menu_CRCListRead");
}
rt::MenuItem* menu_quillbeck() {
    return item("menu_quillbeck");
}
