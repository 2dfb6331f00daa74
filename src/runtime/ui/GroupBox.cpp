#include "runtime/ui/GroupBox.h"

#include "runtime/ui/Captions.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QProxyStyle>

namespace rt {

namespace {

// The class library drew a group's title a little in from the frame's left
// edge; Qt's styles draw it flush with it, which puts the title of a group
// filling its window against the window's side.
class TitleInset : public QProxyStyle {
public:
    static constexpr int kInset = 6;

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
        if (cc == CC_GroupBox && (sc == SC_GroupBoxLabel || sc == SC_GroupBoxCheckBox))
            r.translate(kInset, 0);
        return r;
    }
};

QStyle* titleInset() {
    // One style for all group boxes, made on first use over the
    // application's style and kept for the run.
    static QStyle* const style = [] {
        auto* s = new TitleInset;
        s->setParent(qApp);
        return s;
    }();
    return style;
}

} // namespace

GroupBox::GroupBox(Container& parent, int left, int top, int width, int height,
                   const std::string& caption)
    : Control(parent, new QGroupBox, left, top, width, height) {
    box()->setTitle(toCaption(caption));
    box()->setStyle(titleInset());
}

QGroupBox* GroupBox::box() const {
    return static_cast<QGroupBox*>(widget());
}

std::string GroupBox::Caption() const {
    return fromCaption(box()->title());
}

void GroupBox::SetCaption(const std::string& caption) {
    box()->setTitle(toCaption(caption));
}

} // namespace rt
