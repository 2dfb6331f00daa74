#pragma once

namespace rt {
class MenuItem;
}

// The items of the application's menu bar that windows and controls reach by
// accessor, under the names the class library gave them: the item of that
// name in the current menu bar (rt::MenuBar::Current()), or nullptr when
// there is no menu bar.
rt::MenuItem* EditCopy();
rt::MenuItem* EditPaste();
rt::MenuItem* menu_All();
rt::MenuItem* menu_urlcopy();
rt::MenuItem* menu_ItemInfo();
rt::MenuItem* menu_SelDel();
rt::MenuItem* menu_del();
rt::MenuItem* menu_URLListExport();
rt::MenuItem* menu_CRCListRead();
rt::MenuItem* menu_quillbeck();
