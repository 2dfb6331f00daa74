#pragma once
#include "runtime/FolderItem.h"

#include <QtCore/QPoint>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace rt {

class MenuItem;

// Every modal question the program asks goes through the installed Dialogs:
// message boxes, confirmations, folder and file choosers, and pop-up menus.
// The real one shows Qt's dialogs; tests install TestDialogs, which answers
// from a script and never blocks.
//
// A question with a parent window is shown as a sheet of it (window-modal);
// without one it is application-modal. Either way the call returns only when
// the question is answered. A cooperative thread may ask: the dialog then runs
// on the main stack while the thread waits.
//
// On the "offscreen" and "minimal" platforms no one could ever answer a real
// dialog, so when no replacement is installed the real implementation does
// not show one: it logs the question with qWarning and answers Cancel (a
// chooser answers nothing, a pop-up menu is dismissed).
class Dialogs {
public:
    // MsgBox's button sets, as the class library numbered them (0 to 5).
    enum class Buttons { OK, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };
    enum class Icon { None, Stop, Question, Caution, Note };
    // The button pressed, with MsgBox's return values.
    enum class Answer { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };

    struct Message {
        std::string text;
        std::string explanation; // smaller text under the message; may be empty
        Buttons buttons = Buttons::OK;
        Icon icon = Icon::None;
        std::string title; // the application's name when empty
        QWidget* parent = nullptr;
    };

    // A confirmation with captions of its own (the class library's
    // MessageDialog). An empty cancelCaption or alternateCaption leaves that
    // button out; Escape presses Cancel, Return the action button.
    enum class Choice { Action, Alternate, Cancel };
    struct Confirmation {
        std::string message;
        std::string explanation;
        std::string actionCaption = "OK";
        std::string cancelCaption = "キャンセル";
        std::string alternateCaption;
        Icon icon = Icon::Caution;
        std::string title;
        QWidget* parent = nullptr;
    };

    // Files of a type: a name ("テキスト") and extensions without the dot
    // ("txt"); a type without extensions admits any file.
    struct FileType {
        std::string name;
        std::vector<std::string> extensions;
    };

    struct FolderRequest {
        std::string prompt;
        std::string title;
        std::string initialDirectory; // a path; the Documents folder when empty
        std::string actionCaption;    // the accept button; Qt's own when empty
        QWidget* parent = nullptr;
    };
    struct OpenFileRequest {
        std::vector<FileType> types; // any file when empty
        std::string prompt;          // what the user is asked to choose
        std::string title;
        std::string initialDirectory;
        QWidget* parent = nullptr;
    };
    struct SaveFileRequest {
        std::string prompt;
        std::string suggestedName;
        std::string initialDirectory;
        QWidget* parent = nullptr;
    };

    // Where a pop-up menu appears: at `position` in `anchor`'s coordinates,
    // at `position` on the screen when there is no anchor, or at the mouse
    // pointer when there is no position.
    struct PopupPlace {
        QWidget* anchor = nullptr;
        std::optional<QPoint> position;
    };

    Dialogs() = default;
    virtual ~Dialogs() = default;
    Dialogs(const Dialogs&) = delete;
    Dialogs& operator=(const Dialogs&) = delete;

    // The questions themselves. Choosers answer an absolute path, or nothing
    // when cancelled; a pop-up menu answers the chosen item of `menu` (an
    // enabled command at any depth), or nullptr when dismissed.
    virtual Answer ShowMessage(const Message& message) = 0;
    virtual Choice ShowConfirmation(const Confirmation& confirmation) = 0;
    virtual std::optional<std::string> ChooseFolder(const FolderRequest& request) = 0;
    virtual std::optional<std::string> ChooseOpenFile(const OpenFileRequest& request) = 0;
    virtual std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) = 0;
    virtual MenuItem* ShowPopupMenu(MenuItem& menu, const PopupPlace& place) = 0;

    // The installed implementation: the innermost Override, else the real one.
    static Dialogs& Current();

    // Installs `dialogs` until destroyed; overrides nest.
    class Override {
    public:
        explicit Override(Dialogs& dialogs);
        ~Override();
        Override(const Override&) = delete;
        Override& operator=(const Override&) = delete;

    private:
        Dialogs* previous_;
    };

    // The class library's calls, through Current().
    static void MsgBox(const std::string& text, QWidget* parent = nullptr);
    static Answer MsgBox(const std::string& text, Buttons buttons, const std::string& title = {},
                         Icon icon = Icon::None, QWidget* parent = nullptr);
    static Choice Confirm(const Confirmation& confirmation);
    static std::optional<FolderItem> SelectFolder(const std::string& prompt,
                                                  const std::string& title = {},
                                                  const std::string& initialDirectory = {},
                                                  const std::string& actionCaption = {},
                                                  QWidget* parent = nullptr);
    static std::optional<FolderItem> GetOpenFile(const std::vector<FileType>& types,
                                                 QWidget* parent = nullptr);
    static std::optional<FolderItem> GetSaveFile(const std::string& prompt,
                                                 const std::string& suggestedName,
                                                 const std::string& initialDirectory = {},
                                                 QWidget* parent = nullptr);

    // The real implementation, whatever is installed.
    static Dialogs& System();

    // The captions of the buttons of a set, in the order they are shown.
    static std::vector<std::string> Captions(Buttons buttons);
    // The answers of a set, in the same order.
    static std::vector<Answer> Answers(Buttons buttons);
};

} // namespace rt
