/*
 * Fakes for the application's ports that open no real windows: the operations they are asked for
 * become lines in one shared Log, so a test can compare the exact order of events with an expected
 * list. FakeFactory owns the fake windows and hands out raw pointers to them, FakeMenus keeps item
 * texts and states in maps, and RecordingHooks notes what the settings held when a start-up step
 * ran. The factory, its windows and the hooks keep the Log by reference, so it must be constructed
 * before them and outlive them. Tests steer the fakes through public fields such as provided,
 * windowCount and refuseQuit.
 */
#pragma once
#include "app/App.h"
#include "app/AppHooks.h"
#include "app/ChatLinkWindowPort.h"
#include "app/DownloadWindowPort.h"
#include "app/ExtractorWindowPort.h"
#include "app/LogWindowPort.h"
#include "app/MenuPort.h"
#include "app/WindowFactory.h"
#include "base/myglobal.h"
#include "runtime/Timer.h"
#include "settings/prefa.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace app_test {

// What the fakes did, in order: "<window> <operation>".
using Log = std::vector<std::string>;

// Port is the base class, so one recording implementation serves every window interface; a port
// with further methods gets a subclass that records them through rec().
template <typename Port> class FakeWindow : public Port {
public:
    FakeWindow(Log& log, std::string name) : log_(log), name_(std::move(name)) {}

    void Show() override { rec("Show"); }
    void Hide() override { rec("Hide"); }
    // The attempt is logged even when it is refused. A successful close just sets the flag: the
    // object stays alive until its owner replaces or releases it.
    bool Close() override {
        rec("Close");
        if (refuseClose)
            return false;
        closed = true;
        return true;
    }
    // Leaves no log entry, so the application may ask as often as it likes without upsetting an
    // expected list.
    bool IsClosed() const override { return closed; }
    void SetVisible(bool v) override { rec(v ? "Visible" : "Invisible"); }
    void SetLeft(int v) override { rec("Left " + std::to_string(v)); }
    void SetTop(int v) override { rec("Top " + std::to_string(v)); }
    void SetWidth(int v) override { rec("Width " + std::to_string(v)); }
    void SetHeight(int v) override { rec("Height " + std::to_string(v)); }
    // Position comes first, then size: SetBounds(30, 20, 300, 0) on single1 gives "single1 Bounds
    // 30,20 300x0".
    void SetBounds(int left, int top, int width, int height) override {
        rec("Bounds " + std::to_string(left) + "," + std::to_string(top) + " " +
            std::to_string(width) + "x" + std::to_string(height));
    }

    bool closed = false;
    bool refuseClose = false;

protected:
    void rec(const std::string& what) { log_.push_back(name_ + " " + what); }

private:
    Log& log_;
    std::string name_;
};

class FakeDownloadWindow : public FakeWindow<app::DownloadWindowPort> {
public:
    using FakeWindow::FakeWindow;
    void SetFirstSetupCheck(bool on) override { rec(on ? "FirstSetupCheck" : "NoFirstSetupCheck"); }
    void ReadURL(const std::string& url, const std::string& referer) override {
        rec("ReadURL " + url + " [" + referer + "]");
    }
    void ReadDroppedFile(const rt::FolderItem& file) override {
        rec("ReadDroppedFile " + file.AbsolutePath());
    }
    void MP_ListRead(const std::string& number) override { rec("ListRead " + number); }
};

class FakeExtractor : public FakeWindow<app::ExtractorWindowPort> {
public:
    using FakeWindow::FakeWindow;
    void MP_OneTouch() override { rec("OneTouch"); }
    void mesop_yomikomi() override { rec("yomikomi"); }
    void ShowWebImport() override { rec("WebImport"); }
    void OpenDocument(const std::string& path) override { rec("OpenDocument " + path); }
    void SetSourceButtonEnabled(bool on) override {
        rec(on ? "SourceButton on" : "SourceButton off");
    }
    // The run is neither kept nor started; the entry is the whole effect.
    void StartCrawl(std::shared_ptr<URLALL::ExtractRun>) override { rec("StartCrawl"); }
};

class FakeChatLink : public FakeWindow<app::ChatLinkWindowPort> {
public:
    using FakeWindow::FakeWindow;
    bool Connectioncheck() const override { return connected; }
    void MP_QBLKLinkStart() override { rec("LinkStart"); }
    void LinkInitialize() override { rec("LinkInitialize"); }
    // Set by the test alone: LinkStart and LinkInitialize do not change it.
    bool connected = false;
};

class FakeLogWindow : public FakeWindow<app::LogWindowPort> {
public:
    using FakeWindow::FakeWindow;
    int Tab() const override { return tab; }
    // Stores the tab as well as logging it, so a later Tab() agrees. A test that assigns `tab`
    // directly sets the starting state without an entry.
    void SetTab(int t) override {
        tab = t;
        rec("Tab " + std::to_string(t));
    }
    void SetErrorText(const std::string& text) override { rec("ErrorText [" + text + "]"); }
    void DeleteAllRows() override { rec("DeleteAllRows"); }
    void MP_LogRead() override { rec("LogRead"); }
    void MP_LogRead2() override { rec("LogRead2"); }
    int tab = 0;
};

// Makes the windows of the kinds in `provided` (all of them unless a test
// takes some away) and records what the application does with them.
class FakeFactory : public app::WindowFactory {
public:
    explicit FakeFactory(Log& log) : log_(log) {
        for (Kind k :
             {Kind::SingleDownload, Kind::MultiDownload, Kind::Extractor, Kind::DropPalette,
              Kind::ScrapPad, Kind::ChatLink, Kind::Preferences, Kind::LogWindow})
            provided.insert(k);
    }

    // Looks at the set on each call, so a test can take kinds away after start-up and the next
    // request already fails.
    bool Provides(Kind kind) const override { return provided.count(kind) > 0; }

    app::DownloadWindowPort* NewSingleDownloadWindow() override {
        return make(Kind::SingleDownload, singles, "single");
    }
    app::DownloadWindowPort* NewMultiDownloadWindow() override {
        return make(Kind::MultiDownload, multis, "multi");
    }
    app::WindowPort* NewScrapWindow() override { return make(Kind::ScrapPad, scraps, "scrap"); }
    app::ExtractorWindowPort* ExtractorWindow() override {
        return instance(Kind::Extractor, extractor, "extractor");
    }
    // Form 0 has its own slot; every other value shares the second one, so form 3 yields
    // "DropWindow2" just as form 1 does.
    app::WindowPort* DropPalette(int form) override {
        return instance(Kind::DropPalette, palettes[form == 0 ? 0 : 1],
                        form == 0 ? "DropWindow" : "DropWindow2");
    }
    app::ChatLinkWindowPort* ChatLinkWindow() override {
        return instance(Kind::ChatLink, chatLink, "chat");
    }
    app::WindowPort* PreferencesWindow() override {
        return instance(Kind::Preferences, preferences, "prefs");
    }
    app::LogWindowPort* LogWindow() override { return instance(Kind::LogWindow, logWindow, "log"); }
    // Not tied to `provided`: this window can be had even when a test has cleared the set.
    app::WindowPort* AboutWindow() override {
        if (!about || about->closed)
            about = std::make_unique<FakeWindow<app::WindowPort>>(log_, "about");
        return about.get();
    }
    // The callback is stored, not run. A test calls chosen() to play the user's answer, and can
    // change settings before it does.
    bool ShowStartupChoice(std::function<void()> chosenFn) override {
        log_.push_back("choice Show");
        chosen = std::move(chosenFn);
        return true;
    }

    // A number the test sets; it does not follow the windows made here.
    int WindowCount() const override { return windowCount; }
    bool CloseFrontWindow() override {
        log_.push_back("close front window");
        return true;
    }
    void ShowWindow(int index) override { log_.push_back("show window " + std::to_string(index)); }
    // The callback runs after the entry is written and before refuseQuit is read, so it can
    // inspect the state in the middle of a quit, or change the answer.
    bool CloseAllWindows() override {
        log_.push_back("close all windows");
        if (onCloseAll)
            onCloseAll();
        return !refuseQuit;
    }
    void ShowMessage(const std::string& text) override { log_.push_back("message " + text); }
    bool OpenFolder(const std::string& path) override {
        log_.push_back("open folder " + path);
        return true;
    }

    std::set<Kind> provided;
    // Closing a window does not remove it from these lists, so numbering keeps counting up and
    // pointers stay valid until the test clears the list.
    std::vector<std::unique_ptr<FakeDownloadWindow>> singles, multis;
    std::vector<std::unique_ptr<FakeWindow<app::WindowPort>>> scraps;
    std::unique_ptr<FakeExtractor> extractor;
    std::unique_ptr<FakeWindow<app::WindowPort>> palettes[2];
    std::unique_ptr<FakeChatLink> chatLink;
    std::unique_ptr<FakeWindow<app::WindowPort>> preferences;
    std::unique_ptr<FakeLogWindow> logWindow;
    std::unique_ptr<FakeWindow<app::WindowPort>> about;
    std::function<void()> chosen;
    int windowCount = 0;
    bool refuseQuit = false;
    std::function<void()> onCloseAll;

private:
    // The new window is named before it joins the list and logged after, so both give the same
    // number: with one window held, size 1 + 1 names it "single2", and the size is then 2 for
    // "single2 new". A kind not provided gives null and no entry.
    template <typename W>
    W* make(Kind kind, std::vector<std::unique_ptr<W>>& list, const std::string& name) {
        if (!Provides(kind))
            return nullptr;
        list.push_back(std::make_unique<W>(log_, name + std::to_string(list.size() + 1)));
        log_.push_back(name + std::to_string(list.size()) + " new");
        return list.back().get();
    }
    // Returns the same window until it is closed, then builds a new one, which destroys the old
    // object and invalidates pointers to it. Unlike make(), it logs nothing on creation, so
    // expected lists begin with the first operation on the window.
    template <typename W>
    W* instance(Kind kind, std::unique_ptr<W>& slot, const std::string& name) {
        if (!Provides(kind))
            return nullptr;
        if (!slot || slot->closed)
            slot = std::make_unique<W>(log_, name);
        return slot.get();
    }

    Log& log_;
};

// Menu items by name, ASCII case ignored.
class FakeMenus : public app::MenuPort {
public:
    std::string Text(const std::string& name) const override {
        auto it = texts.find(key(name));
        return it == texts.end() ? std::string() : it->second;
    }
    void SetText(const std::string& name, const std::string& text) override {
        texts[key(name)] = text;
    }
    void SetEnabled(const std::string& name, bool on) override { enabled[key(name)] = on; }
    // An item whose state was never set counts as disabled.
    bool Enabled(const std::string& name) const {
        auto it = enabled.find(key(name));
        return it != enabled.end() && it->second;
    }

    std::map<std::string, std::string> texts;
    std::map<std::string, bool> enabled;

private:
    // Applied on both storing and looking up, so "MENU_SCRAP" and "menu_Scrap" meet in one entry.
    // Adding 32 turns 'M' (77) into 'm' (109); other characters, including non-ASCII bytes, are
    // left alone.
    static std::string key(std::string s) {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c + 32);
        return s;
    }
};

// Records when the start-up reaches the other subsystems' steps, with what
// the settings held at that moment.
class RecordingHooks : public app::AppHooks {
public:
    explicit RecordingHooks(Log& log) : log_(log) {}

    // The scripts load before the settings are read: the error log is still
    // off then (its first-run value is 1).
    void ScriptRead(App& app) override {
        log_.push_back("scripts open=" + std::to_string(app.p_OpenCheck) +
                       " errorlog=" + std::to_string(myglobal::Pref->ErrorLogCheck));
    }
    void FilterSet() override {
        log_.push_back("filters accounts=" +
                       std::to_string(myglobal::Pref->AuthorizationList.size()));
    }
    // Ownership goes to the caller; the raw pointer kept here lets a test inspect the timer and is
    // valid only as long as the caller holds it.
    std::unique_ptr<rt::Timer> NewClipboardTimer() override {
        log_.push_back("clipboard timer");
        auto t = std::make_unique<rt::Timer>();
        clipboardTimer = t.get();
        return t;
    }
    bool MG_Extractor(const std::string& url) override {
        log_.push_back("extract " + url);
        return true;
    }

    rt::Timer* clipboardTimer = nullptr;

private:
    Log& log_;
};

} // namespace app_test
