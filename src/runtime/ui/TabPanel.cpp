#include "runtime/ui/TabPanel.h"

#include "runtime/ui/Captions.h"

#include "runtime/ui/Fonts.h"

#include <QtWidgets/QTabBar>

namespace rt {

TabPanel::TabPanel(Container& parent, int left, int top, int width, int height,
                   const std::vector<std::string>& captions)
    : PagePanel(parent, left, top, width, height, static_cast<int>(captions.size()), true) {
    tabs_ = new QTabBar(widget());
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setFont(widget()->font());
    ++quiet_;
    for (const std::string& c : captions)
        tabs_->addTab(toCaption(c));
    tabs_->setCurrentIndex(Value());
    --quiet_;
    QObject::connect(tabs_, &QTabBar::currentChanged, eventContext(), [this](int i) {
        if (!quiet_ && i >= 0)
            SetValue(i);
    });
    layoutPanel();
}

// The frame runs through the middle of the tabs, as the class library drew
// it: the layouts place a panel's first controls (a group's title) at about
// half a tab's height below the tabs' top, which lies on a frame drawn below
// the whole tab.
QRect TabPanel::pageArea() const {
    if (!widget())
        return {};
    const int tabHeight = tabs_ ? tabs_->sizeHint().height() : 0;
    return widget()->rect().adjusted(0, tabHeight / 2, 0, 0);
}

void TabPanel::layoutPanel() {
    if (tabs_) {
        // Tabs wider than their panel at our font (a narrow drawer's) close
        // up their padding rather than hide behind scroll arrows.
        const bool compact = !tabs_->styleSheet().isEmpty();
        if (!compact && tabs_->sizeHint().width() > widget()->width())
            tabs_->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 5px; }"));
        // Tabs centred over the frame, as the class library drew them.
        const int w = std::min(tabs_->sizeHint().width(), widget()->width());
        tabs_->setGeometry((widget()->width() - w) / 2, 0, w, tabs_->sizeHint().height());
        tabs_->raise();
    }
    PagePanel::layoutPanel();
}

void TabPanel::valueChanged() {
    ++quiet_;
    tabs_->setCurrentIndex(Value());
    --quiet_;
}

void TabPanel::applyFont() {
    PagePanel::applyFont();
    if (tabs_) {
        tabs_->setFont(widget()->font());
        layoutPanel();
    }
}

std::string TabPanel::Caption(int panel) const {
    return fromCaption(tabs_->tabText(panel));
}

void TabPanel::SetCaption(int panel, const std::string& caption) {
    tabs_->setTabText(panel, toCaption(caption));
    layoutPanel();
}

void TabPanel::AppendTab(const std::string& caption) {
    AppendPanel();
    ++quiet_;
    tabs_->addTab(toCaption(caption));
    --quiet_;
    layoutPanel();
}

} // namespace rt
