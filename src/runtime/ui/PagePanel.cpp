/*
 * Stacks page widgets in one host widget and keeps only the page at value_ shown. Each page is
 * wrapped in a PageContainer, through which controls take the page as their parent widget and
 * still reach the panel's window. The host calls back on a resize to have the pages laid out
 * again, and asks for the page area when it paints a tab frame. SetValue switches the pages first,
 * then runs the subclass hook and raises Change.
 */
#include "runtime/ui/PagePanel.h"

#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStylePainter>

#include <functional>

namespace rt {

namespace {

// The panel's widget: lays its pages out whenever its size changes, and
// draws the tab frame for a TabPanel.
class PanelHost : public QWidget {
public:
    explicit PanelHost(bool framed) : framed_(framed) {}
    std::function<void()> onResize;
    std::function<QRect()> frameRect;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (onResize)
            onResize();
    }
    void paintEvent(QPaintEvent*) override {
        if (!framed_ || !frameRect)
            return;
        QStylePainter p(this);
        QStyleOptionTabWidgetFrame opt;
        opt.initFrom(this);
        opt.rect = frameRect();
        p.drawPrimitive(QStyle::PE_FrameTabWidget, opt);
    }

private:
    bool framed_;
};

} // namespace

class PagePanel::PageContainer : public Container {
public:
    PageContainer(PagePanel* panel, QWidget* page) : panel_(panel), page_(page) {}
    rt::Window* containerWindow() const override { return panel_->Window(); }
    QWidget* containerWidget() const override { return page_; }
    QWidget* page() const { return page_; }

private:
    PagePanel* panel_;
    // Turns null once Qt deletes the page, which is why layoutPanel and showCurrent test page()
    // before using it.
    QPointer<QWidget> page_;
};

PagePanel::PagePanel(Container& parent, int left, int top, int width, int height, int panelCount)
    : PagePanel(parent, left, top, width, height, panelCount, false) {}

PagePanel::PagePanel(Container& parent, int left, int top, int width, int height, int panelCount,
                     bool framed)
    : Control(parent, new PanelHost(framed), left, top, width, height) {
    auto* host = static_cast<PanelHost*>(widget());
    host->onResize = [this] {
        layoutPanel();
    };
    host->frameRect = [this] {
        return pageArea();
    };
    // A count of 0 or less still makes one page, because showCurrent indexes pages_ with value_,
    // which starts at 0. Virtual calls made from here reach PagePanel's own pageArea, not a
    // subclass's.
    for (int i = 0; i < std::max(1, panelCount); ++i)
        addPage();
    layoutPanel();
    showCurrent();
}

PagePanel::~PagePanel() {
    auto* host = static_cast<PanelHost*>(widget());
    if (host) {
        // Both callbacks capture this, so they are cleared in case the widget is resized or
        // painted after the panel is gone.
        host->onResize = nullptr;
        host->frameRect = nullptr;
    }
}

void PagePanel::addPage() {
    auto* page = new QWidget(widget());
    page->setGeometry(pageArea());
    // The count before the push is the new page's index: with value_ at 0, the first page is shown
    // and later ones start hidden.
    page->setVisible(static_cast<int>(pages_.size()) == value_);
    pages_.push_back(std::make_unique<PageContainer>(this, page));
}

void PagePanel::AppendPanel() {
    addPage();
}

QRect PagePanel::pageArea() const {
    return widget() ? widget()->rect() : QRect();
}

void PagePanel::layoutPanel() {
    const QRect area = pageArea();
    for (const auto& p : pages_)
        if (p->page())
            p->page()->setGeometry(area);
    // The pages' new size may bring what lies on them into sight; the
    // panel's own widgets (a tab bar) are judged with it.
    updateReachWithin();
}

void PagePanel::showCurrent() {
    // Hide first, so that the focus does not wander onto the page going away.
    for (int i = 0; i < PanelCount(); ++i)
        if (i != value_ && pages_[static_cast<std::size_t>(i)]->page())
            pages_[static_cast<std::size_t>(i)]->page()->setVisible(false);
    if (QWidget* p = pages_[static_cast<std::size_t>(value_)]->page())
        p->setVisible(true);
}

void PagePanel::SetValue(int panel) {
    if (panel < 0 || panel >= PanelCount() || panel == value_)
        return;
    value_ = panel;
    showCurrent();
    valueChanged();
    Change();
}

Container& PagePanel::Page(int panel) {
    // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and
    // throws too.
    return *pages_.at(static_cast<std::size_t>(panel));
}

} // namespace rt
