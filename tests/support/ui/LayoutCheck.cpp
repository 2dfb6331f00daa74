/*
 * Measures a window's live Qt widgets and returns what a person would find wrong with them as
 * lines of text; an empty list means no rule was broken. LayoutProblems gathers the visible
 * controls as Items in content coordinates, then holds them against the window, their holders,
 * each other and their own captions, through helpers that append to one list.
 * CheckAtDesignAndMinimumSize runs it at two sizes and puts the window back. TabStopProblems walks
 * the focus with a key press the caller supplies, and ContrastProblems grabs pictures of the
 * widgets for InkContrast to weigh. Posted events are delivered before measuring, because Qt
 * leaves layout work waiting in its queue.
 */
#include "support/ui/LayoutCheck.h"

#include "runtime/ui/BevelButton.h"
#include "runtime/ui/CheckBox.h"
#include "runtime/ui/Control.h"
#include "runtime/ui/GroupBox.h"
#include "runtime/ui/PagePanel.h"
#include "runtime/ui/RadioButton.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/Separator.h"
#include "runtime/ui/TabPanel.h"
#include "runtime/ui/Window.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QStyleOptionComboBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

namespace bm::test {

namespace {

// One control as LayoutProblems found it. The pointers are borrowed from the window and the
// rectangles are copies, so a list of these is out of date once the window is resized. The whole
// box serves messages and holder tests; the seen part decides cuts and overlaps.
struct Item {
    QWidget* widget;
    rt::Control* control;
    std::string name;
    QRect rect; // in the window's content coordinates
    QRect seen; // the part a person sees drawn, in the same coordinates
};

std::string str(const QString& s) {
    return s.toStdString();
}

std::string str(const char* s) {
    return s;
}

std::string str(const QRect& r) {
    std::ostringstream o;
    o << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
    return o.str();
}

// Qt captions write a literal ampersand as two, so "Save && Close" is measured as the "Save &
// Close" that is drawn.
QString plain(const QString& caption) {
    return QString(caption).replace(QLatin1String("&&"), QLatin1String("&"));
}

// The widest line of a text at a font.
int textWidth(const QFontMetrics& fm, const QString& text) {
    // Empty text gives 0. A "\r\n" pair splits into one extra empty line, which cannot widen the
    // result.
    int widest = 0;
    for (const QString& line : plain(text).split(QRegularExpression(QStringLiteral("[\r\n]"))))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// The height the text's ink takes, line by line.
int inkHeight(const QFontMetrics& fm, const QString& text) {
    const QStringList lines = plain(text).split(QRegularExpression(QStringLiteral("[\r\n]")));
    if (lines.size() == 1)
        return fm.tightBoundingRect(lines.front()).height();
    // Lines above the last count at full line spacing and the last by its ink alone: three lines
    // at spacing 15 with a last ink of 9 take 2 * 15 + 9 = 39.
    return fm.lineSpacing() * static_cast<int>(lines.size() - 1) +
           fm.tightBoundingRect(lines.back()).height();
}

// The name used in messages and looked up in LayoutRules, so a rule for an indexed control must
// carry the index too, as in "Name(3)". A negative index adds nothing.
std::string controlName(const rt::Control& c) {
    std::string n = c.Name().empty() ? std::string("(unnamed)") : c.Name();
    if (c.Index() >= 0)
        n += "(" + std::to_string(c.Index()) + ")";
    return n;
}

// Qt's mapTo needs `content` to be a parent of `w`, directly or further up; callers make sure of
// that first.
QRect rectIn(const QWidget* w, const QWidget* content) {
    return QRect(w->mapTo(content, QPoint(0, 0)), w->size());
}

// Text that fills its room exactly passes; 52 pixels in a room of 50 adds a line.
void fits(std::vector<std::string>& out, const std::string& who, const QString& text, int need,
          int room) {
    if (need > room)
        out.push_back(who + ": \"" + str(plain(text)) + "\" needs " + std::to_string(need) +
                      " pixels, has " + std::to_string(room));
}

void checkToolButton(std::vector<std::string>& out, const std::string& who, QToolButton* b,
                     const rt::BevelButton* bevel) {
    const bool hasIcon = !b->icon().isNull() && b->toolButtonStyle() != Qt::ToolButtonTextOnly;
    const bool hasFace = bevel && !bevel->Backdrop().isNull();
    // The property is invalid where no picture was ever asked for. Where one was, either an icon
    // or a bevel backdrop satisfies it, and the message can name the missing picture.
    const QVariant asked = b->property("bmPicture");
    if (asked.isValid() && !hasIcon && !hasFace)
        out.push_back(who + ": its picture \"" + str(asked.toString()) + "\" is missing");
    else if (b->text().isEmpty() && !hasIcon)
        out.push_back(who + ": a picture button without a picture");
    // From here on the caption is measured, so a button that draws none is done.
    if (b->text().isEmpty() || b->toolButtonStyle() == Qt::ToolButtonIconOnly)
        return;
    const QFontMetrics fm(b->font());
    // A backdrop brings a fixed frame of 2 instead of the style's. The frame is taken off both
    // sides: a button 80 wide with frame 2 leaves 76 for its caption.
    const int frame =
        hasFace ? 2 : b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    int need = textWidth(fm, b->text());
    // An icon beside the text shares the same row: a 40 pixel caption with a 16 pixel icon needs
    // 40 + 16 + 4 = 60.
    if (hasIcon && b->toolButtonStyle() == Qt::ToolButtonTextBesideIcon)
        need += b->iconSize().width() + 4;
    fits(out, who, b->text(), need, b->width() - 2 * frame);
    fits(out, who + " (height)", b->text(), inkHeight(fm, b->text()), b->height() - 2);
}

// Picks the measurement by the widget's Qt class, asking the style for the room where the style
// decides it. Tab bars are looked for afterwards whatever the class, except where a branch has
// returned early.
void checkText(std::vector<std::string>& out, const Item& item) {
    QWidget* w = item.widget;
    const std::string& who = item.name;
    const QFontMetrics fm(w->font());
    QStyle* style = w->style();
    if (auto* b = qobject_cast<QToolButton*>(w)) {
        checkToolButton(out, who, b, dynamic_cast<rt::BevelButton*>(item.control));
    } else if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (b->text().isEmpty())
            return;
        // initFrom copies the widget's state, rectangle and font metrics but not its caption,
        // which has to be set by hand before the style is asked.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        fits(out, who, b->text(), textWidth(fm, b->text()), room.width());
        fits(out, who + " (height)", b->text(), inkHeight(fm, b->text()), room.height());
    } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        if (b->text().isEmpty())
            return;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        // The style keeps separate elements for the two kinds, and their indicators may differ in
        // size, which moves the room left for the caption.
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        const QRect room = style->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
        fits(out, who, b->text(), textWidth(fm, b->text()), room.width());
        // The height is held against the whole widget, while the width above uses only the room
        // beside the indicator.
        fits(out, who + " (height)", b->text(), inkHeight(fm, b->text()), b->height());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // Font metrics would measure the tags of rich text as if they were letters.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText)
            return;
        const QRect room = l->contentsRect();
        if (l->wordWrap()) {
            // The text is wrapped at the label's own width, so what can run out is the height.
            const QRect need = fm.boundingRect(room, Qt::TextWordWrap, plain(l->text()));
            fits(out, who + " (height)", l->text(), need.height(), room.height());
        } else {
            fits(out, who, l->text(), textWidth(fm, l->text()), room.width());
            fits(out, who + " (height)", l->text(), inkHeight(fm, l->text()), room.height());
            const QString text = plain(l->text());
            if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
                // Where the label draws its one line: the line box placed by
                // the alignment, the glyphs' ink on its baseline.
                const Qt::Alignment v = l->alignment() & Qt::AlignVertical_Mask;
                // Centred is the starting value. In a room 20 high with a font 16 high the line
                // starts at 2, or at 0 for AlignTop and at 19 + 1 - 16 = 4 for AlignBottom; the 1
                // is there because QRect::bottom() is the last row inside.
                int lineTop = room.top() + (room.height() - fm.height()) / 2;
                if (v & Qt::AlignTop)
                    lineTop = room.top();
                else if (v & Qt::AlignBottom)
                    lineTop = room.bottom() + 1 - fm.height();
                // tightBoundingRect counts from the baseline, with ink above it at negative y.
                // Adding the line's top and the ascent brings it into the label: top 2, ascent 12
                // and ink from -9 start at 2 + 12 - 9 = 5.
                const QRect ink = fm.tightBoundingRect(text).translated(0, lineTop + fm.ascent());
                if (ink.top() < room.top() || ink.bottom() > room.bottom())
                    out.push_back(who + ": \"" + str(text) + "\" drawn from y " +
                                  std::to_string(ink.top()) + " to " +
                                  std::to_string(ink.bottom()) + ", cut by the label's height " +
                                  std::to_string(room.height()));
            }
        }
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // The style needs to know whether the box is editable and framed, since both can change
        // the size of the field it returns.
        QStyleOptionComboBox opt;
        opt.initFrom(cb);
        opt.editable = cb->isEditable();
        opt.frame = cb->hasFrame();
        const QRect room =
            style->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, cb);
        // A popup too narrow for any text is a menu arrow beside a field: its
        // rows are seen only in the opened menu.
        if (room.width() <= 0)
            return;
        // Every row is measured, not just the current one, because choosing a row puts its text in
        // the field.
        for (int i = 0; i < cb->count(); ++i) {
            const QString row = cb->itemText(i);
            // A row that is a lone hyphen is not measured as text.
            if (row == QLatin1String("-"))
                continue;
            fits(out, who + " row " + std::to_string(i), row, textWidth(fm, row), room.width() - 2);
        }
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (!g->title().isEmpty())
            fits(out, who + " title", g->title(), textWidth(fm, g->title()), g->width() - 8);
    }
    // Direct children only, so that a tab bar is reported under the control that owns it and not
    // again under every holder around it.
    for (QTabBar* bar : w->findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
        if (!bar->isVisibleTo(w))
            continue;
        const QFontMetrics tfm(bar->font());
        for (int i = 0; i < bar->count(); ++i) {
            const std::string tab = who + " tab " + std::to_string(i);
            const QRect r = bar->tabRect(i);
            // Tabs that find no room get rectangles past the bar's own, which shows here before
            // their captions are measured.
            if (!bar->rect().contains(r))
                out.push_back(tab + ": \"" + str(bar->tabText(i)) + "\" lies outside its tab bar");
            fits(out, tab, bar->tabText(i), textWidth(tfm, bar->tabText(i)), r.width() - 8);
        }
    }
}

// The window toolbar's items: each shows its picture, and its caption
// whole when it shows one; none is pushed into the overflow.
void checkToolbar(std::vector<std::string>& out, QWidget* frame) {
    for (QToolBar* bar : frame->findChildren<QToolBar*>()) {
        if (!bar->isVisible())
            continue;
        for (QToolButton* b : bar->findChildren<QToolButton*>()) {
            const std::string who = "toolbar item \"" + str(b->toolTip()) + "\"";
            // Qt's own extension button, which it shows when items do not fit. The items it takes
            // over are hidden and so skipped below; this line is what reports them.
            if (b->objectName() == QLatin1String("qt_toolbar_ext_button")) {
                if (b->isVisible())
                    out.push_back("toolbar: items hidden in the overflow menu");
                continue;
            }
            if (!b->isVisible())
                continue;
            if (b->icon().isNull())
                out.push_back(who + ": no picture");
            if (b->toolButtonStyle() != Qt::ToolButtonIconOnly && !b->text().isEmpty()) {
                const QFontMetrics fm(b->font());
                fits(out, who, b->text(), textWidth(fm, b->text()), b->width() - 4);
            }
        }
    }
}

// What a control draws, where that is less than its box: a separator's
// line, a label's text, a check box's box and caption. Two controls overlap
// for the eye only where these meet.
QRect seenRect(QWidget* w, rt::Control* c, const QRect& box) {
    const QPoint at = box.topLeft();
    if (dynamic_cast<rt::Separator*>(c)) {
        // The longer side tells the direction. A box 100 by 9 at y 20 draws its line at 20 + 4 - 1
        // = 23, two pixels high.
        if (box.width() >= box.height())
            return QRect(box.left(), box.top() + box.height() / 2 - 1, box.width(), 2);
        return QRect(box.left() + box.width() / 2 - 1, box.top(), 2, box.height());
    }
    if (auto* g = qobject_cast<QGroupBox*>(w); g && !g->title().isEmpty()) {
        // The frame begins at the middle of the title.
        return box.adjusted(0, QFontMetrics(g->font()).height() / 2 - 1, 0, 0);
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // An empty rectangle intersects nothing, so LayoutProblems drops a label without text from
        // its list.
        if (l->text().isEmpty())
            return {};
        const QFontMetrics fm(l->font());
        const int flags = int(l->alignment()) | (l->wordWrap() ? int(Qt::TextWordWrap) : 0);
        // The measured text can be larger than the label, but a widget does not paint outside
        // itself, so it is cut to the label before being moved to window coordinates.
        const QRect text = fm.boundingRect(l->contentsRect(), flags, plain(l->text()));
        return text.intersected(l->rect()).translated(at);
    }
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
        const QRect indicator = b->style()->subElementRect(
            check ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator, &opt, b);
        const QRect contents = b->style()->subElementRect(
            check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &opt, b);
        // Joins the indicator and the caption, leaving out the bare space after a short caption,
        // where a neighbour may lie without touching anything drawn.
        QRect seen = indicator;
        if (!b->text().isEmpty())
            seen = seen.united(QFontMetrics(b->font()).boundingRect(
                contents, Qt::AlignLeft | Qt::AlignVCenter, plain(b->text())));
        return seen.intersected(b->rect()).translated(at);
    }
    return box;
}

// The tables lay neighbouring bevel buttons one pixel into each other, so
// that their borders coincide.
bool sharedBorder(const Item& a, const Item& b) {
    // A button at x 0, 50 wide, and one at x 49 share a single column and pass; two shared columns
    // in both directions count as an overlap.
    const QRect both = a.rect.intersected(b.rect);
    return dynamic_cast<rt::BevelButton*>(a.control) && dynamic_cast<rt::BevelButton*>(b.control) &&
           (both.width() == 1 || both.height() == 1);
}

// A group box or a page panel holds the controls that lie wholly inside it.
bool holds(const Item& holder, const Item& other) {
    // Goes by geometry, since a group's controls may be its siblings in the widget tree;
    // isAncestor answers for real parents.
    const bool container =
        dynamic_cast<rt::GroupBox*>(holder.control) || dynamic_cast<rt::PagePanel*>(holder.control);
    return container && holder.rect.contains(other.rect);
}

bool isAncestor(const QWidget* a, const QWidget* b) {
    for (const QWidget* p = b->parentWidget(); p; p = p->parentWidget())
        if (p == a)
            return true;
    return false;
}

// A group box's title flush against the window's side, or drawn across the
// frame line of the tab panel whose page holds it (the tab panel draws its
// frame along its page's edges).
void checkGroupTitle(std::vector<std::string>& out, const Item& item, const QWidget* content) {
    auto* g = qobject_cast<QGroupBox*>(item.widget);
    if (!g || g->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    // The style places the title according to which parts are asked for, so both the label and the
    // frame are named.
    opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label =
        g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
    const QRect title = label.translated(item.rect.topLeft());
    constexpr int kMargin = 3;
    // Three free columns are required on each side. In a content 300 wide the title may start at 3
    // and end at 296, as columns 297 to 299 must stay free.
    if (title.left() < kMargin || title.right() >= content->width() - kMargin)
        out.push_back(item.name + ": its title " + str(title) + " flush against the window's side");
    // Climbs until a page whose parent is a tab panel, and stops after that innermost one; panels
    // further out are not compared.
    for (QWidget* page = item.widget->parentWidget(); page && page != content;
         page = page->parentWidget()) {
        QWidget* panel = page->parentWidget();
        if (!panel || !dynamic_cast<rt::TabPanel*>(rt::Control::ForWidget(panel)))
            continue;
        const int line = page->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, page);
        // The page without its frame line on each side. A title that reaches into the removed
        // strip crosses the line.
        const QRect inside = rectIn(page, content).adjusted(line, line, -line, -line);
        if (!inside.contains(title))
            out.push_back(item.name + ": its title " + str(title) +
                          " lies on the frame line of its tab panel " + str(rectIn(page, content)));
        return;
    }
}

// A content larger than the view the window shows it through (a screen too
// small for the window): a person reaches all of it only where a scroll bar
// on screen moves the view across the whole of it.
void checkScrolledView(std::vector<std::string>& out, const QWidget* content) {
    // In a QAbstractScrollArea the content is a child of the viewport, which is a child of the
    // area. Any other arrangement means the window does not scroll, and there is nothing to check.
    QWidget* port = content->parentWidget();
    auto* area = port ? qobject_cast<QAbstractScrollArea*>(port->parentWidget()) : nullptr;
    if (!area || area->viewport() != port)
        return;
    // The bar must be shown and its range must cover the hidden part: 800 pixels seen through 600
    // hide 200, so a range of 150 would leave 50 out of reach.
    auto reach = [&](const char* axis, const QScrollBar* bar, int length, int shown) {
        const int hidden = length - shown;
        if (hidden > 0 && (!bar->isVisibleTo(area) || bar->maximum() - bar->minimum() < hidden))
            out.push_back(std::string("the window shows ") + std::to_string(shown) + " of the " +
                          std::to_string(length) + " pixels of its content " + axis +
                          " and cannot be scrolled to the rest");
    };
    reach("across", area->horizontalScrollBar(), content->width(), port->width());
    reach("down", area->verticalScrollBar(), content->height(), port->height());
}

// The widget of the control (it or one inside it that is no control of
// its own) that takes the focus from the Tab key, or nullptr.
QWidget* tabStopOf(QWidget* w, rt::Control* c) {
    // Focus policies are bit sets, so this also matches a policy that takes clicks or the wheel as
    // well as Tab.
    if (w->focusPolicy() & Qt::TabFocus)
        return w;
    // Inner widgets of another control are passed over; that control is asked in its own turn.
    for (QWidget* inner : w->findChildren<QWidget*>())
        if (rt::Control::ForWidget(inner) == c && (inner->focusPolicy() & Qt::TabFocus))
            return inner;
    return nullptr;
}

// Tried both ways round, so a rule may name its two controls in either order.
bool shared(const LayoutRules& rules, const std::string& a, const std::string& b) {
    return rules.sharedPlaces.count({a, b}) || rules.sharedPlaces.count({b, a});
}

} // namespace

// Gathers the items first and judges them afterwards, because the overlap test needs the complete
// list. The window should already have its final size, and the result describes that size only.
std::vector<std::string> LayoutProblems(const rt::Window& window, const LayoutRules& rules) {
    // Moves and resizes still waiting in the queue would otherwise be measured at their old
    // places.
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> out;
    QWidget* content = window.content();
    const QRect windowRect(QPoint(0, 0), content->size());
    std::vector<Item> items;
    for (QWidget* w : content->findChildren<QWidget*>()) {
        rt::Control* c = rt::Control::ForWidget(w);
        // ForWidget also answers for widgets inside a control, so comparing with c->widget() takes
        // each control once. Visibility is asked relative to the content, which leaves out what
        // lies on a hidden page.
        if (!c || c->widget() != w || !w->isVisibleTo(content) || w->size().isEmpty())
            continue;
        // A page panel draws nothing of its own: only what lies on its pages
        // is seen.
        if (dynamic_cast<rt::PagePanel*>(c) && !dynamic_cast<rt::TabPanel*>(c))
            continue;
        const QRect box = rectIn(w, content);
        const QRect seen = seenRect(w, c, box);
        // Laid out wholly past the window's edge (options below a sheet's
        // edge until it grows, buttons the toolbar stands in for): never
        // seen, so nothing of it can look wrong; but no key may reach it.
        if (!seen.intersects(windowRect)) {
            // The seen part can miss the window while the box does not, as with an empty label.
            // Only a box wholly outside is asked whether the Tab key stops at it.
            if (!box.intersects(windowRect))
                if (QWidget* stop = tabStopOf(w, c))
                    out.push_back(controlName(*c) + ": " + str(box) +
                                  " lies past the window's edge " + str(windowRect) +
                                  ", yet the Tab key stops at it" +
                                  (stop == w ? std::string()
                                             : " (" + str(stop->metaObject()->className()) + ")"));
            continue;
        }
        items.push_back({w, c, controlName(*c), box, seen});
    }
    for (const Item& item : items) {
        // Controls named here are excused from the holder test below as well as from the window's
        // edge.
        if (rules.beyondEdges.count(item.name))
            continue;
        // Judged by the seen part, so a box may stick out where it draws nothing. One cut by the
        // window is enough; its holders are then not asked.
        if (!windowRect.contains(item.seen)) {
            out.push_back(item.name + ": " + str(item.rect) + " cut by the window's edge " +
                          str(windowRect));
            continue;
        }
        // Cut by the page, tab panel or group that holds it.
        for (QWidget* p = item.widget->parentWidget(); p && p != content; p = p->parentWidget()) {
            const QRect holder = rectIn(p, content);
            if (!holder.contains(item.seen)) {
                rt::Control* owner = rt::Control::ForWidget(p);
                out.push_back(item.name + ": " + str(item.rect) + " cut by " +
                              (owner ? controlName(*owner) : std::string("its holder")) + " " +
                              str(holder));
                // The innermost holder that cuts is the one named, and wider ones would mostly
                // repeat it.
                break;
            }
        }
    }
    // Starting j after i visits each pair once, so an overlap is reported one time.
    for (std::size_t i = 0; i < items.size(); ++i)
        for (std::size_t j = i + 1; j < items.size(); ++j) {
            const Item& a = items[i];
            const Item& b = items[j];
            // These pairs are meant to meet: a parent with what it contains, a group with the
            // controls lying in it, and bevel buttons with a common border.
            if (isAncestor(a.widget, b.widget) || isAncestor(b.widget, a.widget) || holds(a, b) ||
                holds(b, a) || sharedBorder(a, b))
                continue;
            // Controls laid out below the window's edge may overlap unseen.
            if (!a.seen.intersected(b.seen).intersects(windowRect) || shared(rules, a.name, b.name))
                continue;
            out.push_back(a.name + " " + str(a.rect) + " overlaps " + b.name + " " + str(b.rect));
        }
    for (const Item& item : items)
        checkGroupTitle(out, item, content);
    for (const Item& item : items)
        checkText(out, item);
    // The toolbar belongs to the window around the content, so the search starts from the
    // top-level widget.
    checkToolbar(out, content->window());
    checkScrolledView(out, content);
    return out;
}

// Problems are prefixed with the size they were found at. A screenshot is saved for each size
// whether or not anything was wrong, the smaller one under the name with "_min" added.
std::vector<std::string> CheckAtDesignAndMinimumSize(rt::Window& window, const std::string& name,
                                                     const LayoutRules& rules) {
    std::vector<std::string> out;
    const int width = window.Width(), height = window.Height();
    auto check = [&](const std::string& label, const std::string& shot) {
        for (const std::string& p : LayoutProblems(window, rules))
            out.push_back(label + ": " + p);
        rt::SaveScreenshot(window, shot);
    };
    check("design size " + std::to_string(width) + "x" + std::to_string(height), name);
    // A minimum of 0 or less counts as none, and one above the present size is capped, so this
    // step never enlarges: a width of 400 with a minimum of 500 stays 400.
    const int minWidth = window.MinWidth() > 0 ? std::min(window.MinWidth(), width) : width;
    const int minHeight = window.MinHeight() > 0 ? std::min(window.MinHeight(), height) : height;
    // A window that cannot be resized, or already stands at its minimum, would only give the same
    // findings twice.
    if (window.Resizable() && (minWidth != width || minHeight != height)) {
        window.SetWidth(minWidth);
        window.SetHeight(minHeight);
        check("minimum size " + std::to_string(minWidth) + "x" + std::to_string(minHeight),
              name + "_min");
        // Puts the design size back and delivers the events, so that the caller goes on with the
        // window as it was.
        window.SetWidth(width);
        window.SetHeight(height);
        QCoreApplication::sendPostedEvents();
    }
    return out;
}

namespace {

// A focus widget as a failure names it: its control, and the inner widget
// where the control hands its focus on (a tab panel's tab bar).
std::string stopName(QWidget* w) {
    // Widgets without a control fall back to object name, then help text, then bare class name, so
    // a failure always has something to show.
    rt::Control* c = rt::Control::ForWidget(w);
    if (!c) {
        // A toolbar's item by its help text.
        const std::string kind = str(w->metaObject()->className());
        if (!w->objectName().isEmpty())
            return str(w->objectName()) + " (" + kind + ")";
        return w->toolTip().isEmpty() ? kind : kind + " \"" + str(w->toolTip()) + "\"";
    }
    std::string name = controlName(*c);
    if (c->widget() != w)
        name += " (" + str(w->metaObject()->className()) + ")";
    return name;
}

// The part of `w` the window shows: its box cut by every holder and by the
// window's content (or, for a widget of the window's own, a toolbar's, by
// the window).
QRect shownPart(QWidget* w, QWidget* content) {
    // A toolbar's widget is not inside the content, and rectIn needs a real parent, so the window
    // itself takes the content's place.
    if (!content->isAncestorOf(w))
        content = w->window();
    QRect r = rectIn(w, content);
    for (QWidget* p = w->parentWidget(); p && p != content; p = p->parentWidget())
        r = r.intersected(rectIn(p, content));
    return r.intersected(QRect(QPoint(0, 0), content->size()));
}

// Relative luminance of an sRGB colour: each channel is made linear before weighting. The weights
// add up to 1, giving 0 for black and 1 for white.
double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The lighter colour goes on top, so the order of arguments does not matter. Equal colours give 1,
// and black on white gives 1.05 / 0.05 = 21.
double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Rounded for reading only; the test uses the exact value, so 4.498 fails although it prints as
// 4.50.
std::string ratio(double r) {
    std::ostringstream o;
    o.precision(2);
    o << std::fixed << r;
    return o.str();
}

} // namespace

// Each call of `tab` presses the key once and returns nothing when it arrived, or a text saying
// why not. The walk ends when the focus returns to its first stop, when something goes wrong, or
// after `most` keys. Names are appended to `stops` without clearing it, and it may be null.
std::vector<std::string> TabStopProblems(rt::Window& window,
                                         const std::function<std::optional<std::string>()>& tab,
                                         std::vector<std::string>* stops, int most) {
    std::vector<std::string> out;
    QWidget* content = window.content();
    struct Stop {
        // A QPointer turns null if the widget is destroyed during the walk, and comparePrevious
        // then skips it.
        QPointer<QWidget> widget;
        std::string name;
        QImage focused;
    };
    std::vector<Stop> walk;
    // A window without a control the Tab key can stop at (a palette of
    // canvases) has nothing to walk.
    const QList<QWidget*> all = window.qtWindow()->findChildren<QWidget*>();
    if (std::none_of(all.begin(), all.end(), [](QWidget* w) {
            return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled();
        }))
        return out;
    // The stop the focus left, drawn again now that it has gone on.
    auto comparePrevious = [&] {
        // Call this only with a stop in the walk and after the focus has left it. The picture kept
        // from the focused moment is compared with a new one, and equal pictures mean the focus
        // cannot be seen.
        const Stop& last = walk.back();
        if (last.widget && last.widget->grab().toImage() == last.focused)
            out.push_back(last.name + ": looks the same with the focus as without it");
    };
    for (int key = 0; key < most; ++key) {
        if (const std::optional<std::string> missed = tab()) {
            out.push_back("Tab key " + std::to_string(key + 1) + " never reached the window (" +
                          *missed + ")" +
                          (walk.empty() ? std::string() : ", after " + walk.back().name));
            break;
        }
        QCoreApplication::sendPostedEvents();
        QWidget* now = QApplication::focusWidget();
        // Checked before the widget is recorded, so every stop in the walk belongs to this window.
        if (!now || now->window() != window.qtWindow()) {
            out.push_back("the Tab key took the focus out of the window, to " +
                          (now ? stopName(now) + " in \"" + str(now->window()->windowTitle()) + "\""
                               : std::string("nothing")) +
                          (walk.empty() ? std::string() : ", after " + walk.back().name));
            break;
        }
        // Back at the first stop, the ring is closed. Returning to a later stop is a fault,
        // handled further down.
        const bool back = !walk.empty() && walk.front().widget == now;
        if (back && walk.size() == 1) {
            // A single stop: seen without the focus for a moment.
            now->clearFocus();
            comparePrevious();
            now->setFocus(Qt::TabFocusReason);
            break;
        }
        // Comes before the test for the end of the round, so that the last stop is compared too.
        if (!walk.empty())
            comparePrevious();
        if (back)
            break;
        const std::string name = stopName(now);
        // Catches a loop that leaves out the start, such as A, B, C, B, which would otherwise run
        // on until the keys are used up.
        if (std::any_of(walk.begin(), walk.end(), [&](const Stop& s) { return s.widget == now; })) {
            out.push_back("the Tab key goes round without coming back to " + walk.front().name +
                          ", again at " + name);
            break;
        }
        if (shownPart(now, content).isEmpty())
            out.push_back(name + ": a Tab stop at " +
                          str(content->isAncestorOf(now) ? rectIn(now, content) : now->geometry()) +
                          ", nothing of it inside the window " +
                          str(QRect(QPoint(0, 0), content->size())));
        // The picture must be taken now, while the widget has the focus; comparePrevious relies on
        // it after the next key.
        walk.push_back({now, name, now->grab().toImage()});
        // The last key allowed still found a new stop. Three stops need four keys, the fourth to
        // return to the first, so `most` has to exceed the number of stops.
        if (key == most - 1)
            out.push_back("the focus never came back to " + walk.front().name + " after " +
                          std::to_string(most) + " Tab keys");
    }
    // Filled after a walk that broke off as well, up to the last stop recorded.
    if (stops)
        for (const Stop& s : walk)
            stops->push_back(s.name);
    return out;
}

// Counts the colours in the area, takes the commonest as the ground and returns the strongest
// contrast of another colour against it. The area is in the image's own pixels and is cut to the
// image.
double InkContrast(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    // Alpha is forced to opaque when counting, so pixels that differ only in alpha are one colour.
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++counts[image.pixel(x, y) | 0xFF000000u];
    // An empty area gives the lowest ratio there is, which ContrastProblems then reports rather
    // than passing over.
    if (counts.empty())
        return 1;
    const QRgb ground =
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first;
    // The maximum is wanted because smoothed glyph edges lie between ink and ground: black text
    // with grey edges on white still gives 21.
    double most = 1;
    for (const auto& [colour, n] : counts)
        most = std::max(most, contrast(colour, ground));
    return most;
}

// Judges item view cells and the captions of enabled buttons. `checked` receives how many texts
// were measured, which lets a caller tell "all passed" from "nothing looked at"; it may be null.
std::vector<std::string> ContrastProblems(rt::Window& window, int* checked) {
    QCoreApplication::sendPostedEvents();
    std::vector<std::string> out;
    int measured = 0;
    auto judge = [&](const std::string& what, const QImage& image, const QRect& area) {
        ++measured;
        const double c = InkContrast(image, area);
        // A ratio of exactly 4.5 passes.
        if (c < 4.5)
            out.push_back(what + ": contrast " + ratio(c) + " to 1");
    };
    QWidget* content = window.content();
    for (QWidget* w : content->findChildren<QWidget*>()) {
        rt::Control* c = rt::Control::ForWidget(w);
        if (!c || c->widget() != w || !w->isVisible() || shownPart(w, content).isEmpty())
            continue;
        const std::string who = controlName(*c);
        if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            QWidget* port = view->viewport();
            // One picture of the viewport serves all the cells, as visualRect answers in viewport
            // coordinates.
            const QImage image = port->grab().toImage();
            const QAbstractItemModel* model = view->model();
            for (int row = 0; row < model->rowCount(); ++row)
                for (int column = 0; column < model->columnCount(); ++column) {
                    const QModelIndex index = model->index(row, column);
                    // Cells scrolled out of view come out empty after the cut and are dropped by
                    // the size test below, as are slivers under 4 pixels and cells without text.
                    const QRect cell = view->visualRect(index).intersected(port->rect());
                    if (cell.width() < 4 || cell.height() < 4 ||
                        index.data().toString().trimmed().isEmpty())
                        continue;
                    judge(who + " row " + std::to_string(row) + " column " + std::to_string(column),
                          image, cell);
                }
            continue;
        }
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->isEnabled() || b->text().isEmpty())
            continue;
        const QFontMetrics fm(b->font());
        const QString text = plain(b->text());
        QRect area;
        if (auto* tool = qobject_cast<QToolButton*>(b)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            // Leaves the border out, so that its colours are not counted as ink.
            QRect room = b->rect().adjusted(3, 3, -3, -3);
            // The icon's width is taken off the left, as a dark picture would otherwise hide a
            // pale caption.
            if (tool->toolButtonStyle() != Qt::ToolButtonTextOnly && !tool->icon().isNull())
                room.setLeft(room.left() + tool->iconSize().width());
            area = fm.boundingRect(room, Qt::AlignCenter, text).intersected(room);
        } else if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const QRect contents = b->style()->subElementRect(qobject_cast<QCheckBox*>(b)
                                                                  ? QStyle::SE_CheckBoxContents
                                                                  : QStyle::SE_RadioButtonContents,
                                                              &opt, b);
            // Cut to the caption's room so that the indicator, often the strongest colour in the
            // widget, does not take part.
            area = fm.boundingRect(contents, Qt::AlignLeft | Qt::AlignVCenter, text)
                       .intersected(contents);
        } else {
            const QRect room = b->rect().adjusted(3, 3, -3, -3);
            area = fm.boundingRect(room, Qt::AlignCenter, text).intersected(room);
        }
        // The grab covers just this button, so the area in the button's own coordinates fits the
        // picture directly.
        judge(who + " \"" + str(text) + "\"", b->grab().toImage(), area);
    }
    if (checked)
        *checked = measured;
    return out;
}

// Compares the bare name without the index that controlName adds, so among controls sharing a name
// the first found is returned. Hidden ones are found too.
rt::Control* ControlNamed(rt::Window& w, const std::string& name) {
    for (QWidget* widget : w.content()->findChildren<QWidget*>())
        if (rt::Control* c = rt::Control::ForWidget(widget);
            c && c->widget() == widget && c->Name() == name)
            return c;
    return nullptr;
}

// A failed assertion leaves only this function, and the calling test runs on unless it checks for
// the failure. Qt's click() does nothing on a disabled button.
void ClickButton(rt::Window& w, const std::string& name) {
    rt::Control* c = ControlNamed(w, name);
    ASSERT_NE(c, nullptr) << name;
    auto* b = qobject_cast<QAbstractButton*>(c->widget());
    ASSERT_NE(b, nullptr) << name;
    b->click();
}

// Each line begins with its own line break, so the result can follow a message directly; an empty
// list gives an empty string.
std::string ProblemLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += "\n  " + l;
    return all;
}

} // namespace bm::test
