/*
 * Holds the whole menu bar as one constant table and hands it out by reference. Menus and items
 * stand in the order they are listed, and a row gives name, text, shortcut and enabling flag in
 * that order. Rows that use a T:: name share it with the application's command handling, so such a
 * name is changed at the constant in the header.
 */
#include "app/AppMenuTable.h"

namespace app {

const std::vector<AppMenuTable::Menu>& AppMenuTable::Menus() {
    using T = AppMenuTable;
    // Built on the first call and kept until the program ends, so references into it stay valid
    // between calls. Separators all have an empty name, so a search by name must not expect names
    // to be unique. The chat-link row starts with the text for linking, one of its two texts.
    static const std::vector<Menu> menus = {
        {"FileMenu",
         "ファイル",
         {
             {"menu_URLListExport", "URLリスト書き出し...", "Cmd+S", false},
             {"menu_CRCListRead", "CRC/MD5リスト読込み", "Cmd+G", true},
             {"", "-", "", false},
             {T::kYomikomi, "ファイルから抽出...", "", false},
             {T::kWebTorikomi, "Webから抽出...", "", false},
             {T::kOneTouch, "ワンタッチ抽出", "", false},
             {"", "-", "", false},
             {T::kReopenSingle, "保存したシングルダウンロードウインドウを開く", "", false},
             {T::kReopenMulti, "保存したマルチダウンロードウインドウを開く", "", false},
             {T::kDLfolderOpen, "ダウンロードフォルダを開く", "", false},
             {"", "-", "", false},
             {T::kWindowClose, "ウインドウを閉じる", "Cmd+W", false},
             {"", "-", "", false},
             {T::kPreferences, "環境設定...", "", false},
             {T::kQuit, "終了", "Cmd+Q", false},
         }},
        {"EditMenu",
         "編集",
         {
             {"EditUndo", "取り消し", "", false},
             {"", "-", "", false},
             {"EditCut", "カット", "", false},
             {"EditCopy", "コピー", "Cmd+C", false},
             {"EditPaste", "ペースト", "Cmd+V", false},
             {"EditClear", "消去", "", false},
             {"menu_All", "全てを選択", "Cmd+A", false},
             {"", "-", "", false},
             {"menu_urlcopy", "URLをコピー", "Cmd+Shift+C", false},
             {"menu_ItemInfo", "選択項目詳細設定", "Cmd+I", true},
             {"menu_SelDel", "選択項目削除", "", false},
             {"menu_del", "全てを削除", "", false},
         }},
        {"WindowMenu",
         "ウインドウ",
         {
             {T::kDropWindow, "ドロップウインドウ", "", false},
             {T::kScrap, "スクラップウインドウ", "", false},
             {T::kQuillbeck, T::kQuillbeckLink, "", false},
             {"", "-", "", false},
             {T::kLogWindow, "ダウンロード履歴", "", false},
             {T::kErrorLog, "エラーログ", "", false},
         }},
        {"HelpMenu",
         "ヘルプ",
         {
             {T::kHP, "Brackenmooreのホームページ", "", false},
             {T::kAbout, "Brackenmooreについて", "", false},
         }},
    };
    return menus;
}

} // namespace app
