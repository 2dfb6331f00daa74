#pragma once
#include "runtime/ui/Control.h"

#include <memory>
#include <vector>

namespace rt {

// Panels stacked in one place, one shown at a time. Controls go on panel i by
// giving Page(i) as their container; their geometry stays in window content
// coordinates. Value is the panel shown (0-based); setting it shows that
// panel and raises Change inside the call (once); the same value or one out
// of range changes and raises nothing.
class PagePanel : public Control {
public:
    PagePanel(Container& parent, int left, int top, int width, int height, int panelCount = 1);
    ~PagePanel() override;

    int PanelCount() const { return static_cast<int>(pages_.size()); }
    // Adds an empty panel after the last one.
    void AppendPanel();
    int Value() const { return value_; }
    void SetValue(int panel);
    // The container for controls on panel `panel` (0 <= panel < PanelCount).
    Container& Page(int panel);

    Event<void()> Change;

protected:
    // For TabPanel: a panel whose pages lie inside a frame below its tabs.
    PagePanel(Container& parent, int left, int top, int width, int height, int panelCount,
              bool framed);
    // Where the pages lie, in the panel's own coordinates.
    virtual QRect pageArea() const;
    // Lays the pages (and a subclass's own parts) out in the panel.
    virtual void layoutPanel();
    // Called inside SetValue after the shown panel changed, before Change.
    virtual void valueChanged() {}

private:
    class PageContainer;
    void addPage();
    void showCurrent();
    std::vector<std::unique_ptr<PageContainer>> pages_;
    int value_ = 0;
};

} // namespace rt
