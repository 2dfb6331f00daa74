#pragma once
#include "runtime/ui/Control.h"

#include <QtGui/QColor>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QByteArray;
class QMimeData;

namespace rt {

class Graphics;
class MenuItem;

// The class library's multi-column list box. Rows and columns count from 0;
// -1 means "no row". Cells hold text; rows and cells carry a string tag each
// (RowTag / CellTag) that is never shown. A cell may be written and read in
// any column below 256, also past ColumnCount (hidden data, as the class
// library allowed); only the first ColumnCount columns are shown. Reading a
// row that does not exist gives "" (or false / 0), writing to one does
// nothing.
//
// Selection: SelectionType single or multiple. ListIndex is the first
// selected row; setting it selects that row alone (an index outside the rows
// selects none). Change is raised whenever the set of selected rows changes:
// by the user, by SetListIndex / SetSelected inside the setting call (once),
// and by RemoveRow / DeleteAllRows when they take a selected row away. Setting
// a selection the list already has raises nothing, nor do AddRow, InsertRow,
// sorting and reordering, which keep the selected rows selected.
// ChangeFromCode() tells the handler whether the change came from code.
//
// ColumnWidths: comma-separated entries, one per column: a number of pixels,
// a percentage ("35%") or a star ("*", or "2*" for a double share); an entry
// missing or empty counts as "*", and "0" hides the column. Percentages are
// of the width the columns share, which is the list's inner width (without
// its frame and the vertical scroll bar, which is always shown as in the
// class library); pixel and percentage columns are given first and the stars
// share what is left by weight, never less than 0. Widths follow the list's
// size. See WidthsFor.
//
// Headings: HasHeading shows the heading row; a click on a heading raises
// SortColumn(column), where true means the handler did its own thing;
// otherwise a click on the sorted column reverses its direction, a click on
// another column sorts by that one (in that column's ColumnSortDirection;
// SortNone columns do not sort). HeadingIndex and SortedColumn are the same
// state, the sort column (-1 none): setting HeadingIndex sorts at once as a
// click would, setting SortedColumn waits for Sort(). Sorting compares the
// column's text ignoring ASCII case and keeps the order of equal rows; new
// rows are appended unsorted.
//
// Painting: for every visible cell CellBackgroundPaint(g, row, column) runs
// first on an empty cell; false lets the default background follow (the
// selection highlight on selected rows, nothing on others, so a stripe
// painted by the handler stays under unselected rows). Then
// CellTextPaint(g, row, column, x, y), with (x, y) where the default text
// would start (y its baseline) in cell coordinates; true means the handler
// drew the text, false draws the default text with g's ForeColor and font as
// the handler left them (so `g.SetForeColor(0xDD0000); return false;`
// colours a row's text). A text colour asked for that would not read on a
// dark list is lightened until it does (ReadableOn).
//
// The program's lists stripe every second row: a CellBackgroundPaint
// handler calls FillStripe(g, row), which fills rows 1, 3, 5 and so on with
// the stripe the list's palette takes (RowStripe: the pale tint EDF3FE on a
// light list, a dark tint on a dark one).
//
// Cells of type TypeCheckbox show a check box before their text; the user's
// toggle raises CellAction(row, column), SetCellCheck does not. Cells of type
// TypeEditable open an editor on a click on a selected row (or on F2);
// EditCell opens one on any cell. Committing an edit that changed the text
// raises CellAction.
//
// Mouse: MouseDown (Control) comes first; true takes the click from the list.
// Then, for the left button on a cell, CellClick(row, column, x, y) with x, y
// in the cell; true keeps the list from acting on the click (no selection
// change, no check box toggle). DoubleClick follows a double click anywhere
// in the list. A context click raises ConstructContextualMenu(base, x, y)
// (x, y in the control); true with rows added to `base` shows them, and the
// item picked goes to ContextualMenuAction. Shown through
// rt::ContextualMenu, so tests answer it with TestDialogs.
//
// Dragging rows: with EnableDrag, a drag of selected rows raises
// DragRow(item, row) (row: where the drag started); true drags what the
// handler put in `item`. With EnableDragReorder, rows dropped back onto the
// list move there: DragReorderRows(newPosition) is raised first, with the
// position the first dragged row will have after the move; true cancels the
// move (the handler may reorder itself), false lets the rows move, keeping
// their selection. A drag that ends where it started raises nothing.
//
// Rows that move under their cells: RowsInserted(row, count) follows rows
// put in before `row` (AddRow, InsertRow), RowsRemoved(row, count) rows
// taken out from `row` on (RemoveRow; DeleteAllRows as (0, count), nothing
// for an empty list), and RowsReordered a change of the rows' order (a sort,
// rows dragged within the list), each once the change is made, whoever made
// it. A window that keeps something per row in step with the rows hears of
// every such change here; a cell's text changing raises none of them.
//
// Drops: drops of the kinds accepted with AcceptTextDrop / AcceptFileDrop /
// AcceptURLDrop reach DropObject (Control). A drop of this list's own drag
// never does: it reorders (above) or is refused, so a list never reads back
// what it just dragged out.
class Listbox : public Control {
public:
    enum SelectionKind { SelectionSingle = 0, SelectionMultiple = 1 };
    enum CellKind { TypeDefault = 0, TypeNormal = 1, TypeCheckbox = 2, TypeEditable = 3 };
    enum Alignment {
        AlignDefault = 0,
        AlignLeft = 1,
        AlignCenter = 2,
        AlignRight = 3,
        AlignDecimal = 4 // shown right-aligned
    };
    enum SortDirection { SortDescending = -1, SortNone = 0, SortAscending = 1 };
    static constexpr int kMaxColumns = 256;

    Listbox(Container& parent, int left, int top, int width, int height, int columnCount = 1);
    ~Listbox() override;

    // Rows and cells.
    void AddRow(const std::string& text);
    void AddRow(std::initializer_list<std::string> cells);
    void AddRow(const std::vector<std::string>& cells);
    // Inserts before `row`; a row past the end appends.
    void InsertRow(int row, const std::string& text);
    void InsertRow(int row, const std::vector<std::string>& cells);
    void RemoveRow(int row);
    void DeleteAllRows();
    int ListCount() const;
    // The row that the last AddRow / InsertRow made, -1 before any.
    int LastIndex() const { return lastIndex_; }
    // Column -1 stands for the whole row, its cells joined by tabs (setting
    // it splits at tabs).
    std::string Cell(int row, int column) const;
    void SetCell(int row, int column, const std::string& text);
    std::string List(int row) const { return Cell(row, 0); }
    void SetList(int row, const std::string& text) { SetCell(row, 0, text); }
    std::string RowTag(int row) const;
    void SetRowTag(int row, const std::string& tag);
    std::string CellTag(int row, int column) const;
    void SetCellTag(int row, int column, const std::string& tag);
    // A cell's own type; TypeDefault takes its column's.
    int CellType(int row, int column) const;
    void SetCellType(int row, int column, int type);
    int ColumnType(int column) const;
    void SetColumnType(int column, int type);
    bool CellCheck(int row, int column) const;
    void SetCellCheck(int row, int column, bool checked);
    bool CellBold(int row, int column) const;
    void SetCellBold(int row, int column, bool bold);
    bool CellItalic(int row, int column) const;
    void SetCellItalic(int row, int column, bool italic);
    // A cell's own alignment; AlignDefault takes its column's.
    int CellAlignment(int row, int column) const;
    void SetCellAlignment(int row, int column, int alignment);
    int ColumnAlignment(int column) const;
    void SetColumnAlignment(int column, int alignment);
    // How the column's cells are shown: `shown` of each cell's text, while
    // Cell, drags and edits keep the text itself; empty shows the text.
    void SetColumnShown(int column, std::function<std::string(const std::string&)> shown);
    // Moves the column's text right (positive) or left (negative) by pixels.
    int ColumnAlignmentOffset(int column) const;
    void SetColumnAlignmentOffset(int column, int offset);
    // The layout's initial text: lines (CR, LF or CRLF) of tab-separated
    // cells; with HasHeading the first line gives the headings.
    void SetInitialValue(const std::string& text);

    // Selection.
    int ListIndex() const;
    void SetListIndex(int row);
    bool Selected(int row) const;
    void SetSelected(int row, bool selected);
    int SelCount() const;
    int SelectionType() const { return selectionType_; }
    void SetSelectionType(int type);
    // Column 0 of the first selected row; "" when none is.
    std::string Text() const;
    bool ChangeFromCode() const { return fromCode_; }
    // The first row shown; setting it scrolls that row to the top (as far
    // as the scroll range allows).
    int ScrollPosition() const;
    void SetScrollPosition(int row);

    // Columns and headings.
    int ColumnCount() const;
    void SetColumnCount(int count);
    const std::string& ColumnWidths() const { return columnWidths_; }
    void SetColumnWidths(const std::string& widths);
    // The widths the columns have now (0 for a hidden column).
    std::vector<int> ColumnWidthsActual() const;
    // The width the columns share (see ColumnWidths).
    int ColumnsWidth() const;
    // The class library's reading of a ColumnWidths text for `columnCount`
    // columns sharing `width` pixels. Percentages round to the nearest pixel;
    // the pixels the star columns cannot share evenly go to the first ones.
    static std::vector<int> WidthsFor(const std::string& widths, int columnCount, int width);
    bool HasHeading() const;
    void SetHasHeading(bool on);
    // Column -1 stands for all headings, joined by tabs.
    std::string Heading(int column) const;
    void SetHeading(int column, const std::string& text);
    int HeadingIndex() const { return sortedColumn_; }
    void SetHeadingIndex(int column);
    int SortedColumn() const { return sortedColumn_; }
    void SetSortedColumn(int column);
    int ColumnSortDirection(int column) const;
    void SetColumnSortDirection(int column, int direction);
    void Sort();
    // 0 takes the height the font needs.
    int DefaultRowHeight() const { return rowHeight_; }
    void SetDefaultRowHeight(int height);

    void EditCell(int row, int column);

    // Inside a CellBackgroundPaint handler: the row's stripe, on odd rows.
    void FillStripe(Graphics& g, int row);

    bool EnableDrag() const { return enableDrag_; }
    void SetEnableDrag(bool on);
    bool EnableDragReorder() const { return enableReorder_; }
    void SetEnableDragReorder(bool on);

    Event<void()> Change;
    Event<void()> DoubleClick;
    Event<bool(int row, int column, int x, int y)> CellClick;
    Event<void(int row, int column)> CellAction;
    Event<bool(int column)> SortColumn;
    Event<bool(Graphics& g, int row, int column)> CellBackgroundPaint;
    Event<bool(Graphics& g, int row, int column, int x, int y)> CellTextPaint;
    Event<bool(MenuItem& base, int x, int y)> ConstructContextualMenu;
    Event<bool(MenuItem& hit)> ContextualMenuAction;
    Event<bool(DragItem& item, int row)> DragRow;
    Event<bool(int newPosition)> DragReorderRows;
    Event<void(int row, int count)> RowsInserted;
    Event<void(int row, int count)> RowsRemoved;
    Event<void()> RowsReordered;

private:
    class Model;
    class View;
    class Delegate;
    class DragFilter;

    View* view() const;
    void layoutColumns() const;
    void applySortIndicator();
    void headingClicked(int column);
    void selectionChanged();
    void insertRows(int row, const std::vector<std::vector<std::string>>& rows);
    void startRowDrag(int pressedRow);
    bool isOwnRowDrag(const QMimeData* mime) const;
    QByteArray rowDragKey() const;
    bool dropRows(const QMimeData* mime, int target);
    std::vector<int> selectedRows() const;
    // The selected rows as sorted, separate spans [first, last].
    std::vector<std::pair<int, int>> selectedSpans() const;
    static std::vector<std::pair<int, int>> coalesced(std::vector<std::pair<int, int>> spans);
    void updateDragMode();

    std::unique_ptr<Model> model_;
    std::unique_ptr<DragFilter> dragFilter_;
    std::string columnWidths_;
    int selectionType_ = SelectionSingle;
    int sortedColumn_ = -1;
    int rowHeight_ = 0;
    // What the cell being painted lies on, for its text's colour.
    QColor cellGround_;
    int lastIndex_ = -1;
    int quiet_ = 0;
    bool fromCode_ = false;
    bool enableDrag_ = false;
    bool enableReorder_ = false;
    bool dragging_ = false;
    unsigned serial_ = 0;
};

} // namespace rt
