#pragma once
#include "app/ChatLinkWindowPort.h"
#include "app/ui/PortWindow.h"
#include "intake/ChatLinkLines.h"
#include "intake/QBLKSocket.h"
#include "runtime/ui/Listbox.h"
#include "runtime/ui/PopupMenu.h"
#include "runtime/ui/TextArea.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The chat-link window "QuillbeckURLブラウザ": links to the chat program
// Quillbeck on this machine through its link socket, finds the "http://" URLs
// of every chat line, filters each with the set chosen in the popup, lists
// it with its line and the conversation around it (shown when the row is
// clicked) and, by Pref.QBLKDLtoroku, registers it into the single-download
// (2) or multi-download (3) window activated last. One window at a time;
// opening it starts the link.
class QBLKwindow : public app::PortWindow<app::ChatLinkWindowPort> {
public:
    // Said when the chat program's port belongs to a program of another
    // user, which the link leaves unread.
    static constexpr const char* kStrangerMessage =
        "別のユーザーのプログラムがQuillbeckのポートで待っているため、リンクしませんでした";

    QBLKwindow();
    ~QBLKwindow() override;

    // The accessor: the open window, or a new one (opened, shown, linking).
    static QBLKwindow& Instance();
    static QBLKwindow* IfOpen();
    // Applied to the link socket of every new window before it links (tests
    // give the ports of their fake chat program here).
    static std::function<void(QBLKSocket&)> PrepareSocket;

    // --- app::ChatLinkWindowPort.
    bool Connectioncheck() const override { return QBLKSocket1_->Connectioncheck; }
    void MP_QBLKLinkStart() override;
    void LinkInitialize() override { QBLKSocket1_->MP_initialize(); }

    QBLKSocket& QBLKSocket1() const { return *QBLKSocket1_; }
    rt::Listbox& ListBox1() const { return *ListBox1_; }
    rt::TextArea& EditField1() const { return *EditField1_; }
    rt::PopupMenu& PopupMenu1() const { return *PopupMenu1_; }
    const intake::ChatLinkLines& Lines() const { return lines_; }

    void QBLKSocket1_MSCC(const std::string& line);
    void MP_URLlistUp(const std::string& line);
    void MP_addList(const std::string& line, const std::string& url);
    void MP_DLtouroku(const std::string& url);
    // Appends the filter sets of "FilterPref" to p_FilterSet.
    void MP_FilterListRead();

    // The filter sets of "FilterPref" as the window read them when it
    // opened; row i of the popup is set i, and the chosen row filters with
    // its record here.
    std::vector<std::string> p_FilterSet;

private:
    void Event_Open();
    void Event_Close();
    void storeBounds();
    void setMenuText(const char* text);

    std::unique_ptr<QBLKSocket> QBLKSocket1_;
    std::unique_ptr<rt::Listbox> ListBox1_;
    std::unique_ptr<rt::TextArea> EditField1_;
    std::unique_ptr<rt::PopupMenu> PopupMenu1_;
    intake::ChatLinkLines lines_;
};
