#pragma once
#include "common/ui/EditCMenu.h"
#include "common/ui/allEditfield.h"
#include "extract/ui/OptionBinder.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/DisclosureTriangle.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/PushButton.h"
#include "runtime/ui/StaticText.h"
#include "runtime/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The web import dialog "Webから抽出": the address of one web page, from
// which "抽 出" starts a link extraction in the URL extractor window, and,
// below the disclosure triangle, the link-extraction options, each stored in
// Pref the moment it changes. At most one exists; Instance() creates it
// (running its open steps: the field holds Pref.URLsave, selected, the preset
// popups are filled from "FilterPref" and the options loaded) and a close
// destroys it, so every opening starts collapsed from the settings of that
// moment.
//
// Beyond the old dialog, "抽 出" checks the address before it touches the
// extractor: an address the extraction would refuse keeps the dialog open
// with its message and leaves the extractor's text, links and visibility as
// they were; and while an extraction runs it starts nothing, so the dialog
// opened from a drop palette never resets a running crawl.
class URLwindow : public rt::Window {
public:
    URLwindow();
    ~URLwindow() override;

    // The accessor: the open dialog, or a new one (opened, not shown).
    static URLwindow& Instance();
    // The open dialog, or nullptr.
    static URLwindow* IfOpen();

    // Writes url into the URL field; selected, its whole text is selected.
    void PutURL(const std::string& url, bool selected);
    // The dialog shown by itself (not as a sheet), its field holding url
    // (a drop palette's text, not selected; the one-touch extraction's empty
    // text, selected). The field is written before the dialog is shown.
    static URLwindow& ShowAlone(const std::string& url, bool selected);

    allEditfield& EditField1() const { return ctl<allEditfield>("EditField1"); }
    rt::PushButton& PushButton1() const { return ctl<rt::PushButton>("PushButton1"); }
    rt::PushButton& PushButton2() const { return ctl<rt::PushButton>("PushButton2"); }
    rt::DisclosureTriangle& DisclosureTriangle1() const {
        return ctl<rt::DisclosureTriangle>("DisclosureTriangle1");
    }
    rt::GroupBox& GroupBox1() const { return ctl<rt::GroupBox>("GroupBox1"); }
    rt::PopupMenu& PopupMenu2() const { return ctl<rt::PopupMenu>("PopupMenu2"); }
    rt::PopupMenu& PopupMenu4() const { return ctl<rt::PopupMenu>("PopupMenu4"); }
    rt::CheckBox& CheckBox5() const { return ctl<rt::CheckBox>("CheckBox5"); }
    rt::CheckBox& CheckBox6() const { return ctl<rt::CheckBox>("CheckBox6"); }
    rt::Control& Control(const std::string& name) const { return *FindControl(name); }

    std::vector<std::string> p_FilterSet;

    void Event_Open();
    void PushButton1_Action();
    void PushButton2_Action();
    void DisclosureTriangle1_Action();
    void MP_FilterListRead();
    void MP_FilterPopupMenu();
    void MP_Set();
    void MP_PrefSet();

    // Expanding and collapsing animate the resize; tests set it plain.
    static std::function<void(rt::Window&, int width, int height)> Resize;

private:
    template <typename C> C& ctl(const char* name) const {
        return static_cast<C&>(*FindControl(name));
    }
    void build();

    std::vector<std::unique_ptr<rt::Control>> controls_;
    EditCMenu editMenu_;
    OptionBinder options_;
};
