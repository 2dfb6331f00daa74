#include "common/ui/URLField.h"

#include "common/URLPassword.h"
#include "runtime/Text.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

// The copy and cut keys that reach the field itself, where no menu bar takes
// them first (a sheet that holds the keyboard): Qt's line edit would copy the
// text it shows.
class URLField::Keys : public QObject {
public:
    Keys(URLField& field, QLineEdit* line) : field_(field), line_(line) {
        line_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const bool cut = key->matches(QKeySequence::Cut);
        if ((!cut && !key->matches(QKeySequence::Copy)) || (cut && line_->isReadOnly()))
            return false;
        if (line_->hasSelectedText()) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(field_.CopiedText()));
            if (cut)
                line_->del();
        }
        return true;
    }

private:
    URLField& field_;
    QLineEdit* line_;
};

URLField::URLField(rt::Container& parent, int left, int top, int width, int height)
    : allEditfield(parent, left, top, width, height),
      keys_(std::make_unique<Keys>(*this, static_cast<QLineEdit*>(widget()))) {}

URLField::~URLField() = default;

void URLField::SetURL(const std::string& url) {
    given_ = url;
    SetText(URLPassword::Masked(url));
}

std::string URLField::URL() const {
    return URLPassword::Unmasked(Text(), given_);
}

std::string URLField::CopiedText() const {
    const std::string shown = Text();
    const std::size_t from = rt::Left(shown, SelStart()).size();
    const std::size_t to = rt::Left(shown, SelStart() + SelLength()).size();
    return URLPassword::Copied(shown, given_, from, to);
}
