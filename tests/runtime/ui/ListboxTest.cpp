/*
 * Drives rt::Listbox through its public calls and through synthetic Qt events, then compares its
 * state, its callbacks and its painted pixels with what is expected. Most tests use the
 * ListboxTest fixture, which shows a window with five known rows; helpers reach the QTreeView
 * behind the list to find cell rectangles and to deliver mouse, key, drag and menu events. Events
 * go out with sendEvent, so handlers have run by the time a helper returns, and spinUntil covers
 * what needs the event loop. Tables of cases drive the column width, row event and drop tests.
 */
#include "runtime/ui/Listbox.h"

#include "runtime/ui/DragItem.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuItem.h"
#include "runtime/ui/Screenshot.h"
#include "runtime/ui/TestDialogs.h"
#include "runtime/ui/Window.h"
#include "support/Spin.h"

#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QTreeView>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <numeric>
#include <ostream>
#include <string>
#include <vector>

namespace {

using bm::test::spinUntil;

// The cast is unchecked: these tests rely on the list's widget being a QTreeView. If the control
// is ever built on another widget, this is the one place that has to change first.
QTreeView* viewOf(const rt::Listbox& lb) {
    return static_cast<QTreeView*>(lb.widget());
}

QModelIndex indexOf(const rt::Listbox& lb, int row, int column) {
    return viewOf(lb)->model()->index(row, column);
}

// A cell's rectangle in the viewport.
QRect cellRect(const rt::Listbox& lb, int row, int column) {
    // visualRect answers in viewport coordinates, which leave out the heading and the frame. A
    // point taken from this rectangle therefore belongs in an event sent to the viewport, not to
    // the list widget.
    return viewOf(lb)->visualRect(indexOf(lb, row, column));
}

// `button` is the button that caused the event and `buttons` are those down after it. A press is
// thus Left with Left, a release Left with NoButton, and a move NoButton with Left while dragging.
void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    sendMouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, mods);
    sendMouse(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton, mods);
}

// A drag of `mime` over the viewport that ends in a drop at `pos`; true when
// the drop was accepted.
bool dropOn(QWidget* w, QPoint pos, QMimeData& mime) {
    // A refused enter ends the drag before any move or drop is sent, as Qt itself would do. The
    // events keep a bare pointer to `mime`, which stays the caller's and has to outlive this call.
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &move);
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &drop);
    return drop.isAccepted();
}

std::vector<std::string> column0(const rt::Listbox& lb) {
    std::vector<std::string> rows;
    for (int r = 0; r < lb.ListCount(); ++r)
        rows.push_back(lb.List(r));
    return rows;
}

// The class library's reading of ColumnWidths, as a table: the text, the
// number of columns, the width they share, the widths they get.
struct WidthsCase {
    // Used as the generated test's name, so it has to be unique in the table and made of letters,
    // digits or underscores. `columns` is given apart from the text because the text may hold
    // fewer or more entries than there are columns.
    const char* name;
    const char* widths;
    int columns;
    int width;
    std::vector<int> expected;
};

const WidthsCase kWidthsCases[] = {
    // Pixels and percentages first, the star takes the rest.
    {"LogWindow", "100,*,35%,80,80", 5, 600, {100, 130, 210, 80, 80}},
    {"LogWindowTooNarrowForTheStar", "100,*,35%,80,80", 5, 400, {100, 0, 140, 80, 80}},
    // Percentages round to the nearest pixel.
    {"QueuePercentages", "65%,25%,10%,0", 4, 517, {336, 129, 52, 0}},
    {"WholeWidthThenHidden", "100%,0", 2, 250, {250, 0}},
    {"StarThenHiddenDataColumns", "*,0,0,0,0", 5, 300, {300, 0, 0, 0, 0}},
    {"FixedThenStarThenHidden", "200,*,0,0", 4, 500, {200, 300, 0, 0}},
    {"FixedThenThreeStars", "70,*,*,*", 4, 370, {70, 100, 100, 100}},
    // Stars share evenly; the odd pixel goes to the first.
    {"TwoStars", "*,*", 2, 301, {151, 150}},
    {"WeightedStars", "2*,*", 2, 300, {200, 100}},
    // Missing and empty entries count as stars.
    {"OneEntryForThreeColumns", "50", 3, 250, {50, 100, 100}},
    {"NoEntries", "", 3, 100, {34, 33, 33}},
    {"EmptyEntry", "60,,40", 3, 200, {60, 100, 40}},
    {"SpacesAroundEntries", " 100 , * ", 2, 300, {100, 200}},
    {"UnreadableEntryIsAStar", "abc,100", 2, 300, {200, 100}},
    {"MoreEntriesThanColumns", "40,40,40", 2, 200, {40, 40}},
    // Pixel columns keep their width; a star never goes below 0.
    {"FixedWiderThanTheList", "300,*", 2, 200, {300, 0}},
    {"NoWidthAtAll", "*,*", 2, 0, {0, 0}},
};

class ListboxColumnWidths : public ::testing::TestWithParam<WidthsCase> {};

TEST_P(ListboxColumnWidths, ReadsTheTextAsTheClassLibraryDid) {
    const WidthsCase& c = GetParam();
    // WidthsFor works from its three arguments alone, so these cases need neither a window nor a
    // list. The fixture tests below use the same function to say what a live list should show.
    EXPECT_EQ(rt::Listbox::WidthsFor(c.widths, c.columns, c.width), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ListboxColumnWidths, ::testing::ValuesIn(kWidthsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shown window with one list of three columns and five rows.
class ListboxTest : public ::testing::Test {
protected:
    ListboxTest() {
        // Gives rows 0 to 4 the first cells 赤, 青, 黄, 緑 and 白, with a description in the second and
        // "0" in the third. The tests count on these positions and on all third cells being equal.
        for (const char* name : {"赤", "青", "黄", "緑", "白"})
            lb.AddRow({name, std::string(name) + "の説明", "0"});
        w.Show();
        // Cell rectangles and hit tests depend on a laid out view, so the constructor waits for
        // the window to be visible before a test body starts.
        spinUntil([&] { return w.qtWindow()->isVisible(); });
    }

    QWidget* viewport() const { return viewOf(lb)->viewport(); }

    // The window comes before the list because members are built in this order and destroyed in
    // reverse: the list needs its window when it is constructed and is gone before the window
    // goes.
    rt::Window w{420, 320};
    rt::Listbox lb{w, 10, 10, 400, 300, 3};
};

TEST_F(ListboxTest, ColumnWidthsShareTheInnerWidthAndFollowResizing) {
    lb.SetWidth(600);
    lb.SetColumnCount(5);
    lb.SetColumnWidths("100,*,35%,80,80");
    // The columns share the viewport's width, which is smaller than the 600 given to the control
    // by whatever the frame and scroll bar take. It is read from the live view so that the test
    // holds for any style.
    const int inner = viewport()->width();
    std::vector<int> actual = lb.ColumnWidthsActual();
    EXPECT_EQ(actual, rt::Listbox::WidthsFor("100,*,35%,80,80", 5, inner));
    EXPECT_EQ(std::accumulate(actual.begin(), actual.end(), 0), inner)
        << "the columns fill the list up to its scroll bar";

    lb.SetWidth(lb.Width() + 100);
    // Frame and scroll bar keep their size, so the extra 100 pixels all reach the viewport. This
    // is an ASSERT because the sums below rest on it.
    ASSERT_EQ(viewport()->width(), inner + 100);
    const std::vector<int> wider = lb.ColumnWidthsActual();
    EXPECT_EQ(wider, rt::Listbox::WidthsFor("100,*,35%,80,80", 5, inner + 100));
    EXPECT_EQ(wider[0], 100);
    // The percentage takes about 35 of the new pixels and the star the remaining 65 or so.
    // Rounding decides the exact split, but the two together must grow by 100 because the three
    // other columns are fixed.
    EXPECT_EQ(wider[1] + wider[2], actual[1] + actual[2] + 100);

    lb.SetColumnWidths("65%,25%,10%,0");
    EXPECT_TRUE(viewOf(lb)->header()->isSectionHidden(3)) << "a 0 column is hidden";
    EXPECT_EQ(lb.ColumnWidthsActual()[3], 0);
}

TEST_F(ListboxTest, CellsTagsAndRows) {
    EXPECT_EQ(lb.ListCount(), 5);
    EXPECT_EQ(lb.LastIndex(), 4);
    EXPECT_EQ(lb.Cell(1, 1), "青の説明");
    EXPECT_EQ(lb.List(1), "青");
    lb.SetCell(1, 2, "42");
    EXPECT_EQ(lb.Cell(1, 2), "42");
    // Column -1 stands for the whole row. Reading joins the cells with tabs; writing splits the
    // text at its tabs, so "x\ty" fills cells 0 and 1 and has nothing for cell 2.
    EXPECT_EQ(lb.Cell(1, -1), "青\t青の説明\t42");
    lb.SetCell(2, -1, "x\ty");
    EXPECT_EQ(lb.Cell(2, 0), "x");
    EXPECT_EQ(lb.Cell(2, 1), "y");
    EXPECT_EQ(lb.Cell(2, 2), "0") << "cells past the tabs are left alone";

    // Columns past ColumnCount hold hidden data.
    lb.SetCell(0, 7, "秘密");
    EXPECT_EQ(lb.Cell(0, 7), "秘密");
    EXPECT_EQ(lb.ColumnCount(), 3);

    lb.SetRowTag(3, "id-3");
    lb.SetCellTag(3, 1, "password");
    // Inserting at the top shifts the tagged row from 3 to 4, and the row now at 3 has no tag of
    // its own. LastIndex reports the row added most recently, here 0, and not the highest row
    // number.
    lb.InsertRow(0, "先頭");
    EXPECT_EQ(lb.LastIndex(), 0);
    EXPECT_EQ(lb.RowTag(4), "id-3") << "tags move with their rows";
    EXPECT_EQ(lb.CellTag(4, 1), "password");
    EXPECT_EQ(lb.RowTag(3), "");
    // A position past the end appends. Six rows exist at this point, so the new one becomes row 6,
    // and removing row 0 afterwards brings the count back to six.
    lb.InsertRow(99, std::vector<std::string>{"末尾", "b"});
    EXPECT_EQ(lb.List(6), "末尾");
    EXPECT_EQ(lb.Cell(6, 1), "b");

    lb.RemoveRow(0);
    EXPECT_EQ(lb.List(0), "赤");
    EXPECT_EQ(lb.ListCount(), 6);

    // Rows that do not exist read empty and ignore writes.
    EXPECT_EQ(lb.Cell(99, 0), "");
    EXPECT_EQ(lb.Cell(-1, 0), "");
    lb.SetCell(99, 0, "x");
    lb.RemoveRow(99);
    EXPECT_EQ(lb.ListCount(), 6);
    EXPECT_FALSE(lb.CellCheck(99, 0));

    lb.DeleteAllRows();
    EXPECT_EQ(lb.ListCount(), 0);
    EXPECT_EQ(lb.LastIndex(), -1);
}

TEST_F(ListboxTest, InitialValueGivesHeadingsAndRows) {
    lb.DeleteAllRows();
    // Has to come before SetInitialValue: with headings on, the first line of the text names the
    // columns and the rows start at the second. The text mixes \r\n, \r and \n on purpose; each
    // ends one line, and the final \n adds no empty row.
    lb.SetHasHeading(true);
    lb.SetInitialValue("URL List\tINDEX\r\nhttp://a/\t1\rhttp://b/\t2\n");
    EXPECT_EQ(lb.Heading(0), "URL List");
    EXPECT_EQ(lb.Heading(1), "INDEX");
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_EQ(lb.Cell(1, 1), "2");
}

TEST_F(ListboxTest, SettingListIndexRaisesChangeOnceInsideTheCall) {
    // Stands for a flag that a program raises around its own SetListIndex calls to ignore the
    // Change they cause. That works only if Change runs inside the call, before the flag is
    // lowered again.
    bool guard = false;
    std::vector<int> seen;
    int fromCode = 0;
    lb.Change = [&] {
        if (guard)
            return;
        seen.push_back(lb.ListIndex());
        // Counts the changes that report themselves as made by code. The guarded call returns
        // above before it gets here, so the final count is 2, for the selections of row 2 and of
        // no row.
        fromCode += lb.ChangeFromCode() ? 1 : 0;
    };

    lb.SetListIndex(2);
    EXPECT_EQ(seen, std::vector<int>{2}) << "raised inside the call, once";
    EXPECT_EQ(lb.ListIndex(), 2);
    EXPECT_EQ(lb.Text(), "黄");
    lb.SetListIndex(2);
    EXPECT_EQ(seen.size(), 1u) << "the same row again raises nothing";

    guard = true;
    lb.SetListIndex(4);
    guard = false;
    EXPECT_EQ(seen.size(), 1u) << "the handler's guard flag saw the call";
    EXPECT_EQ(lb.ListIndex(), 4);

    lb.SetListIndex(99);
    EXPECT_EQ(lb.ListIndex(), -1) << "a missing row selects none";
    EXPECT_EQ(seen, (std::vector<int>{2, -1}));
    lb.SetListIndex(-1);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(lb.Text(), "");
    EXPECT_EQ(fromCode, 2);

    // Removing rows: only taking away a selected row changes the selection.
    lb.SetListIndex(3);
    seen.clear();
    lb.RemoveRow(0);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(lb.ListIndex(), 2) << "the selection stays on its row";
    lb.AddRow("追加");
    EXPECT_TRUE(seen.empty()) << "AddRow is no change";
    lb.RemoveRow(2);
    EXPECT_EQ(seen, std::vector<int>{-1});
    lb.SetListIndex(0);
    seen.clear();
    lb.DeleteAllRows();
    EXPECT_EQ(seen, std::vector<int>{-1});
    lb.DeleteAllRows();
    EXPECT_EQ(seen.size(), 1u) << "emptying an empty list changes nothing";
}

TEST_F(ListboxTest, AClickSelectsAndRaisesMouseDownCellClickAndChange) {
    std::vector<std::string> log;
    bool takeCellClick = false;
    // The handlers write to one log so that their order can be checked as well as their arguments.
    // Returning false from MouseDown or CellClick lets the click go on to the next stage;
    // returning true stops it there.
    lb.MouseDown = [&](int x, int y) {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
        return false;
    };
    lb.CellClick = [&](int row, int column, int x, int y) {
        log.push_back("cell " + std::to_string(row) + "," + std::to_string(column) + " " +
                      std::to_string(x) + "," + std::to_string(y));
        return takeCellClick;
    };
    lb.Change = [&] {
        log.push_back(lb.ChangeFromCode() ? "change code" : "change user");
    };
    lb.DoubleClick = [&] {
        log.push_back("double");
    };

    const QRect cell = cellRect(lb, 1, 1);
    const QPoint at = cell.topLeft() + QPoint(7, 5);
    click(viewport(), at);
    // MouseDown gets the point relative to the whole control, while CellClick gets it relative to
    // the cell, which is why the same click reads 7,5 there. The viewport point has to be mapped
    // to the control before it can be compared.
    const QPoint inControl = viewport()->mapTo(lb.widget(), at);
    EXPECT_EQ(log, (std::vector<std::string>{"down " + std::to_string(inControl.x()) + "," +
                                                 std::to_string(inControl.y()),
                                             "cell 1,1 7,5", "change user"}));
    EXPECT_EQ(lb.ListIndex(), 1);

    log.clear();
    // Now CellClick takes the click: MouseDown and CellClick are logged, but row 3 is not selected
    // and row 1 stays the current one.
    takeCellClick = true;
    click(viewport(), cellRect(lb, 3, 0).center());
    EXPECT_EQ(log.size(), 2u) << "no change after a CellClick that took the click";
    EXPECT_EQ(lb.ListIndex(), 1);

    log.clear();
    lb.MouseDown = [&](int, int) {
        log.push_back("down");
        return true;
    };
    click(viewport(), cellRect(lb, 3, 0).center());
    EXPECT_EQ(log, std::vector<std::string>{"down"}) << "MouseDown took the click";

    lb.MouseDown = nullptr;
    takeCellClick = false;
    log.clear();
    // Qt delivers a double click as press, release, double click, release, with the double click
    // event in place of a second press. The first click logs entries of its own, so the check
    // looks at the last entry.
    const QPoint row2 = cellRect(lb, 2, 0).center();
    click(viewport(), row2);
    sendMouse(viewport(), QEvent::MouseButtonDblClick, row2, Qt::LeftButton, Qt::LeftButton);
    sendMouse(viewport(), QEvent::MouseButtonRelease, row2, Qt::LeftButton, Qt::NoButton);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "double");
}

TEST_F(ListboxTest, KeyDownSeesKeysFirstAndMaySwallowThem) {
    lb.SetListIndex(1);
    std::vector<std::string> keys;
    bool take = true;
    // The returned value decides whether the list sees the key. While `take` is true the Down key
    // leaves row 1 selected and raises no Change; once it is false the view handles the same key
    // and moves to row 2.
    lb.KeyDown = [&](const std::string& key) {
        keys.push_back(key);
        return take;
    };
    int changes = 0;
    lb.Change = [&] {
        ++changes;
    };
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    // Keys go to the list widget, while the mouse events above go to its viewport, because Qt item
    // views take keyboard focus on the view itself.
    QApplication::sendEvent(lb.widget(), &down);
    EXPECT_EQ(keys, std::vector<std::string>{"\x1f"});
    EXPECT_EQ(lb.ListIndex(), 1);
    EXPECT_EQ(changes, 0);
    take = false;
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(lb.widget(), &again);
    EXPECT_EQ(lb.ListIndex(), 2) << "the list moved down itself";
    EXPECT_EQ(changes, 1);
}

TEST_F(ListboxTest, MultipleSelection) {
    int changes = 0;
    lb.Change = [&] {
        ++changes;
    };
    lb.SetSelectionType(rt::Listbox::SelectionMultiple);
    // The higher row is selected first to show that ListIndex and Text go by the lowest selected
    // row and not by the order of selection. Each call that alters the selection raises one
    // Change, and selecting row 1 a second time raises none.
    lb.SetSelected(3, true);
    lb.SetSelected(1, true);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(lb.Selected(1));
    EXPECT_FALSE(lb.Selected(2));
    EXPECT_TRUE(lb.Selected(3));
    EXPECT_EQ(lb.SelCount(), 2);
    EXPECT_EQ(lb.ListIndex(), 1) << "the first selected row";
    EXPECT_EQ(lb.Text(), "青");
    lb.SetSelected(1, true);
    EXPECT_EQ(changes, 2);
    // With row 1 deselected, row 3 is the lowest selected row left, so Text turns from 青 to 緑.
    lb.SetSelected(1, false);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(lb.Text(), "緑");

    // Ctrl-click adds a row as the user's choice.
    click(viewport(), cellRect(lb, 0, 0).center(), Qt::ControlModifier);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(lb.SelCount(), 2);
    EXPECT_EQ(lb.ListIndex(), 0);

    // Setting ListIndex selects that row alone.
    lb.SetListIndex(4);
    EXPECT_EQ(lb.SelCount(), 1);
    EXPECT_EQ(changes, 5);

    // Rows 2 and 4 are selected at this point. Switching to single selection keeps row 2, the
    // lower one, and from then on SetSelected replaces the selected row instead of adding to it.
    lb.SetSelected(2, true);
    lb.SetSelectionType(rt::Listbox::SelectionSingle);
    EXPECT_EQ(lb.SelCount(), 1) << "single selection keeps the first row";
    EXPECT_EQ(lb.ListIndex(), 2);
    lb.SetSelected(0, true);
    EXPECT_EQ(lb.SelCount(), 1);
    EXPECT_EQ(lb.ListIndex(), 0);
}

TEST_F(ListboxTest, HeadingsSortOnClickUnlessSortColumnTakesIt) {
    lb.SetHasHeading(true);
    // Column -1 addresses the headings together, separated by tabs, just as it addresses a row's
    // cells together in Cell and SetCell.
    lb.SetHeading(-1, "名前\t説明\t数");
    EXPECT_EQ(lb.Heading(1), "説明");
    EXPECT_EQ(lb.Heading(-1), "名前\t説明\t数");
    EXPECT_EQ(viewOf(lb)->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("数"));
    EXPECT_EQ(lb.HeadingIndex(), -1);
    // Writes one letter into each third cell, giving 赤 e, 青 b, 黄 d, 緑 a and 白 c. Sorted ascending,
    // 青 comes to row 1, where it already was; sorted descending it moves to row 3, and Text must
    // still name it.
    for (int r = 0; r < lb.ListCount(); ++r)
        lb.SetCell(r, 2, std::string(1, "ebdac"[r]));
    lb.SetListIndex(1); // "b"

    std::vector<int> asked;
    bool take = false;
    // Asked on each heading click before anything is sorted. False lets the list sort by that
    // column, and true means the handler has dealt with the click, so the rows and the sort column
    // stay as they are.
    lb.SortColumn = [&](int column) {
        asked.push_back(column);
        return take;
    };
    QHeaderView* header = viewOf(lb)->header();
    // Headings lie in the header's own viewport, so the click is sent there. It lands 5 pixels
    // inside the section, counted from where that section is currently shown.
    auto clickHeading = [&](int column) {
        click(header->viewport(), QPoint(header->sectionViewportPosition(column) + 5, 5));
    };

    clickHeading(2);
    EXPECT_EQ(asked, std::vector<int>{2});
    EXPECT_EQ(lb.HeadingIndex(), 2);
    EXPECT_EQ(lb.SortedColumn(), 2);
    std::vector<std::string> third;
    for (int r = 0; r < lb.ListCount(); ++r)
        third.push_back(lb.Cell(r, 2));
    EXPECT_EQ(third, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(lb.Text(), "青") << "the selection follows its row";
    EXPECT_EQ(lb.ListIndex(), 1);
    EXPECT_TRUE(header->isSortIndicatorShown());

    // A second click on the column already sorted turns the direction round, so "e" comes first.
    clickHeading(2);
    EXPECT_EQ(lb.ColumnSortDirection(2), rt::Listbox::SortDescending);
    EXPECT_EQ(lb.Cell(0, 2), "e");
    EXPECT_EQ(lb.Text(), "青");

    take = true;
    clickHeading(0);
    EXPECT_EQ(asked, (std::vector<int>{2, 2, 0}));
    EXPECT_EQ(lb.SortedColumn(), 2) << "the handler took the click";
    EXPECT_EQ(lb.Cell(0, 2), "e");
    EXPECT_EQ(header->sortIndicatorSection(), 2);

    // Setting HeadingIndex from code sorts at once and ascending, although the last sort by click
    // was descending. The expected order follows the code points: 白 U+767D, 緑 U+7DD1, 赤 U+8D64, 青
    // U+9752, 黄 U+9EC4.
    lb.SetHeadingIndex(0);
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"白", "緑", "赤", "青", "黄"}))
        << "by code point, ascending";
    // -1 ends the sorting: no column counts as sorted, the indicator goes, and a row added later
    // takes the last place.
    lb.SetHeadingIndex(-1);
    EXPECT_EQ(lb.SortedColumn(), -1);
    EXPECT_FALSE(header->isSortIndicatorShown());
    lb.AddRow("亜");
    EXPECT_EQ(lb.List(5), "亜") << "new rows are appended unsorted";

    lb.SetHasHeading(false);
    EXPECT_FALSE(lb.HasHeading());
    EXPECT_TRUE(header->isHidden());
}

TEST_F(ListboxTest, SortingIgnoresAsciiCaseAndKeepsTheOrderOfEqualRows) {
    lb.DeleteAllRows();
    for (const char* s : {"beta", "Alpha", "alpha", "Beta", "gamma"})
        lb.AddRow(s);
    // Choosing the column only records it; the rows move at Sort. Without regard to case there are
    // two equal pairs, and each keeps the order it was added in: Alpha before alpha, and beta
    // before Beta.
    lb.SetSortedColumn(0);
    EXPECT_EQ(lb.List(0), "beta") << "SortedColumn waits for Sort";
    lb.Sort();
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"Alpha", "alpha", "beta", "Beta", "gamma"}));
}

// Each change of the rows is told once it is made, whoever makes it; a
// change of cells, or of nothing, is not. Each row: what is done to the five
// rows, and what is heard ("+row,count", "-row,count", "~" reordered).
struct RowEventCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and reach the
    // list through their argument alone.
    void (*change)(rt::Listbox& lb);
    std::vector<std::string> heard;
};

// Failures name the row, not its bytes.
void PrintTo(const RowEventCase& c, std::ostream* os) {
    *os << c.name;
}

// Drops the rows selected in the list at `row`, as a drag of them that ends
// there does.
void dropSelectedAt(rt::Listbox& lb, int row) {
    lb.SetEnableDragReorder(true);
    QTreeView* view = viewOf(lb);
    // The drag's data is built by the model and belongs to the caller, hence the unique_ptr. It is
    // handed straight to dropMimeData, without any drag events, and `row` is the gap to drop into,
    // counted while the dragged rows are still in place.
    std::unique_ptr<QMimeData> mime(
        view->model()->mimeData(view->selectionModel()->selectedIndexes()));
    view->model()->dropMimeData(mime.get(), Qt::MoveAction, row, 0, QModelIndex());
}

// The cases start from the fixture's five rows, so an appended row is "+5,1" and two rows from one
// text are the single event "+5,2". Events describe results and not calls: a call that finds
// nothing to do is expected to be silent.
const RowEventCase kRowEvents[] = {
    {"RowAdded", [](rt::Listbox& lb) { lb.AddRow({"紫"}); }, {"+5,1"}},
    {"RowInsertedAtTheTop", [](rt::Listbox& lb) { lb.InsertRow(0, std::string("紫")); }, {"+0,1"}},
    {"RowInsertedPastTheEndGoesLast",
     [](rt::Listbox& lb) { lb.InsertRow(99, std::string("紫")); },
     {"+5,1"}},
    {"SeveralRowsFromOneText",
     [](rt::Listbox& lb) { lb.SetInitialValue("橙\tx\t0\r藍\ty\t0\r"); },
     {"+5,2"}},
    {"EmptyText", [](rt::Listbox& lb) { lb.SetInitialValue(""); }, {}},
    {"RowRemoved", [](rt::Listbox& lb) { lb.RemoveRow(2); }, {"-2,1"}},
    {"SelectedLastRowRemoved",
     [](rt::Listbox& lb) {
         lb.SetSelected(4, true);
         lb.RemoveRow(4);
     },
     {"-4,1"}},
    {"MissingRowRemoved",
     [](rt::Listbox& lb) {
         lb.RemoveRow(7);
         lb.RemoveRow(-1);
     },
     {}},
    {"EveryRowDeleted", [](rt::Listbox& lb) { lb.DeleteAllRows(); }, {"-0,5"}},
    {"EmptyListDeleted",
     [](rt::Listbox& lb) {
         lb.DeleteAllRows();
         lb.DeleteAllRows();
     },
     {"-0,5"}},
    {"SortedByAHeading", [](rt::Listbox& lb) { lb.SetHeadingIndex(0); }, {"~"}},
    {"SortedAgainInTheSameOrder",
     [](rt::Listbox& lb) {
         // The first call sorts and is heard as "~". The second finds the rows already in order,
         // so no further event is expected.
         lb.SetHeadingIndex(0);
         lb.Sort();
     },
     {"~"}},
    {"SortThatMovesNothing",
     [](rt::Listbox& lb) {
         lb.SetHeadingIndex(2); // every row's third cell is "0"
     },
     {}},
    {"RowsDroppedFurtherDown",
     [](rt::Listbox& lb) {
         // Row 0 dropped into the gap before row 3 ends up between 黄 and 緑. Moving rows within the
         // list is told as one reordering and not as a removal and an insertion.
         lb.SetSelected(0, true);
         dropSelectedAt(lb, 3);
     },
     {"~"}},
    {"RowDroppedOnTheTop",
     [](rt::Listbox& lb) {
         lb.SetSelected(4, true);
         dropSelectedAt(lb, 0);
     },
     {"~"}},
    {"RowDroppedWhereItWas",
     [](rt::Listbox& lb) {
         lb.SetSelected(1, true);
         dropSelectedAt(lb, 2); // just below itself: the order stays
     },
     {}},
    {"DropThatItsHandlerMovesItself",
     [](rt::Listbox& lb) {
         // Row 0 is dropped into gap 3, and with that row itself not counted the new position is
         // 2. The handler makes the move with RemoveRow and InsertRow, so those two events are
         // heard; returning true keeps the list from moving the rows as well, and no "~" follows.
         // The captured reference is to the fixture's list, which outlives this lambda's call.
         lb.DragReorderRows = [&lb](int newPosition) {
             lb.RemoveRow(0);
             lb.InsertRow(newPosition, std::string("赤"));
             return true;
         };
         lb.SetSelected(0, true);
         dropSelectedAt(lb, 3);
     },
     {"-0,1", "+2,1"}},
    {"CellsWritten",
     [](rt::Listbox& lb) {
         lb.SetCell(1, 0, "紺");
         lb.SetCell(1, -1, "紺\t説明\t1");
     },
     {}},
};

// Takes the parameter through WithParamInterface because ListboxTest already derives from
// ::testing::Test; TestWithParam would bring in a second copy of that base.
class ListboxRowEvents : public ListboxTest, public ::testing::WithParamInterface<RowEventCase> {};

TEST_P(ListboxRowEvents, AreToldOnceEachChangeOfTheRowsIsMade) {
    std::vector<std::string> heard;
    // The rows there should be once each change heard of is made.
    int rows = lb.ListCount();
    lb.RowsInserted = [&](int row, int count) {
        heard.push_back("+" + std::to_string(row) + "," + std::to_string(count));
        rows += count;
        EXPECT_EQ(lb.ListCount(), rows) << "told before the rows were in";
    };
    lb.RowsRemoved = [&](int row, int count) {
        heard.push_back("-" + std::to_string(row) + "," + std::to_string(count));
        rows -= count;
        EXPECT_EQ(lb.ListCount(), rows) << "told before the rows were out";
    };
    lb.RowsReordered = [&] {
        heard.push_back("~");
    };
    GetParam().change(lb);
    EXPECT_EQ(heard, GetParam().heard);
    EXPECT_EQ(lb.ListCount(), rows) << "rows put in or taken out that were not told";
}

INSTANTIATE_TEST_SUITE_P(Changes, ListboxRowEvents, ::testing::ValuesIn(kRowEvents),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListboxTest, CheckBoxCells) {
    std::vector<std::pair<int, int>> actions;
    lb.CellAction = [&](int row, int column) {
        actions.emplace_back(row, column);
    };
    lb.SetColumnType(1, rt::Listbox::TypeCheckbox);
    EXPECT_EQ(lb.ColumnType(1), rt::Listbox::TypeCheckbox);
    lb.SetCellCheck(0, 1, true);
    EXPECT_TRUE(lb.CellCheck(0, 1));
    EXPECT_FALSE(lb.CellCheck(1, 1));
    EXPECT_TRUE(actions.empty()) << "setting a check in code is no action";
    // The model offers a check state for check box cells and an invalid value for the others. Qt's
    // standard delegate draws and toggles a box when that value is valid, so the role tells
    // whether the cell has one.
    EXPECT_EQ(indexOf(lb, 0, 1).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(indexOf(lb, 0, 0).data(Qt::CheckStateRole).isValid());

    // The user clicks the check box of row 2.
    QTreeView* view = viewOf(lb);
    // Describes the cell to the style much as the delegate would, so that the style can say where
    // it puts the box. The check indicator feature has to be set, and the cell's rectangle makes
    // the answer a viewport point that can be clicked.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cellRect(lb, 2, 1);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.text = QString::fromStdString(lb.Cell(2, 1));
    const QPoint box = view->style()
                           ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
                           .center();
    // Each click on the box toggles the cell and raises one CellAction, so two clicks leave it
    // unchecked with two actions recorded.
    click(viewport(), box);
    EXPECT_TRUE(lb.CellCheck(2, 1));
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{2, 1}}));
    click(viewport(), box);
    EXPECT_FALSE(lb.CellCheck(2, 1));
    EXPECT_EQ(actions.size(), 2u);

    // A cell's own type wins over its column's.
    lb.SetCellType(3, 1, rt::Listbox::TypeNormal);
    EXPECT_FALSE(indexOf(lb, 3, 1).data(Qt::CheckStateRole).isValid());
    lb.SetCellType(3, 0, rt::Listbox::TypeCheckbox);
    EXPECT_TRUE(indexOf(lb, 3, 0).data(Qt::CheckStateRole).isValid());

    // A CellClick that takes the click keeps the box as it is.
    lb.CellClick = [](int, int, int, int) {
        return true;
    };
    click(viewport(), box);
    EXPECT_FALSE(lb.CellCheck(2, 1));
}

TEST_F(ListboxTest, EditCellCommitsAndRaisesCellAction) {
    std::vector<std::pair<int, int>> actions;
    lb.CellAction = [&](int row, int column) {
        actions.emplace_back(row, column);
    };
    lb.EditCell(1, 1);
    // The editor is a child of the viewport that exists while the cell is being edited. The ASSERT
    // stops the test before a null editor is used.
    auto* editor = viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("青の説明"));
    editor->setText(QStringLiteral("新しい説明"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(editor, &enter);
    // The delegate commits from the event loop.
    EXPECT_TRUE(spinUntil([&] { return lb.Cell(1, 1) == "新しい説明"; }));
    EXPECT_EQ(actions, (std::vector<std::pair<int, int>>{{1, 1}}));
    // The flags are read after the edit is done. A column set to TypeEditable does carry the flag,
    // as the last check shows, whereas EditCell works on a cell without it.
    EXPECT_FALSE(indexOf(lb, 1, 1).flags() & Qt::ItemIsEditable)
        << "EditCell opens a cell without making it editable for good";
    lb.SetColumnType(2, rt::Listbox::TypeEditable);
    EXPECT_TRUE(indexOf(lb, 1, 2).flags() & Qt::ItemIsEditable);
}

// Rows dragged within the list: the drop at the end of the drag goes through
// the view into the model, with the rows the drag carried.
class ListboxReorder : public ListboxTest {
protected:
    // Selects rows 0 and 1, which the tests then drag. Multiple selection has to be set first,
    // since in single selection the second SetSelected would replace the first.
    ListboxReorder() {
        lb.SetSelectionType(rt::Listbox::SelectionMultiple);
        lb.SetEnableDragReorder(true);
        lb.SetSelected(0, true);
        lb.SetSelected(1, true);
        lb.DropObject = [&](rt::DragItem&, int) {
            ++drops;
        };
        // Lets the list take text from elsewhere. A drag of its own rows that also carries text
        // could then pass for an ordinary drop, and `drops` staying at 0 shows that it does not.
        lb.AcceptTextDrop();
    }

    // The drag the list makes of its selected rows.
    std::unique_ptr<QMimeData> dragOfSelection() {
        QTreeView* view = viewOf(lb);
        return std::unique_ptr<QMimeData>(
            view->model()->mimeData(view->selectionModel()->selectedIndexes()));
    }

    // A point two pixels above the row's bottom edge, near enough to the edge for the drop to
    // count as below that row and not on it.
    QPoint lowerPartOf(int row) { return cellRect(lb, row, 0).bottomLeft() + QPoint(5, -2); }

    int drops = 0;
};

TEST_F(ListboxReorder, DroppedRowsMoveAndKeepTheirSelection) {
    std::vector<int> positions;
    lb.DragReorderRows = [&](int newPosition) {
        positions.push_back(newPosition);
        return false;
    };
    auto mime = dragOfSelection();
    mime->setText(QStringLiteral("赤\n青")); // what a DragRow handler would add
    // Below row 3 is gap 4. Both dragged rows lie above it and are not counted, so the handler
    // hears 4 - 2 = 2, and the rows arrive at 2 and 3. Returning false lets the list make the move
    // itself.
    EXPECT_TRUE(dropOn(viewport(), lowerPartOf(3), *mime));
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"黄", "緑", "赤", "青", "白"}));
    EXPECT_EQ(positions, std::vector<int>{2});
    EXPECT_TRUE(lb.Selected(2));
    EXPECT_TRUE(lb.Selected(3));
    EXPECT_EQ(lb.SelCount(), 2);
    EXPECT_EQ(drops, 0) << "the list's own drag never reaches DropObject";

    // To the very end, past the last row.
    auto again = dragOfSelection();
    const QPoint below = cellRect(lb, 4, 0).bottomLeft() + QPoint(5, 10);
    // The point has to lie inside the viewport, in the empty space under the last row, for the
    // drop to test what it means to. That space is gap 5, and without the two dragged rows the
    // position is 5 - 2 = 3.
    ASSERT_TRUE(viewport()->rect().contains(below));
    EXPECT_TRUE(dropOn(viewport(), below, *again));
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"黄", "緑", "白", "赤", "青"}));
    EXPECT_EQ(positions, (std::vector<int>{2, 3}));

    // Back where they are: nothing moves, nothing is raised.
    auto inPlace = dragOfSelection();
    // The selected rows are now 3 and 4, and the gap below row 3 lies between them. Dropping them
    // there gives the same order, so DragReorderRows is not asked again.
    dropOn(viewport(), lowerPartOf(3), *inPlace);
    EXPECT_EQ(positions.size(), 2u);
}

TEST_F(ListboxReorder, DragReorderRowsReturningTrueKeepsTheRows) {
    // True means the handler has taken charge of the move. This one does nothing with it, so the
    // order stays as it was.
    lb.DragReorderRows = [](int) {
        return true;
    };
    auto mime = dragOfSelection();
    dropOn(viewport(), lowerPartOf(4), *mime);
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"赤", "青", "黄", "緑", "白"}));
}

TEST_F(ListboxReorder, WithoutReorderingTheOwnDragIsRefused) {
    lb.SetEnableDragReorder(false);
    int raised = 0;
    lb.DragReorderRows = [&](int) {
        // Counts the call and then returns false through the comma operator; the count is expected
        // to stay 0 because the drop is refused before the handler is asked.
        return ++raised, false;
    };
    auto mime = dragOfSelection();
    mime->setText(QStringLiteral("赤"));
    EXPECT_FALSE(dropOn(viewport(), lowerPartOf(4), *mime));
    // The same data is also sent to the list widget itself, where the drag has to be refused just
    // as on the viewport. Its text would be acceptable if it came from elsewhere.
    EXPECT_FALSE(dropOn(lb.widget(), QPoint(20, 40), *mime));
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"赤", "青", "黄", "緑", "白"}));
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(drops, 0);
}

TEST_F(ListboxReorder, AnotherListsRowsAreAnOrdinaryDrop) {
    // Both lists allow reordering and sit in the same window, so it is the source of the drag that
    // makes the difference. The text added below is what lets the first list accept these rows,
    // and DropObject is told while no row is added.
    rt::Listbox other(w, 0, 0, 50, 50);
    other.AddRow("他");
    other.SetListIndex(0);
    other.SetEnableDragReorder(true);
    QTreeView* otherView = viewOf(other);
    std::unique_ptr<QMimeData> mime(
        otherView->model()->mimeData(otherView->selectionModel()->selectedIndexes()));
    mime->setText(QStringLiteral("他"));
    EXPECT_TRUE(dropOn(viewport(), lowerPartOf(2), *mime));
    EXPECT_EQ(drops, 1);
    EXPECT_EQ(lb.ListCount(), 5);
}

TEST_F(ListboxTest, DraggingRowsOutRaisesDragRowWithTheRowItStartedOn) {
    lb.SetEnableDrag(true);
    std::vector<int> rows;
    // Fills the drag before it starts. `row` is the row under the press, and returning true lets
    // the drag go ahead.
    lb.DragRow = [&](rt::DragItem& item, int row) {
        rows.push_back(row);
        item.AddText(lb.Cell(row, 0));
        return true;
    };
    const QPoint start = cellRect(lb, 1, 0).center();
    sendMouse(viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // Moves 15, 30 and 45 pixels down from the press, with the left button held, to get past the
    // distance at which Qt starts a drag. The pointer may be over another row by then, yet row 1
    // has to be reported, and once only.
    for (int step = 1; step <= 3; ++step)
        sendMouse(viewport(), QEvent::MouseMove, start + QPoint(0, 15 * step), Qt::NoButton,
                  Qt::LeftButton);
    sendMouse(viewport(), QEvent::MouseButtonRelease, start + QPoint(0, 45), Qt::LeftButton,
              Qt::NoButton);
    // The offscreen platform ends every drag at once, dropped nowhere.
    EXPECT_EQ(rows, std::vector<int>{1});
    EXPECT_EQ(column0(lb), (std::vector<std::string>{"赤", "青", "黄", "緑", "白"}));
}

// Drops from outside: each accepted kind reaches DropObject as its DragItem
// kind.
struct DropCase {
    const char* name;
    // Called before the drop to say which kinds the list takes. `fill` then puts data into the
    // drag, using the path of a file that exists for as long as the test runs; an empty `expected`
    // means that the drop has to be refused.
    std::function<void(rt::Listbox&)> accept;
    std::function<void(QMimeData&, const QString& file)> fill;
    std::vector<std::string> expected; // "kind:text" per item
};

// Text stays one item even with a line break in it, whereas two URLs arrive as two items.
const DropCase kDropCases[] = {
    {"Text",
     [](rt::Listbox& lb) { lb.AcceptTextDrop(); },
     [](QMimeData& m, const QString&) {
         m.setText(QStringLiteral("http://a.jp/1\nhttp://a.jp/2"));
     },
     {"text:http://a.jp/1\nhttp://a.jp/2"}},
    {"Files",
     [](rt::Listbox& lb) { lb.AcceptFileDrop("crc/text"); },
     [](QMimeData& m, const QString& file) { m.setUrls({QUrl::fromLocalFile(file)}); },
     {"file:list.crc"}},
    {"URLs",
     [](rt::Listbox& lb) { lb.AcceptURLDrop(); },
     [](QMimeData& m, const QString&) {
         m.setUrls({QUrl(QStringLiteral("https://example.jp/a.zip")),
                    QUrl(QStringLiteral("http://example.jp/b.zip"))});
     },
     {"url:https://example.jp/a.zip", "url:http://example.jp/b.zip"}},
    {"TextWhereOnlyURLsAreAccepted",
     [](rt::Listbox& lb) { lb.AcceptURLDrop(); },
     [](QMimeData& m, const QString&) { m.setText(QStringLiteral("ただのテキスト")); },
     {}},
};

class ListboxDrop : public ::testing::TestWithParam<DropCase> {};

TEST_P(ListboxDrop, ReachesDropObjectWithTheRightKinds) {
    const DropCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("list.crc"));
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before it is dropped.
    std::ofstream(file.toStdString()) << "NAME\n";

    rt::Window w(300, 200);
    rt::Listbox lb(w, 0, 0, 300, 200);
    lb.AddRow("既存");
    c.accept(lb);
    std::vector<std::string> got;
    lb.DropObject = [&](rt::DragItem& item, int) {
        // The item already stands on its first entry when the handler is called, so that entry is
        // read before NextItem moves on. NextItem returns false when there are no more entries.
        do {
            if (item.TextAvailable())
                got.push_back("text:" + item.Text());
            else if (item.FolderItemAvailable())
                got.push_back("file:" + item.File().Name());
            else if (item.URLAvailable())
                got.push_back("url:" + item.URL());
        } while (item.NextItem());
    };
    w.Show();
    QMimeData mime;
    c.fill(mime, file);
    // Onto a row, as a user drops.
    const bool accepted = dropOn(viewOf(lb)->viewport(), cellRect(lb, 0, 0).center(), mime);
    EXPECT_EQ(accepted, !c.expected.empty());
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(lb.ListCount(), 1) << "the drop itself adds no row";
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListboxDrop, ::testing::ValuesIn(kDropCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListboxTest, ContextualMenuIsBuiltAndItsChoiceHandedBack) {
    rt::TestDialogs dialogs;
    std::vector<std::string> log;
    lb.ConstructContextualMenu = [&](rt::MenuItem& base, int x, int y) {
        log.push_back("construct " + std::to_string(x) + "," + std::to_string(y) + " row " +
                      std::to_string(lb.ListIndex()));
        // Append takes ownership of each item. The second string is the one shown in the menu: it
        // appears among the choices, and the answer below is matched to it.
        base.Append(std::make_unique<rt::MenuItem>("copy", "コピー"));
        base.Append(std::make_unique<rt::MenuItem>("delete", "選択項目削除"));
        return true;
    };
    lb.ContextualMenuAction = [&](rt::MenuItem& hit) {
        log.push_back("action " + hit.Text());
        return true;
    };
    // The answer is set before the menu is asked for, because sending the event runs the menu and
    // ContextualMenuAction to the end before it returns.
    dialogs.AnswerPopupMenu("選択項目削除");

    const QPoint at = cellRect(lb, 3, 0).center();
    // A right click selects its row first, then asks for the menu.
    sendMouse(viewport(), QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton);
    sendMouse(viewport(), QEvent::MouseButtonRelease, at, Qt::RightButton, Qt::NoButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &menu);

    const QPoint inControl = viewport()->mapTo(lb.widget(), at);
    EXPECT_EQ(log, (std::vector<std::string>{"construct " + std::to_string(inControl.x()) + "," +
                                                 std::to_string(inControl.y()) + " row 3",
                                             "action 選択項目削除"}));
    ASSERT_EQ(dialogs.Questions().size(), 1u);
    EXPECT_EQ(dialogs.Questions()[0].choices, (std::vector<std::string>{"コピー", "選択項目削除"}));
    EXPECT_TRUE(dialogs.Errors().empty());

    // A handler that declines shows nothing.
    lb.ConstructContextualMenu = [](rt::MenuItem&, int, int) {
        return false;
    };
    // Still one question after this event: without a menu there is nothing to choose, so no second
    // answer has to be prepared.
    QContextMenuEvent again(QContextMenuEvent::Mouse, at, viewport()->mapToGlobal(at));
    QApplication::sendEvent(viewport(), &again);
    EXPECT_EQ(dialogs.Questions().size(), 1u);
}

TEST_F(ListboxTest, ScrollPositionIsTheTopRow) {
    for (int i = 0; i < 200; ++i)
        lb.AddRow("行 " + std::to_string(i));
    EXPECT_EQ(lb.ScrollPosition(), 0);
    lb.SetScrollPosition(50);
    EXPECT_EQ(lb.ScrollPosition(), 50);
    EXPECT_EQ(viewOf(lb)->indexAt(QPoint(5, 2)).row(), 50);
    // Asks for row 205, one past the last, and the list stops at its end. How many rows fit
    // depends on the row height, so the top row is checked only against a lower bound, and the
    // last row has to be visible in full.
    lb.SetScrollPosition(lb.ListCount());
    const int last = lb.ScrollPosition();
    EXPECT_GT(last, 150) << "scrolled to the end";
    EXPECT_TRUE(viewport()->rect().contains(cellRect(lb, lb.ListCount() - 1, 0)));
}

// Painting hooks, checked on the pixels the list shows.
class ListboxPaint : public ListboxTest {
protected:
    // Large bold Ms give each cell plenty of pixels in the full text colour, which the counts
    // below need. The third column is left empty so that its middle shows nothing but the
    // background.
    ListboxPaint() {
        lb.DeleteAllRows();
        lb.SetTextSize(18);
        lb.SetBold(true);
        for (int r = 0; r < 4; ++r)
            lb.AddRow({"MMMMMMMM", "MMMMMMMM", ""});
        lb.SetColumnWidths("200,*,40");
    }

    // RGB32 pixels are opaque, so they can be compared directly with qRgb values. Grabbing paints
    // the viewport anew, which runs the paint handlers once more.
    QImage shot() { return viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // Pixels of the cell whose colour passes `test`.
    static int count(const QImage& image, const QRect& rect,
                     const std::function<bool(QRgb)>& test) {
        int n = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                n += test(image.pixel(x, y)) ? 1 : 0;
        return n;
    }

    // Compares each channel separately. Smoothed glyph edges blend text and background and fall
    // outside the tolerance, so the tests ask for more than 20 matching pixels and not for a whole
    // shape.
    static bool near(QRgb p, QRgb want, int tolerance = 12) {
        return std::abs(qRed(p) - qRed(want)) <= tolerance &&
               std::abs(qGreen(p) - qGreen(want)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(want)) <= tolerance;
    }
};

TEST_F(ListboxPaint, CellTextPaintColoursTheDefaultTextOrDrawsItself) {
    // The origin is the cell's own corner, so filling from 0,0 by Width and Height covers just
    // that cell. False lets the list go on with its default background, which is how the highlight
    // still comes out on a selected row.
    lb.CellBackgroundPaint = [](rt::Graphics& g, int row, int) {
        if (row % 2 == 1) {
            g.SetForeColor(0xEDF3FE);
            g.FillRect(0, 0, g.Width(), g.Height());
        }
        return false;
    };
    std::vector<std::pair<int, int>> origins;
    lb.CellTextPaint = [&](rt::Graphics& g, int row, int column, int x, int y) {
        if (row == 1 && column == 0)
            origins.emplace_back(x, y);
        // Setting the colour and returning false leaves the drawing to the list, which then uses
        // that colour for its own text. Returning true, as for row 2 below, means the text has
        // been drawn and the default is skipped.
        if (row == 1)
            g.SetForeColor(0xDD0000);
        if (row == 2 && column == 0) {
            g.SetForeColor(0x0000FF);
            g.DrawString("MMMM", x, y);
            return true;
        }
        return false;
    };
    viewport()->repaint();
    const QImage image = shot();
    const QRgb red = qRgb(0xDD, 0, 0), blue = qRgb(0, 0, 0xFF), black = qRgb(0, 0, 0);
    auto isRed = [&](QRgb p) {
        return near(p, red);
    };
    auto isBlue = [&](QRgb p) {
        return near(p, blue);
    };
    auto isDark = [&](QRgb p) {
        return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60;
    };

    EXPECT_GT(count(image, cellRect(lb, 1, 0), isRed), 20) << "row 1 is drawn in red";
    EXPECT_GT(count(image, cellRect(lb, 1, 1), isRed), 20);
    EXPECT_EQ(count(image, cellRect(lb, 0, 0), isRed), 0);
    EXPECT_GT(count(image, cellRect(lb, 0, 0), [&](QRgb p) { return near(p, black, 40); }), 20)
        << "row 0 keeps the default colour";
    EXPECT_GT(count(image, cellRect(lb, 2, 0), isBlue), 20) << "the handler drew row 2 itself";
    EXPECT_EQ(count(image, cellRect(lb, 2, 0), isDark), 0) << "and no default text was drawn";
    // The handler runs at every paint, so `origins` may hold the same cell several times; the
    // first entry is enough.
    ASSERT_FALSE(origins.empty());
    EXPECT_GT(origins[0].first, 0);
    EXPECT_GT(origins[0].second, cellRect(lb, 1, 0).height() / 2) << "y is the baseline";

    // The stripe lies under the odd rows; the empty third column shows it.
    const QRect empty = cellRect(lb, 1, 2);
    EXPECT_EQ(image.pixel(empty.center()), qRgb(0xED, 0xF3, 0xFE));
    EXPECT_NE(image.pixel(cellRect(lb, 0, 2).center()), qRgb(0xED, 0xF3, 0xFE));

    // A selected row shows the highlight over the stripe.
    lb.SetListIndex(3);
    viewport()->repaint();
    const QImage selected = shot();
    // The highlight colour differs between active and inactive windows, and the test window may be
    // either, so the palette group is chosen by the window's current state.
    const QColor highlight = viewport()->palette().color(
        viewOf(lb)->isActiveWindow() ? QPalette::Active : QPalette::Inactive, QPalette::Highlight);
    EXPECT_EQ(selected.pixel(cellRect(lb, 3, 2).center()), highlight.rgb());

    // Taking the background over hides the highlight too.
    lb.CellBackgroundPaint = [](rt::Graphics& g, int, int) {
        g.SetForeColor(0x00FF00);
        g.FillRect(0, 0, g.Width(), g.Height());
        return true;
    };
    viewport()->repaint();
    EXPECT_EQ(shot().pixel(cellRect(lb, 3, 2).center()), qRgb(0, 0xFF, 0));
}

TEST_F(ListboxPaint, ColumnAlignmentAndOffsetPlaceTheText) {
    // A short text leaves most of the cell empty, so its place can be read from where dark pixels
    // appear. Aligned right and moved by -30, it ends 30 pixels before the cell's right edge.
    lb.SetCell(0, 1, "MM");
    lb.SetColumnAlignment(1, rt::Listbox::AlignRight);
    lb.SetColumnAlignmentOffset(1, -30);
    viewport()->repaint();
    const QImage image = shot();
    const QRect cell = cellRect(lb, 0, 1);
    ASSERT_GT(cell.width(), 120);
    auto isDark = [](QRgb p) {
        return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90;
    };
    // A band of the cell at full height, from `from` up to but not including `to`, counted from
    // the cell's left edge. The last 28 pixels must be empty, which leaves two pixels of slack
    // against the offset of 30, and the text must show between 80 and 28 pixels from the right.
    auto columns = [&](int from, int to) {
        return QRect(cell.left() + from, cell.top(), to - from, cell.height());
    };
    EXPECT_EQ(count(image, columns(cell.width() - 28, cell.width()), isDark), 0)
        << "moved 30 pixels left of the right edge";
    EXPECT_GT(count(image, columns(cell.width() - 80, cell.width() - 28), isDark), 20);
    EXPECT_EQ(count(image, columns(0, 50), isDark), 0);
}

// The log window's list, with Japanese headings and rows, for looking at.
TEST(ListboxScreenshot, LogListWithJapaneseText) {
    rt::Window w(640, 260);
    w.SetTitle("ログ");
    rt::Listbox lb(w, 10, 10, 620, 240, 5);
    lb.SetHasHeading(true);
    lb.SetHeading(-1, "結果\tURL\tファイル\tサイズ\t時間");
    lb.SetColumnWidths("100,*,35%,80,80");
    lb.SetSelectionType(rt::Listbox::SelectionMultiple);
    const std::vector<std::vector<std::string>> rows = {
        {"完了", "http://example.jp/files/動画_第1話.mp4", "動画_第1話.mp4", "125.3MB", "12:01"},
        {"Error 404", "http://example.jp/files/資料.pdf", "資料.pdf", "0KB", "12:02"},
        {"完了", "http://example.jp/画像/写真0001.jpg", "写真0001.jpg", "2.1MB", "12:03"},
        {"ERROR タイムアウト", "http://example.jp/大きなファイル.zip", "大きなファイル.zip", "--",
         "12:05"},
        {"完了", "http://example.jp/音楽/曲.mp3", "曲.mp3", "5.8MB", "12:06"},
        {"中断", "http://example.jp/アーカイブ.tar.gz", "アーカイブ.tar.gz", "33.0MB", "12:08"},
    };
    for (const auto& r : rows)
        lb.AddRow(r);
    lb.SetColumnAlignment(3, rt::Listbox::AlignRight);
    lb.SetColumnAlignmentOffset(3, -5);
    lb.CellBackgroundPaint = [](rt::Graphics& g, int row, int) {
        if (row % 2 == 1) {
            g.SetForeColor(0xEDF3FE);
            g.FillRect(0, 0, g.Width(), g.Height());
        }
        return false;
    };
    lb.CellTextPaint = [&](rt::Graphics& g, int row, int, int, int) {
        // rfind with start position 0 can match at the beginning only, so this is a prefix test.
        // Of the rows above, rows 1 and 3 pass it and get red text.
        if (lb.Cell(row, 0).rfind("Error", 0) == 0 || lb.Cell(row, 0).rfind("ERROR", 0) == 0)
            g.SetForeColor(0xDD0000);
        return false;
    };
    // Row 4 is even and has no stripe, so the picture shows the highlight apart from the striped
    // rows.
    lb.SetSelected(4, true);
    w.Show();
    ASSERT_TRUE(spinUntil([&] { return w.qtWindow()->isVisible(); }));
    // The star and percentage columns depend on the inner width, so two of the fixed columns are
    // checked: 100 and 80.
    const std::vector<int> widths = lb.ColumnWidthsActual();
    EXPECT_EQ(widths[0], 100);
    EXPECT_EQ(widths[3], 80);
    rt::SaveScreenshot(w, "listbox-log");
}

} // namespace
