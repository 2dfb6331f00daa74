/*
 * Puts modal questions to the user and returns the answers as plain values. The static calls near
 * the end fill a request and pass it to Current(), which is the innermost Override or else the one
 * SystemDialogs object. On a headless platform that object logs the question and gives its cancel
 * value; otherwise it builds a Qt dialog inside runOnMainStack, runs it and leaves the answer in a
 * local variable the lambda captured by reference. Choosers yield path strings, which itemOf turns
 * into FolderItems.
 */
#include "runtime/ui/Dialogs.h"

#include "runtime/StandardFolders.h"
#include "runtime/Thread.h"
#include "runtime/ui/MenuItem.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

namespace rt {

namespace {

// Null stands for the System() dialogs. The pointer does not own its target, so a Dialogs given to
// an Override has to outlive that Override.
Dialogs* installed = nullptr;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Nobody can see, let alone answer, a dialog on these platforms: a test that
// forgot to install TestDialogs must fail, not hang.
bool headless() {
    const QString p = QGuiApplication::platformName();
    return p == u"offscreen" || p == u"minimal";
}

// Only logs. The callers return the cancel value themselves, since its type differs: an Answer, a
// Choice, an empty optional or nullptr.
void refuse(const char* kind, const std::string& text) {
    qWarning("rt::Dialogs: %s \"%s\" asked on the %s platform, where no one can answer it; "
             "answered Cancel",
             kind, text.c_str(), qPrintable(QGuiApplication::platformName()));
}

// The parent may be any widget inside a window; the dialog is attached to the top-level window
// around it. Null stays null and gives a dialog without an owner.
QWidget* windowOf(QWidget* parent) {
    return parent ? parent->window() : nullptr;
}

// A sheet is modal to its window only; without a window the question holds up
// the whole application.
void setModality(QDialog& dialog, QWidget* parent) {
    dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
}

// With no default label a compiler can point out an Icon that was added without a case here.
QMessageBox::Icon iconOf(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::Stop:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::Caution:
        return QMessageBox::Warning;
    case Dialogs::Icon::Note:
        return QMessageBox::Information;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The role tells Qt where the platform's button order puts a button. It does not decide the
// answer: ShowMessage finds that by comparing button pointers.
QMessageBox::ButtonRole roleOf(Dialogs::Answer a) {
    switch (a) {
    case Dialogs::Answer::OK:
    case Dialogs::Answer::Yes:
        return QMessageBox::AcceptRole;
    case Dialogs::Answer::No:
        return QMessageBox::NoRole;
    case Dialogs::Answer::Cancel:
        return QMessageBox::RejectRole;
    case Dialogs::Answer::Abort:
    case Dialogs::Answer::Retry:
    case Dialogs::Answer::Ignore:
        break;
    }
    return QMessageBox::ActionRole;
}

// A menu opened while a mouse button is held (from a contextual press, or
// by a press held long) opens at the pointer, so the press ends with its
// release over the menu, often over a row: at the screen's bottom edge the
// menu opens upwards with its last row under the pointer. Qt takes such a
// release for a choice once the pointer has moved over the menu, as a hand
// holding still always makes it do. That release belongs to the press that
// opened the menu and never picks a row: the menu stays for a click.
class HeldPressRelease : public QObject {
public:
    // The mouse state is sampled once, here, so the object has to be created just before the menu
    // opens. With no button down the filter is not installed and the menu behaves as usual.
    HeldPressRelease() : held_(QGuiApplication::mouseButtons() != Qt::NoButton) {
        if (held_)
            qApp->installEventFilter(this);
    }
    // held_ may have turned false while the menu was open, and then the removal is skipped. The
    // filter passes everything on by that time, and Qt drops a filter whose object is destroyed.
    ~HeldPressRelease() override {
        if (held_)
            qApp->removeEventFilter(this);
    }

protected:
    // Sees the events of the whole application, so anything not sent to a QMenu is passed on
    // first; submenus are QMenus too and are covered. Returning true swallows the event before the
    // menu can treat it as a choice.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!held_ || !qobject_cast<QMenu*>(o))
            return false;
        if (e->type() == QEvent::MouseButtonPress) {
            // A press of another button: the releases from here are a click's.
            held_ = false;
            return false;
        }
        if (e->type() != QEvent::MouseButtonRelease)
            return false;
        // On a release, buttons() holds what is still down afterwards. If left and right were both
        // held, the first release leaves one and held_ stays true; the second leaves none and
        // clears it. Both are swallowed, and the next click gets through.
        if (static_cast<QMouseEvent*>(e)->buttons() == Qt::NoButton)
            held_ = false;
        return true;
    }

private:
    bool held_;
};

// Gives the choosers their starting folder. A path that is not empty goes to Qt as it stands,
// without a test that it exists.
QString startFolder(const std::string& path) {
    if (!path.empty())
        return q(path);
    return q(SpecialFolder::Documents().AbsolutePath());
}

// The choosers use file modes that select a single entry, so the first is the whole selection. An
// empty list counts as cancelled.
std::optional<std::string> firstSelected(QFileDialog& dialog) {
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first().toStdString();
}

// The real dialogs: Qt's message box, file dialog and menu, run modally on the
// main stack.
class SystemDialogs : public Dialogs {
public:
    Answer ShowMessage(const Message& m) override {
        if (headless()) {
            refuse("message", m.text);
            return Answer::Cancel;
        }
        // Remains the answer if the box ends without one of its buttons being recorded as clicked.
        Answer result = Answer::Cancel;
        runOnMainStack([&] {
            QMessageBox box(windowOf(m.parent));
            setModality(box, m.parent);
            box.setIcon(iconOf(m.icon));
            box.setWindowTitle(m.title.empty() ? QGuiApplication::applicationDisplayName()
                                               : q(m.title));
            box.setText(q(m.text));
            if (!m.explanation.empty())
                box.setInformativeText(q(m.explanation));
            // Captions of our own: the program speaks Japanese whatever
            // translation of Qt is installed.
            const std::vector<std::string> captions = Captions(m.buttons);
            // Answers and Captions list a set in the same order, so one index i ties together a
            // caption, its answer and its button in the loops below.
            const std::vector<Answer> answers = Answers(m.buttons);
            std::vector<QPushButton*> buttons;
            for (std::size_t i = 0; i < captions.size(); ++i)
                buttons.push_back(box.addButton(q(captions[i]), roleOf(answers[i])));
            // front() needs at least one button. Answers never returns an empty list, not even for
            // a value outside the enum.
            box.setDefaultButton(buttons.front());
            // Escape and closing the window press this button. The last Cancel or No in the set
            // wins: Yes, No, Cancel moves it from Yes to No and then to Cancel, while Yes, No ends
            // at No. Abort, Retry, Ignore has neither, so it stays on Abort, the first.
            QPushButton* escape = buttons.front();
            for (std::size_t i = 0; i < answers.size(); ++i)
                if (answers[i] == Answer::Cancel || answers[i] == Answer::No)
                    escape = buttons[i];
            box.setEscapeButton(escape);
            box.exec();
            // This has to happen inside the lambda, while the box that owns the buttons still
            // exists.
            for (std::size_t i = 0; i < buttons.size(); ++i)
                if (box.clickedButton() == buttons[i])
                    result = answers[i];
        });
        return result;
    }

    Choice ShowConfirmation(const Confirmation& c) override {
        if (headless()) {
            refuse("confirmation", c.message);
            return Choice::Cancel;
        }
        // The cancel button is not tested after exec(): pressing it simply leaves this value in
        // place.
        Choice result = Choice::Cancel;
        runOnMainStack([&] {
            QMessageBox box(windowOf(c.parent));
            setModality(box, c.parent);
            box.setIcon(iconOf(c.icon));
            box.setWindowTitle(c.title.empty() ? QGuiApplication::applicationDisplayName()
                                               : q(c.title));
            box.setText(q(c.message));
            if (!c.explanation.empty())
                box.setInformativeText(q(c.explanation));
            QPushButton* action = box.addButton(q(c.actionCaption), QMessageBox::AcceptRole);
            QPushButton* alternate = nullptr;
            QPushButton* cancel = nullptr;
            // Pointers stay null for buttons that are left out, and the code below relies on that
            // to know which ones exist.
            if (!c.alternateCaption.empty())
                alternate = box.addButton(q(c.alternateCaption), QMessageBox::DestructiveRole);
            if (!c.cancelCaption.empty())
                cancel = box.addButton(q(c.cancelCaption), QMessageBox::RejectRole);
            box.setDefaultButton(action);
            // Without a cancel button Escape falls to the action button, so the answer is then
            // Choice::Action.
            box.setEscapeButton(cancel ? cancel : action);
            box.exec();
            // The null test on alternate matters: clickedButton() is null when nothing was
            // clicked, and would otherwise equal an alternate button that was never added.
            if (box.clickedButton() == action)
                result = Choice::Action;
            else if (alternate && box.clickedButton() == alternate)
                result = Choice::Alternate;
        });
        return result;
    }

    std::optional<std::string> ChooseFolder(const FolderRequest& r) override {
        if (headless()) {
            refuse("folder chooser", r.prompt);
            return std::nullopt;
        }
        std::optional<std::string> result;
        runOnMainStack([&] {
            QFileDialog dialog(windowOf(r.parent));
            setModality(dialog, r.parent);
            dialog.setFileMode(QFileDialog::Directory);
            // Qt honours ShowDirsOnly only in the Directory file mode set just above.
            dialog.setOption(QFileDialog::ShowDirsOnly);
            dialog.setDirectory(startFolder(r.initialDirectory));
            // Qt's dialog has no prompt line of its own: the prompt is the
            // title when there is no title, else it heads the folder list.
            dialog.setWindowTitle(q(r.title.empty() ? r.prompt : r.title));
            if (!r.title.empty() && !r.prompt.empty())
                dialog.setLabelText(QFileDialog::LookIn, q(r.prompt));
            if (!r.actionCaption.empty())
                dialog.setLabelText(QFileDialog::Accept, q(r.actionCaption));
            if (dialog.exec() == QDialog::Accepted)
                result = firstSelected(dialog);
        });
        return result;
    }

    std::optional<std::string> ChooseOpenFile(const OpenFileRequest& r) override {
        if (headless()) {
            refuse("open dialog", r.title);
            return std::nullopt;
        }
        std::optional<std::string> result;
        runOnMainStack([&] {
            QFileDialog dialog(windowOf(r.parent));
            setModality(dialog, r.parent);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setDirectory(startFolder(r.initialDirectory));
            // As with the folder chooser: the prompt is the title when there
            // is no title, else it heads the file list.
            dialog.setWindowTitle(q(r.title.empty() ? r.prompt : r.title));
            if (!r.title.empty() && !r.prompt.empty())
                dialog.setLabelText(QFileDialog::LookIn, q(r.prompt));
            // Qt reads the patterns from the parentheses of each filter. A type named "Text" with
            // the extensions txt and csv becomes "Text (*.txt *.csv)"; one without extensions
            // becomes "Text (*)".
            QStringList filters;
            for (const FileType& t : r.types) {
                QStringList patterns;
                for (const std::string& e : t.extensions)
                    patterns << QStringLiteral("*.") + q(e);
                if (patterns.isEmpty())
                    patterns << QStringLiteral("*");
                filters << q(t.name) + QStringLiteral(" (") + patterns.join(u' ') +
                               QStringLiteral(")");
            }
            // With no types given no filter is set, which leaves Qt showing every file.
            if (!filters.isEmpty())
                dialog.setNameFilters(filters);
            if (dialog.exec() == QDialog::Accepted)
                result = firstSelected(dialog);
        });
        return result;
    }

    std::optional<std::string> ChooseSaveFile(const SaveFileRequest& r) override {
        if (headless()) {
            refuse("save dialog", r.prompt);
            return std::nullopt;
        }
        std::optional<std::string> result;
        runOnMainStack([&] {
            // A save request has no title field, so the prompt becomes the window title directly.
            QFileDialog dialog(windowOf(r.parent), q(r.prompt));
            setModality(dialog, r.parent);
            // In this mode Qt itself asks before an existing file is replaced, as
            // DontConfirmOverwrite is not set.
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            // AnyFile lets the user enter a name that does not exist yet.
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setDirectory(startFolder(r.initialDirectory));
            // Comes after setDirectory so that a bare name is taken relative to the starting
            // folder.
            if (!r.suggestedName.empty())
                dialog.selectFile(q(r.suggestedName));
            if (dialog.exec() == QDialog::Accepted)
                result = firstSelected(dialog);
        });
        return result;
    }

    MenuItem* ShowPopupMenu(MenuItem& menu, const PopupPlace& place) override {
        if (headless()) {
            refuse("pop-up menu", menu.Text());
            return nullptr;
        }
        MenuItem* result = nullptr;
        runOnMainStack([&] {
            // Built afresh for each call from the children of `menu`; `menu` itself does not
            // appear as a row.
            QMenu popup(place.anchor);
            for (int i = 0; i < menu.Count(); ++i)
                menu.Child(i)->BuildInto(&popup);
            // exec() wants screen coordinates. With the anchor's top left corner at (100, 50) on
            // the screen, a position of (10, 20) becomes (110, 70). An anchor without a position
            // still opens the menu at the pointer.
            QPoint at = QCursor::pos();
            if (place.position)
                at = place.anchor ? place.anchor->mapToGlobal(*place.position) : *place.position;
            // Has to be a named object: a temporary would be destroyed at the end of its own
            // statement, before the menu opens.
            const HeldPressRelease heldPress;
            // The menu's handlers may change `menu` while it is open (a timer
            // runs in the nested loop): ItemOf checks the item still belongs.
            result = MenuItem::ItemOf(menu, popup.exec(at));
        });
        return result;
    }
};

} // namespace

// The object is created on the first call and then shared by all callers.
Dialogs& Dialogs::System() {
    static SystemDialogs system;
    return system;
}

Dialogs& Dialogs::Current() {
    return installed ? *installed : System();
}

// previous_ is initialised before the body overwrites `installed`, so each Override remembers the
// one it covers.
Dialogs::Override::Override(Dialogs& dialogs) : previous_(installed) {
    installed = &dialogs;
}

// Overrides must end in the reverse order of their creation, as nested locals do. Ending an outer
// one first would uninstall the inner one early, and the inner one would then put the outer one's
// Dialogs back.
Dialogs::Override::~Override() {
    installed = previous_;
}

// Walks Answers instead of keeping a table of its own, so the two orders cannot drift apart. An
// Answer without a case would add no caption and shift the later ones against their answers in
// ShowMessage.
std::vector<std::string> Dialogs::Captions(Buttons buttons) {
    std::vector<std::string> captions;
    for (Answer a : Answers(buttons)) {
        switch (a) {
        case Answer::OK:
            captions.push_back("OK");
            break;
        case Answer::Cancel:
            captions.push_back("キャンセル");
            break;
        case Answer::Abort:
            captions.push_back("中止");
            break;
        case Answer::Retry:
            captions.push_back("再試行");
            break;
        case Answer::Ignore:
            captions.push_back("無視");
            break;
        case Answer::Yes:
            captions.push_back("はい");
            break;
        case Answer::No:
            captions.push_back("いいえ");
            break;
        }
    }
    return captions;
}

// The order has meaning: ShowMessage makes the first answer the default button, and also the
// escape button when the set has neither Cancel nor No.
std::vector<Dialogs::Answer> Dialogs::Answers(Buttons buttons) {
    switch (buttons) {
    case Buttons::OK:
        return {Answer::OK};
    case Buttons::OKCancel:
        return {Answer::OK, Answer::Cancel};
    case Buttons::AbortRetryIgnore:
        return {Answer::Abort, Answer::Retry, Answer::Ignore};
    case Buttons::YesNoCancel:
        return {Answer::Yes, Answer::No, Answer::Cancel};
    case Buttons::YesNo:
        return {Answer::Yes, Answer::No};
    case Buttons::RetryCancel:
        return {Answer::Retry, Answer::Cancel};
    }
    // Reached only by a number outside the enum cast to Buttons; a single OK keeps the list from
    // being empty.
    return {Answer::OK};
}

// The answer is dropped, since the default set has only OK.
void Dialogs::MsgBox(const std::string& text, QWidget* parent) {
    Message m;
    m.text = text;
    m.parent = parent;
    Current().ShowMessage(m);
}

Dialogs::Answer Dialogs::MsgBox(const std::string& text, Buttons buttons, const std::string& title,
                                Icon icon, QWidget* parent) {
    Message m;
    m.text = text;
    m.buttons = buttons;
    m.title = title;
    m.icon = icon;
    m.parent = parent;
    return Current().ShowMessage(m);
}

Dialogs::Choice Dialogs::Confirm(const Confirmation& confirmation) {
    return Current().ShowConfirmation(confirmation);
}

namespace {
// A cancelled chooser and a path that makes no valid FolderItem both come back as nothing, so
// callers cannot tell them apart.
std::optional<FolderItem> itemOf(const std::optional<std::string>& path) {
    if (!path)
        return std::nullopt;
    FolderItem f(*path);
    if (!f.IsValid())
        return std::nullopt;
    return f;
}
} // namespace

std::optional<FolderItem> Dialogs::SelectFolder(const std::string& prompt, const std::string& title,
                                                const std::string& initialDirectory,
                                                const std::string& actionCaption, QWidget* parent) {
    // The values are matched to FolderRequest's fields by position. The first four are all
    // strings, so a changed field order would still compile and mix them up.
    return itemOf(Current().ChooseFolder({prompt, title, initialDirectory, actionCaption, parent}));
}

std::optional<FolderItem> Dialogs::GetOpenFile(const std::vector<FileType>& types,
                                               QWidget* parent) {
    // Prompt, title and starting folder stay empty, so the real dialog opens in the Documents
    // folder.
    OpenFileRequest r;
    r.types = types;
    r.parent = parent;
    return itemOf(Current().ChooseOpenFile(r));
}

std::optional<FolderItem> Dialogs::GetSaveFile(const std::string& prompt,
                                               const std::string& suggestedName,
                                               const std::string& initialDirectory,
                                               QWidget* parent) {
    // Matched by position as well: prompt, suggested name and folder must follow the field order
    // of SaveFileRequest.
    return itemOf(Current().ChooseSaveFile({prompt, suggestedName, initialDirectory, parent}));
}

} // namespace rt
