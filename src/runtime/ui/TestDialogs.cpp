/*
 * Answers the program's dialogs from a queue filled beforehand, so that code which asks questions
 * can run unattended. The scripting methods append entries; each dialog method describes its
 * question to take(), which records it and hands out the front entry if the kind matches. Message
 * boxes, confirmations and menus then check that the answer is one they offer, and fail() reports
 * it if not. Answers must be scripted in the order in which the questions will come.
 */
#include "runtime/ui/TestDialogs.h"

#include "runtime/ui/MenuItem.h"

#include <QtCore/QDebug>
#include <algorithm>

namespace rt {

namespace {

// Collects the commands depth first, in the menu's order. An item with children is replaced by its
// children; one without any is taken as a command unless it is a separator.
void commandsOf(MenuItem& menu, std::vector<MenuItem*>& out) {
    for (int i = 0; i < menu.Count(); ++i) {
        MenuItem* c = menu.Child(i);
        if (c->Count() > 0)
            commandsOf(*c, out);
        else if (!c->IsSeparator())
            out.push_back(c);
    }
}

} // namespace

// override_ is declared last, so it is built after the script and the lists and destroyed before
// them.
TestDialogs::TestDialogs() : override_(*this) {}

TestDialogs::~TestDialogs() {
    // Leftover answers are only logged; they reach neither Errors() nor Failed.
    if (!script_.empty())
        qWarning("rt::TestDialogs: %zu scripted answers were never asked for", script_.size());
}

const char* TestDialogs::KindName(Kind kind) {
    switch (kind) {
    case Kind::Message:
        return "message box";
    case Kind::Confirmation:
        return "confirmation";
    case Kind::Folder:
        return "folder chooser";
    case Kind::OpenFile:
        return "open dialog";
    case Kind::SaveFile:
        return "save dialog";
    case Kind::PopupMenu:
        return "pop-up menu";
    }
    return "?";
}

void TestDialogs::AnswerMessage(Answer answer) {
    // The fields that do not belong to the kind are just filled in: the caller reads only the one
    // for its own kind.
    script_.push_back({Kind::Message, answer, Choice::Cancel, std::nullopt});
}

void TestDialogs::AnswerConfirmation(Choice choice) {
    script_.push_back({Kind::Confirmation, Answer::Cancel, choice, std::nullopt});
}

void TestDialogs::AnswerFolder(std::optional<std::string> path) {
    script_.push_back({Kind::Folder, Answer::Cancel, Choice::Cancel, std::move(path)});
}

void TestDialogs::AnswerOpenFile(std::optional<std::string> path) {
    script_.push_back({Kind::OpenFile, Answer::Cancel, Choice::Cancel, std::move(path)});
}

void TestDialogs::AnswerSaveFile(std::optional<std::string> path) {
    script_.push_back({Kind::SaveFile, Answer::Cancel, Choice::Cancel, std::move(path)});
}

void TestDialogs::AnswerPopupMenu(std::optional<std::string> itemText) {
    script_.push_back({Kind::PopupMenu, Answer::Cancel, Choice::Cancel, std::move(itemText)});
}

void TestDialogs::fail(const std::string& error) {
    errors_.push_back(error);
    qWarning().noquote() << "rt::TestDialogs:" << QString::fromStdString(error);
    // Raised last, so a handler already finds the error in Errors().
    Failed(error);
}

std::optional<TestDialogs::Scripted> TestDialogs::take(Question question) {
    // Built before the question is moved from, as its text is needed for the errors below.
    const std::string asked = std::string(KindName(question.kind)) + " \"" + question.text + "\"";
    // Recorded ahead of the checks, so Questions() also lists those that end in an error.
    questions_.push_back(std::move(question));
    const Kind kind = questions_.back().kind;
    if (script_.empty()) {
        fail("no answer for the " + asked);
        return std::nullopt;
    }
    // An entry of another kind stays at the front. With a folder scripted, an open dialog fails,
    // but a folder chooser asked after it still gets its answer.
    if (script_.front().kind != kind) {
        fail("asked the " + asked + " but the next answer is for a " +
             KindName(script_.front().kind));
        return std::nullopt;
    }
    Scripted s = std::move(script_.front());
    script_.pop_front();
    return s;
}

Dialogs::Answer TestDialogs::ShowMessage(const Message& m) {
    auto s = take({Kind::Message, m.text, m.title, Captions(m.buttons), m.parent});
    if (!s)
        return Answer::Cancel;
    const std::vector<Answer> offered = Answers(m.buttons);
    // The entry is already used up here, even when its answer turns out not to be offered.
    if (std::find(offered.begin(), offered.end(), s->answer) == offered.end()) {
        fail("the message box \"" + m.text + "\" has no button for the scripted answer " +
             std::to_string(static_cast<int>(s->answer)));
        return Answer::Cancel;
    }
    return s->answer;
}

Dialogs::Choice TestDialogs::ShowConfirmation(const Confirmation& c) {
    std::vector<std::string> captions{c.actionCaption};
    if (!c.alternateCaption.empty())
        captions.push_back(c.alternateCaption);
    if (!c.cancelCaption.empty())
        captions.push_back(c.cancelCaption);
    auto s = take({Kind::Confirmation, c.message, c.title, captions, c.parent});
    if (!s)
        return Choice::Cancel;
    // These two buttons exist only when they have a caption; the remaining choice needs no such
    // check.
    if ((s->choice == Choice::Alternate && c.alternateCaption.empty()) ||
        (s->choice == Choice::Cancel && c.cancelCaption.empty())) {
        fail("the confirmation \"" + c.message + "\" has no button for the scripted choice");
        return Choice::Cancel;
    }
    return s->choice;
}

std::optional<std::string> TestDialogs::choosePath(Question question) {
    auto s = take(std::move(question));
    if (!s)
        return std::nullopt;
    // The path comes back as scripted and is not looked up on disk, so a test may name a file that
    // does not exist.
    return s->text;
}

std::optional<std::string> TestDialogs::ChooseFolder(const FolderRequest& r) {
    return choosePath({Kind::Folder, r.prompt, r.title, {}, r.parent});
}

std::optional<std::string> TestDialogs::ChooseOpenFile(const OpenFileRequest& r) {
    std::vector<std::string> types;
    for (const FileType& t : r.types)
        types.push_back(t.name);
    // The title takes the place of an empty prompt, so that an error can still name the dialog.
    return choosePath(
        {Kind::OpenFile, r.prompt.empty() ? r.title : r.prompt, r.title, types, r.parent});
}

std::optional<std::string> TestDialogs::ChooseSaveFile(const SaveFileRequest& r) {
    return choosePath({Kind::SaveFile, r.prompt, {}, {r.suggestedName}, r.parent});
}

MenuItem* TestDialogs::ShowPopupMenu(MenuItem& menu, const PopupPlace& place) {
    std::vector<MenuItem*> commands;
    commandsOf(menu, commands);
    std::vector<std::string> rows;
    for (MenuItem* c : commands)
        rows.push_back(c->Text());
    auto s = take({Kind::PopupMenu, menu.Text(), {}, rows, place.anchor});
    // Either take() has already reported an error, or the script dismisses the menu with nullopt,
    // which is no error.
    if (!s || !s->text)
        return nullptr;
    // The first command with the text decides: if it is disabled, a later one with the same text
    // is not tried. The item is only returned here, not triggered.
    for (MenuItem* c : commands) {
        if (c->Text() != *s->text)
            continue;
        if (!c->Enabled()) {
            fail("the menu item \"" + *s->text + "\" is disabled and cannot be chosen");
            return nullptr;
        }
        return c;
    }
    fail("the menu has no item \"" + *s->text + "\"");
    return nullptr;
}

} // namespace rt
