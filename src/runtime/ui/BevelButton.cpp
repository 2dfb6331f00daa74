#include "runtime/ui/BevelButton.h"

#include "runtime/ui/Captions.h"
#include "runtime/ui/Contrast.h"

#include <QtGui/QPainter>
#include <QtWidgets/QMenu>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyleOptionToolButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/qdrawutil.h>

#include <algorithm>

namespace rt {

namespace {

// A tool button that can wear a picture as its face.
class FacedButton : public QToolButton {
public:
    QPixmap face;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (face.isNull()) {
            QToolButton::paintEvent(event);
            return;
        }
        QPainter p(this);
        const int edge = std::min({4, face.width() / 2, face.height() / 2});
        qDrawBorderPixmap(&p, rect(), QMargins(edge, edge, edge, edge), face);
        const bool down = isDown() && !isChecked();
        if (down)
            p.fillRect(rect().adjusted(1, 1, -1, -1), QColor(0, 0, 0, 40));
        QStyleOptionToolButton opt;
        initStyleOption(&opt);
        opt.icon = QIcon();
        opt.toolButtonStyle = Qt::ToolButtonTextOnly;
        opt.features &= ~QStyleOptionToolButton::HasMenu;
        opt.rect = rect();
        // The caption stands on the picture, not on the palette's button: a
        // dark palette's light text would vanish on a light face.
        const QColor ink = CaptionOn(faceColour(), opt.palette.color(QPalette::ButtonText));
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            opt.palette.setColor(group, QPalette::ButtonText, ink);
        if (!isEnabled())
            p.setOpacity(0.5);
        style()->drawControl(QStyle::CE_ToolButtonLabel, &opt, &p, this);
        p.setOpacity(1);
        if (menu()) {
            QStyleOption arrow;
            arrow.initFrom(this);
            arrow.rect = QRect(width() - 8, height() - 7, 6, 5);
            style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
        }
        // The picture hides the style's own frame, and with it the sign of
        // the keyboard focus: drawn here as the style draws it on a tool
        // button (a style may show it only once the keyboard moved it).
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = rect().adjusted(2, 2, -2, -2);
            focus.backgroundColor = faceColour();
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }

private:
    // The face's colours on average, worked out once for each picture.
    QColor faceColour() {
        if (face.cacheKey() != averagedKey_) {
            averagedKey_ = face.cacheKey();
            averaged_ = face.toImage()
                            .convertToFormat(QImage::Format_RGB32)
                            .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .pixelColor(0, 0);
        }
        return averaged_;
    }

    qint64 averagedKey_ = 0;
    QColor averaged_;
};

} // namespace

BevelButton::BevelButton(Container& parent, int left, int top, int width, int height,
                         const std::string& caption)
    : Control(parent, new FacedButton, left, top, width, height) {
    button()->setText(toCaption(caption));
    menu_ = new QMenu(button());
    QObject::connect(menu_, &QMenu::aboutToShow, eventContext(), [this] { menuValue_ = -1; });
    QObject::connect(menu_, &QMenu::triggered, eventContext(), [this](QAction* a) {
        menuValue_ = a->data().toInt();
        Action();
    });
    QObject::connect(button(), &QToolButton::clicked, eventContext(), [this] {
        if (type_ == TypeSticky && !button()->isChecked())
            button()->setChecked(true);
        // With the menu on a click, only a chosen row is an action.
        if (hasMenu_ == MenuOnClick && !rows_.empty())
            return;
        menuValue_ = -1;
        Action();
    });
    applyLook();
    // Every window's bevel buttons are worked by the pointer and the menus,
    // never by the keyboard: they take no focus and are no Tab stop.
    SetAcceptFocus(false);
}

QToolButton* BevelButton::button() const {
    return static_cast<QToolButton*>(widget());
}

std::string BevelButton::Caption() const {
    return fromCaption(button()->text());
}

void BevelButton::SetCaption(const std::string& caption) {
    button()->setText(toCaption(caption));
    applyLook();
}

void BevelButton::SetIcon(const QIcon& icon) {
    icon_ = icon;
    button()->setIcon(icon);
    applyLook();
}

void BevelButton::SetBackdrop(const QPixmap& face) {
    backdrop_ = face;
    static_cast<FacedButton*>(button())->face = face;
    button()->update();
}

void BevelButton::SetButtonType(int type) {
    type_ = type;
    button()->setCheckable(type == TypeToggles || type == TypeSticky);
}

bool BevelButton::Value() const {
    return button()->isChecked();
}

void BevelButton::SetValue(bool down) {
    if (button()->isCheckable())
        button()->setChecked(down);
}

void BevelButton::applyLook() {
    const bool hasText = !button()->text().isEmpty();
    const bool hasIcon = !icon_.isNull();
    if (hasIcon && hasText)
        button()->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    else if (hasIcon)
        button()->setToolButtonStyle(Qt::ToolButtonIconOnly);
    else
        button()->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (hasIcon) {
        const int side = std::max(8, std::min(Width(), Height()) - 6);
        button()->setIconSize(QSize(side, side));
    }
}

void BevelButton::SetHasMenu(int kind) {
    hasMenu_ = kind;
    applyMenu();
}

void BevelButton::AddRow(const std::string& text) {
    const int row = RowCount();
    rows_.push_back(text);
    if (text == "-") {
        menu_->addSeparator()->setData(row);
    } else {
        QAction* a = menu_->addAction(toCaption(text));
        a->setData(row);
    }
    applyMenu();
}

void BevelButton::AddSeparator() {
    AddRow("-");
}

void BevelButton::DeleteAllRows() {
    rows_.clear();
    menu_->clear();
    menuValue_ = -1;
    applyMenu();
}

std::string BevelButton::Row(int row) const {
    return row >= 0 && row < RowCount() ? rows_[static_cast<std::size_t>(row)] : std::string();
}

void BevelButton::applyMenu() {
    const bool show = hasMenu_ != MenuNone && !rows_.empty();
    button()->setMenu(show ? menu_ : nullptr);
    button()->setPopupMode(hasMenu_ == MenuOnArrow ? QToolButton::MenuButtonPopup
                                                   : QToolButton::InstantPopup);
}

} // namespace rt
