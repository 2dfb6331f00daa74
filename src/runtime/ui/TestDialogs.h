#pragma once
#include "runtime/Event.h"
#include "runtime/ui/Dialogs.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace rt {

// Dialogs for tests: installed for its lifetime, it answers every question from
// a script of answers, consumed in order, and records each question asked.
//
// It never blocks. A question it cannot answer (no answer left, the next answer
// is of another kind, or it names a button the box does not have or an item
// the menu does not hold) is an error: it is recorded in Errors(), logged,
// raised through Failed (a test may turn it into a failure at once), and
// answered Cancel (a chooser answers nothing, a menu is dismissed).
class TestDialogs : public Dialogs {
public:
    enum class Kind { Message, Confirmation, Folder, OpenFile, SaveFile, PopupMenu };
    struct Question {
        Kind kind;
        std::string text;  // the message, or the chooser's prompt, or the menu's text
        std::string title; // the box's or the chooser's title
        // The buttons' captions of a box, the suggested name of a save dialog,
        // the rows of a menu (its commands' texts, submenus flattened).
        std::vector<std::string> choices;
        QWidget* parent = nullptr;
    };

    TestDialogs();
    ~TestDialogs() override;

    // Scripted answers. nullopt cancels a chooser or dismisses a menu; a
    // menu's item is picked by its text.
    void AnswerMessage(Answer answer);
    void AnswerConfirmation(Choice choice);
    void AnswerFolder(std::optional<std::string> path);
    void AnswerOpenFile(std::optional<std::string> path);
    void AnswerSaveFile(std::optional<std::string> path);
    void AnswerPopupMenu(std::optional<std::string> itemText);

    const std::vector<Question>& Questions() const { return questions_; }
    const std::vector<std::string>& Errors() const { return errors_; }
    // Answers scripted but not asked for yet.
    std::size_t PendingAnswers() const { return script_.size(); }

    Event<void(const std::string& error)> Failed;

    Answer ShowMessage(const Message& message) override;
    Choice ShowConfirmation(const Confirmation& confirmation) override;
    std::optional<std::string> ChooseFolder(const FolderRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const OpenFileRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const SaveFileRequest& request) override;
    MenuItem* ShowPopupMenu(MenuItem& menu, const PopupPlace& place) override;

    static const char* KindName(Kind kind);

private:
    struct Scripted {
        Kind kind;
        Answer answer = Answer::Cancel;
        Choice choice = Choice::Cancel;
        std::optional<std::string> text;
    };

    // Records the question and hands out the next answer when it is of the
    // question's kind; else records the error and returns nothing.
    std::optional<Scripted> take(Question question);
    void fail(const std::string& error);
    std::optional<std::string> choosePath(Question question);

    std::deque<Scripted> script_;
    std::vector<Question> questions_;
    std::vector<std::string> errors_;
    Override override_;
};

} // namespace rt
