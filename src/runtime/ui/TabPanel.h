#pragma once
#include "runtime/ui/PagePanel.h"

#include <vector>

class QTabBar;

namespace rt {

// A PagePanel with a tab per panel above a frame. A click on a tab and
// SetValue both show the panel and raise Change (once, inside SetValue).
// Controls on panel i take Page(i) as their container.
class TabPanel : public PagePanel {
public:
    TabPanel(Container& parent, int left, int top, int width, int height,
             const std::vector<std::string>& captions);

    std::string Caption(int panel) const;
    void SetCaption(int panel, const std::string& caption);
    // Adds a panel with its tab after the last one.
    void AppendTab(const std::string& caption);

protected:
    QRect pageArea() const override;
    void layoutPanel() override;
    void valueChanged() override;
    void applyFont() override;

private:
    QTabBar* tabs_ = nullptr;
    int quiet_ = 0;
};

} // namespace rt
