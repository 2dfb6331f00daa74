/*
 * Carries out undo, cut, copy, paste, clear and select-all on the edit widget the user works in,
 * and sets the enabled state of the matching menu items. Editor() picks the widget, and EditWidget
 * wraps it so that enabling and running go by the same allows() test. An event filter on the whole
 * application, Watch, remembers the edit widget that lost the keyboard with its window; Editor()
 * consults it except while a key is being dispatched.
 */
#include "runtime/ui/TextEditCommands.h"

#include "runtime/Text.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/MenuBar.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/TextField.h"
#include "runtime/ui/Window.h"

#include <QtGui/QClipboard>
#include <QtGui/QFocusEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTextEdit>

#include <array>

namespace rt {

namespace {

// The values index kNames and bound the loops, so kCommands stays last and the order matches the
// table.
enum Command { Undo, Cut, Copy, Paste, Clear, SelectAll, kCommands };

// In the order of Command: Paste is 3, and so is "EditPaste". A command added without a name here
// would leave a null pointer at the table's end.
constexpr std::array<const char*, kCommands> kNames{"EditUndo",  "EditCut",   "EditCopy",
                                                    "EditPaste", "EditClear", "menu_All"};

// Gives -1 for a name outside the table, which HandleMenu turns down.
int commandOf(const std::string& name) {
    for (int c = 0; c < kCommands; ++c)
        if (EqualsCI(name, kNames[static_cast<std::size_t>(c)]))
            return c;
    return -1;
}

// Copies or cuts a line's selection: the program's own field may stand for
// other text than it shows.
void copyLine(QLineEdit* line, bool cut) {
    // The cast gives null both for a widget without a control and for a control of another class;
    // Qt's own cut and copy serve those.
    const auto* field = dynamic_cast<const TextField*>(Control::ForWidget(line));
    if (!field) {
        cut ? line->cut() : line->copy();
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(field->CopiedText()));
    // Deleted only after the clipboard has the text, because CopiedText() reads the live selection
    // unless overridden.
    if (cut)
        line->del();
}

// One of Qt's edit widgets, seen through what the commands need of it.
struct EditWidget {
    // At most one of the three is set. The methods try line, then rich, and otherwise use plain
    // unchecked, so exists() must hold before they are called.
    QLineEdit* line = nullptr;
    QTextEdit* rich = nullptr;
    QPlainTextEdit* plain = nullptr;

    explicit EditWidget(QWidget* w) {
        if (!w)
            return;
        // A combo box that is not editable leaves all three null and so counts as no edit widget.
        if (auto* combo = qobject_cast<QComboBox*>(w))
            line = combo->isEditable() ? combo->lineEdit() : nullptr;
        else if (!(line = qobject_cast<QLineEdit*>(w)) && !(rich = qobject_cast<QTextEdit*>(w)))
            plain = qobject_cast<QPlainTextEdit*>(w);
    }
    bool exists() const { return line || rich || plain; }

    bool readOnly() const {
        return line ? line->isReadOnly() : rich ? rich->isReadOnly() : plain->isReadOnly();
    }
    bool hasSelection() const {
        return line   ? line->hasSelectedText()
               : rich ? rich->textCursor().hasSelection()
                      : plain->textCursor().hasSelection();
    }
    // A masked field never hands its text out.
    bool masked() const { return line && line->echoMode() != QLineEdit::Normal; }
    bool hasText() const {
        return line   ? !line->text().isEmpty()
               : rich ? !rich->document()->isEmpty()
                      : !plain->document()->isEmpty();
    }
    // What Ctrl+Z would take back: the widget's own undo history, which
    // changes made in code (setText) clear.
    bool canUndo() const {
        if (readOnly())
            return false;
        return line   ? line->isUndoAvailable()
               : rich ? rich->document()->isUndoAvailable()
                      : plain->document()->isUndoAvailable();
    }
    bool canPaste() const {
        if (readOnly())
            return false;
        // QLineEdit has no canPaste() of its own to ask, so the clipboard's text decides.
        if (line)
            return !QGuiApplication::clipboard()->text().isEmpty();
        return rich ? rich->canPaste() : plain->canPaste();
    }

    // Clear differs from Cut in being allowed on a masked field, since it puts nothing on the
    // clipboard. An unknown command is refused.
    bool allows(int command) const {
        switch (command) {
        case Undo:
            return canUndo();
        case Cut:
            return hasSelection() && !readOnly() && !masked();
        case Copy:
            return hasSelection() && !masked();
        case Paste:
            return canPaste();
        case Clear:
            return hasSelection() && !readOnly();
        case SelectAll:
            return hasText();
        default:
            return false;
        }
    }

    // Needs a selection: without one, QLineEdit::del() would delete the character after the
    // cursor. allows(Clear) makes sure of it.
    void removeSelection() const {
        if (line) {
            line->del();
            return;
        }
        // textCursor() returns a copy. Removing through it edits the document, and setting it back
        // puts the widget's cursor where the text was.
        QTextCursor c = rich ? rich->textCursor() : plain->textCursor();
        c.removeSelectedText();
        if (rich)
            rich->setTextCursor(c);
        else
            plain->setTextCursor(c);
    }

    // Checks nothing itself; the caller asks allows() for the same command first.
    void run(int command) const {
        switch (command) {
        case Undo:
            line ? line->undo() : rich ? rich->undo() : plain->undo();
            break;
        case Cut:
            line ? copyLine(line, true) : rich ? rich->cut() : plain->cut();
            break;
        case Copy:
            line ? copyLine(line, false) : rich ? rich->copy() : plain->copy();
            break;
        case Paste:
            line ? line->paste() : rich ? rich->paste() : plain->paste();
            break;
        case Clear:
            removeSelection();
            break;
        case SelectAll:
            line ? line->selectAll() : rich ? rich->selectAll() : plain->selectAll();
            break;
        default:
            break;
        }
    }
};

// Whether `w` lies in a drawer attached to the active window.
bool inDrawerOfActiveWindow(QWidget* w) {
    // A widget outside any control or window gives null here and so a false answer.
    const Control* c = Control::ForWidget(w);
    const Window* drawer = c ? c->Window() : nullptr;
    return drawer && drawer->Frame() == Window::FrameDrawer && drawer->AttachedTo() &&
           drawer->Visible() &&
           static_cast<QWidget*>(drawer->AttachedTo()->qtWindow()) == QApplication::activeWindow();
}

} // namespace

// Remembers the edit control that lost the keyboard because its window went
// inactive, until the user works elsewhere: a key, or a press anywhere but on
// a menu bar or in a menu.
class TextEditCommands::Watch : public QObject {
public:
    // Installed on the application object, the filter sees the events of all widgets, so a
    // QApplication must exist by now.
    Watch() { qApp->installEventFilter(this); }
    ~Watch() override {
        // qApp is null once the application object is gone, and there is then nothing to remove
        // the filter from.
        if (qApp)
            qApp->removeEventFilter(this);
    }
    // A QPointer, so it turns null by itself if the widget is destroyed while remembered.
    QPointer<QWidget> left;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusOut:
            // Focus lost for another reason, such as Tab or a click within the same window, does
            // not set the widget. The type test comes before the cast, as windows and other
            // objects pass through here too.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::ActiveWindowFocusReason &&
                receiver->isWidgetType() && EditWidget(static_cast<QWidget*>(receiver)).exists())
                left = static_cast<QWidget*>(receiver);
            break;
        case QEvent::KeyPress:
            left = nullptr;
            break;
        // Without the widget test, a press on a menu bar would forget the field already when the
        // platform window gets it, before the menu bar is seen as receiver.
        case QEvent::MouseButtonPress:
            // Seen by the platform window first, then by the widget pressed.
            if (receiver->isWidgetType() && !qobject_cast<QMenuBar*>(receiver) &&
                !qobject_cast<QMenu*>(receiver))
                left = nullptr;
            break;
        default:
            break;
        }
        // The filter only watches; true would keep the event from its receiver.
        return false;
    }
};

TextEditCommands::TextEditCommands(MenuBar& bar) : bar_(bar), watch_(std::make_unique<Watch>()) {}

// Defined here, where Watch is a complete type, as the unique_ptr needs to delete it.
TextEditCommands::~TextEditCommands() = default;

// The remembered drawer field goes before the focused widget. If the user types in a drawer and
// then clicks the parent window's menu bar, the parent may give the keyboard to a field of its
// own, yet the command is meant for the drawer's field.
QWidget* TextEditCommands::Editor() const {
    QWidget* focus = QApplication::focusWidget();
    if (!fromKey_) {
        QWidget* left = watch_->left;
        // A field that has the focus again is left to the ordinary path below, and one hidden or
        // disabled since is passed over.
        if (left && left != focus && left->isVisible() && left->isEnabled() &&
            inDrawerOfActiveWindow(left))
            return left;
    }
    return EditWidget(focus).exists() ? focus : nullptr;
}

void TextEditCommands::EnableMenuItems() {
    const EditWidget editor(Editor());
    if (!editor.exists())
        return;
    // An item the menu bar does not have is skipped.
    for (int c = 0; c < kCommands; ++c)
        if (MenuItem* item = bar_.Item(kNames[static_cast<std::size_t>(c)]))
            item->SetEnabled(editor.allows(c));
}

bool TextEditCommands::HandleMenu(const std::string& name) {
    const EditWidget editor(Editor());
    const int command = commandOf(name);
    // The state is asked again, whatever the item's enabled state says. exists() comes first
    // because allows() would otherwise go through a null pointer.
    if (!editor.exists() || command < 0 || !editor.allows(command))
        return false;
    editor.run(command);
    // Select-all goes on to the window too, which selects its list's rows
    // only while the list has the focus.
    return command != SelectAll;
}

} // namespace rt
