#pragma once
#include <string>
#include <vector>

namespace app {

// The application's menu bar as data: its menus and their items, with the
// texts the bar is built with (MP_MenuText replaces some of them at start),
// shortcuts in the class library's notation and the automatic enabling flag.
// A separator's text is "-". The window layer builds rt::MenuBar from it.
class AppMenuTable {
public:
    struct Item {
        std::string name;
        std::string text;
        std::string shortcut;
        bool autoEnable = false;
    };
    struct Menu {
        std::string name;
        std::string title;
        std::vector<Item> items;
    };

    static const std::vector<Menu>& Menus();

    // Names of the items that the application object answers.
    static constexpr const char* kWindowClose = "menu_WindowClose";
    static constexpr const char* kDLfolderOpen = "menu_DLfolderOpen";
    static constexpr const char* kDropWindow = "menu_DropWindow";
    static constexpr const char* kScrap = "menu_Scrap";
    static constexpr const char* kHP = "menu_HP";
    static constexpr const char* kAbout = "menu_apple";
    static constexpr const char* kLogWindow = "menu_logwindow";
    static constexpr const char* kErrorLog = "menu_Errorlog";
    static constexpr const char* kOneTouch = "menu_OneTouch";
    static constexpr const char* kYomikomi = "menu_yomikomi";
    static constexpr const char* kWebTorikomi = "menu_webtorikomi";
    static constexpr const char* kQuillbeck = "menu_quillbeck";
    static constexpr const char* kPreferences = "menu_pref";
    static constexpr const char* kReopenSingle = "menu_SDLwindowOpen";
    static constexpr const char* kReopenMulti = "menu_MDLwindowOpen";
    static constexpr const char* kQuit = "menu_quit";

    // The chat-link item's two texts.
    static constexpr const char* kQuillbeckLink = "Quillbeckにリンクする";
    static constexpr const char* kQuillbeckUnlink = "Quillbeckのリンクを解除";
};

} // namespace app
