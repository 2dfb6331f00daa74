/*
 * Shows a table of text rows in a QTreeView and turns what the user does there into calls on the
 * Listbox. The Model keeps rows, cells and column settings and reports changes to the view and the
 * owner; the Delegate paints through the owner's hooks; the View and the DragFilter route mouse,
 * key and drag events. The program's setters write to the model directly, while edits and check
 * box clicks come in through setData. quiet_ mutes Change during changes of structure, and
 * fromCode_ marks selection changes made by the program.
 */
#include "runtime/ui/Listbox.h"

#include "runtime/ui/Contrast.h"

#include "runtime/Text.h"

#include "runtime/ui/ContextualMenu.h"
#include "runtime/ui/DragItem.h"
#include "runtime/ui/FocusFrame.h"
#include "runtime/ui/Graphics.h"
#include "runtime/ui/MenuItem.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QCoreApplication>
#include <QtCore/QItemSelectionModel>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rt {

namespace {

// The rows of a drag that started in a list, for a drop back onto it:
// "<list key>\n<row>,<row>,...".
const QString kRowsMime = QStringLiteral("application/x-brackenmoore-listbox-rows");

// Type and alignment begin at their Default value, which leaves the choice to the column. The tag
// is stored for the program and is not drawn.
struct CellData {
    std::string text;
    std::string tag;
    signed char type = Listbox::TypeDefault;
    signed char alignment = Listbox::AlignDefault;
    bool checked = false;
    bool bold = false;
    bool italic = false;
};

// The vector grows only as cells are written, so a row may have fewer cells than the list has
// columns. A missing cell reads as an empty one with default settings.
struct RowData {
    std::vector<CellData> cells;
    std::string tag;
};

// When `shown` is set, it turns the stored text into the displayed one. Editing, sorting and Cell
// keep working on the stored text.
struct ColumnData {
    std::string heading;
    int type = Listbox::TypeDefault;
    int alignment = Listbox::AlignDefault;
    int offset = 0;
    int sortDirection = Listbox::SortAscending;
    std::function<std::string(const std::string&)> shown;
};

// Decimal alignment is drawn as plain right alignment, without lining up the decimal points. A
// value not listed here falls to the left.
Qt::Alignment qtAlignment(int alignment) {
    switch (alignment) {
    case Listbox::AlignCenter:
        return Qt::AlignHCenter;
    case Listbox::AlignRight:
    case Listbox::AlignDecimal:
        return Qt::AlignRight;
    default:
        return Qt::AlignLeft;
    }
}

// Keeps empty parts, so there is one part more than there are separators: "a,,b" gives "a", "" and
// "b", and an empty text gives a single empty part.
std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        parts.push_back(
            text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    // Needed before the substr below, which throws when it is asked to start at npos.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A number in full ("35", "2.5"); nothing else.
bool parseNumber(const std::string& s, double& value) {
    if (s.empty())
        return false;
    std::size_t used = 0;
    // stod throws both for text that does not begin with a number and for one out of range. Either
    // way the text counts as no number.
    try {
        value = std::stod(s, &used);
    } catch (...) {
        return false;
    }
    // `used` is where the reading stopped: for "35px" it is 2 of 4 characters, so the text fails.
    // stod also reads "inf" and "nan", which isfinite turns away. `value` may have been written
    // even when the result is false, so callers must look at the result first.
    return used == s.size() && std::isfinite(value);
}

// Sets a flag for the length of a scope, restoring the value it had.
class FlagScope {
public:
    // Keeping the old value, and not simply clearing the flag at the end, lets scopes on the same
    // flag nest.
    explicit FlagScope(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = old_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

// The rows, cells and column settings. The Listbox owns it; the view shows
// it.
class Listbox::Model : public QAbstractTableModel {
public:
    // Set by the Listbox constructor and cleared by its destructor, so it is tested before each
    // call back.
    Listbox* owner = nullptr;
    std::vector<RowData> rows;
    std::vector<ColumnData> columnData;
    // How many columns the view is told of. Cells and column settings may exist beyond it, up to
    // kMaxColumns; they survive a smaller count and show again when the count grows.
    int columns = 1;
    bool draggable = false;
    bool reorderable = false;
    // The one cell that flags() calls editable whatever its type. EditCell sets the pair for a
    // moment; -1 matches no cell.
    int forcedEditRow = -1;
    int forcedEditColumn = -1;

    bool validRow(int row) const { return row >= 0 && row < static_cast<int>(rows.size()); }

    // Null for a row out of range and also for a column that the row has no cell for yet, so
    // callers must have a default ready.
    const CellData* cell(int row, int column) const {
        if (!validRow(row) || column < 0)
            return nullptr;
        const auto& cells = rows[static_cast<std::size_t>(row)].cells;
        return column < static_cast<int>(cells.size()) ? &cells[static_cast<std::size_t>(column)]
                                                       : nullptr;
    }

    // Lengthens the row as far as the asked column: writing to column 4 of a row with 2 cells
    // makes it 5 cells long. The pointer is good only until the rows or this row's cells are
    // resized.
    CellData* writableCell(int row, int column) {
        if (!validRow(row) || column < 0 || column >= kMaxColumns)
            return nullptr;
        auto& cells = rows[static_cast<std::size_t>(row)].cells;
        if (column >= static_cast<int>(cells.size()))
            cells.resize(static_cast<std::size_t>(column) + 1);
        return &cells[static_cast<std::size_t>(column)];
    }

    // A column without settings gets one shared default entry, so callers need no null check.
    const ColumnData& column(int c) const {
        static const ColumnData none;
        return c >= 0 && c < static_cast<int>(columnData.size())
                   ? columnData[static_cast<std::size_t>(c)]
                   : none;
    }

    ColumnData* writableColumn(int c) {
        if (c < 0 || c >= kMaxColumns)
            return nullptr;
        if (c >= static_cast<int>(columnData.size()))
            columnData.resize(static_cast<std::size_t>(c) + 1);
        return &columnData[static_cast<std::size_t>(c)];
    }

    // The cell's own type wins, then the column's, then Normal. A Normal cell in a check box
    // column therefore shows no check box, while a Default cell there does.
    int cellType(int row, int c) const {
        const CellData* d = cell(row, c);
        int type = d ? static_cast<int>(d->type) : static_cast<int>(TypeDefault);
        if (type == TypeDefault)
            type = column(c).type;
        return type == TypeDefault ? TypeNormal : type;
    }

    // Resolved in the same order as the type: cell, column, then left.
    int cellAlignment(int row, int c) const {
        const CellData* d = cell(row, c);
        int alignment = d ? static_cast<int>(d->alignment) : static_cast<int>(AlignDefault);
        if (alignment == AlignDefault)
            alignment = column(c).alignment;
        return alignment == AlignDefault ? AlignLeft : alignment;
    }

    // A column past the shown ones has no valid index, so a change there is stored without a
    // signal.
    void cellChanged(int row, int c) {
        if (c >= 0 && c < columns)
            emit dataChanged(index(row, c), index(row, c));
    }

    void rowChanged(int row) {
        if (columns > 0)
            emit dataChanged(index(row, 0), index(row, columns - 1));
    }

    // Every change of the rows goes through these four, which tell the
    // owner's handlers once it is made.
    void insertRowsAt(int row, std::vector<RowData>&& made) {
        // Counted before the elements are moved out. `made` must not be empty, or the range
        // announced below would end before it begins, and `row` must lie between 0 and the row
        // count; insertRows sees to both.
        const int count = static_cast<int>(made.size());
        beginInsertRows({}, row, row + count - 1);
        rows.insert(rows.begin() + row, std::make_move_iterator(made.begin()),
                    std::make_move_iterator(made.end()));
        endInsertRows();
        if (owner)
            owner->RowsInserted(row, count);
    }

    void removeRowAt(int row) {
        beginRemoveRows({}, row, row);
        rows.erase(rows.begin() + row);
        endRemoveRows();
        if (owner)
            owner->RowsRemoved(row, 1);
    }

    void clearRows() {
        const int count = static_cast<int>(rows.size());
        beginResetModel();
        rows.clear();
        endResetModel();
        // An empty list is reset as well, but the owner hears nothing, since no row went.
        if (owner && count > 0)
            owner->RowsRemoved(0, count);
    }

    void setColumnCount(int count) {
        if (count > columns) {
            // Going from 2 to 5 columns announces columns 2 to 4 as new; going back from 5 to 2
            // announces the same range as removed. The cells themselves are left in their rows.
            beginInsertColumns({}, columns, count - 1);
            columns = count;
            endInsertColumns();
        } else if (count < columns) {
            beginRemoveColumns({}, count, columns - 1);
            columns = count;
            endRemoveColumns();
        }
    }

    // order[newRow] = oldRow. Persistent indexes (the selection, the current
    // row, an open editor) move with their rows.
    void permute(const std::vector<int>& order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        // Turns the order round to find where each old row went. For order {2, 0, 1}, old row 2 is
        // now at 0, old row 0 at 1 and old row 1 at 2, so newRow is {1, 2, 0}.
        std::vector<int> newRow(order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            newRow[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        // Must be read after layoutAboutToBeChanged, because Qt's selection model answers that
        // signal by making persistent indexes of the selection.
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& i : from)
            to << index(newRow[static_cast<std::size_t>(i.row())], i.column());
        std::vector<RowData> moved;
        moved.reserve(rows.size());
        // Each row is moved out of its old place, so `order` must name every row exactly once. A
        // repeated number would pick up a row already emptied, and a missing one would lose its
        // row.
        for (int old : order)
            moved.push_back(std::move(rows[static_cast<std::size_t>(old)]));
        rows.swap(moved);
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
        if (owner)
            owner->RowsReordered();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The tree is flat: a valid parent is a row, and rows have no children.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : columns;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const int r = index.row(), c = index.column();
        const CellData* d = cell(r, c);
        switch (role) {
        case Qt::DisplayRole:
            if (d && column(c).shown)
                return QString::fromStdString(column(c).shown(d->text));
            return d ? QString::fromStdString(d->text) : QString();
        case Qt::EditRole:
            return d ? QString::fromStdString(d->text) : QString();
        case Qt::CheckStateRole:
            // No value means no check box at all, whereas Unchecked would draw an empty one.
            if (cellType(r, c) != TypeCheckbox)
                return {};
            return static_cast<int>(d && d->checked ? Qt::Checked : Qt::Unchecked);
        case Qt::FontRole:
            if (d && (d->bold || d->italic)) {
                // Only the style is set; the rest resolves from the list's font.
                QFont f;
                if (d->bold)
                    f.setBold(true);
                if (d->italic)
                    f.setItalic(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            return static_cast<int>(qtAlignment(cellAlignment(r, c)) | Qt::AlignVCenter);
        default:
            return {};
        }
    }

    // The view's editors and check boxes write through here, which leads to CellAction at the end.
    // The Listbox setters change the cells without passing this way.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (!index.isValid())
            return false;
        const int r = index.row(), c = index.column();
        if (role == Qt::EditRole) {
            CellData* d = writableCell(r, c);
            const std::string text = value.toString().toStdString();
            // Closing an editor with the text unchanged is accepted but goes no further, so it
            // raises no CellAction.
            if (!d || d->text == text)
                return d != nullptr;
            d->text = text;
            cellChanged(r, c);
        } else if (role == Qt::CheckStateRole) {
            CellData* d = writableCell(r, c);
            const bool on = value.toInt() == Qt::Checked;
            if (!d || cellType(r, c) != TypeCheckbox)
                return false;
            if (d->checked == on)
                return true;
            d->checked = on;
            cellChanged(r, c);
        } else {
            return false;
        }
        if (owner)
            owner->CellAction(r, c);
        return true;
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        // The invalid index is the root. It alone takes drops, and only while reordering is on;
        // the rows lack the flag, so the view offers places between them.
        if (!index.isValid())
            return reorderable ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
        const int r = index.row(), c = index.column();
        const int type = cellType(r, c);
        if (type == TypeCheckbox)
            f |= Qt::ItemIsUserCheckable;
        if (type == TypeEditable || (r == forcedEditRow && c == forcedEditColumn))
            f |= Qt::ItemIsEditable;
        if (draggable || reorderable)
            f |= Qt::ItemIsDragEnabled;
        return f;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return QString::fromStdString(column(section).heading);
    }

    QStringList mimeTypes() const override { return {kRowsMime}; }

    QMimeData* mimeData(const QModelIndexList& indexes) const override {
        if (!owner)
            return nullptr;
        std::vector<int> list;
        for (const QModelIndex& i : indexes)
            list.push_back(i.row());
        // Indexes from several columns of a row name that row more than once. Sorting and dropping
        // repeats turns rows 4, 1, 4 into the list "1,4" after the key.
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
        QByteArray payload = owner->rowDragKey() + '\n';
        for (std::size_t i = 0; i < list.size(); ++i)
            payload += (i ? "," : "") + QByteArray::number(list[i]);
        auto* mime = new QMimeData;
        mime->setData(kRowsMime, payload);
        return mime;
    }

    bool canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                         const QModelIndex&) const override {
        return owner && reorderable && owner->isOwnRowDrag(data);
    }

    // Rows dropped on a row go before it; between rows, there; past the last
    // row (row -1 on the root), to the end.
    bool dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                      const QModelIndex& parent) override {
        if (!owner)
            return false;
        const int target = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
        return owner->dropRows(data, target);
    }

    Qt::DropActions supportedDropActions() const override {
        return Qt::CopyAction | Qt::MoveAction;
    }
    Qt::DropActions supportedDragActions() const override {
        return Qt::CopyAction | Qt::MoveAction;
    }
};

// Paints each cell through the CellBackgroundPaint / CellTextPaint hooks.
class Listbox::Delegate : public QStyledItemDelegate {
public:
    explicit Delegate(QObject* parent) : QStyledItemDelegate(parent) {}
    Listbox* owner = nullptr;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The owner is cleared when the Listbox goes; a late paint then has no hooks to call and
        // uses Qt's own drawing.
        if (!owner) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem opt(option);
        // Fetches text, font, alignment and check state through the model's data(), so the lines
        // below read them from `opt`.
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int row = index.row(), column = index.column();
        const QRect cell = opt.rect;
        const bool selected = opt.state & QStyle::State_Selected;
        // Lets a disabled list, or one in a window that is not active, take the palette colours of
        // that state for ground and text alike.
        QPalette::ColorGroup group = QPalette::Normal;
        if (!(opt.state & QStyle::State_Enabled))
            group = QPalette::Disabled;
        else if (!(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;

        bool painted = false;
        // cellGround_ follows the colour that the text will stand on: the base colour first, the
        // stripe if the background handler calls FillStripe, the highlight if the cell is filled
        // with it below. The text colour is fitted to it at the end.
        owner->cellGround_ = opt.palette.color(group, QPalette::Base);
        if (owner->CellBackgroundPaint.Handled()) {
            // Lives only inside this block, so that its shifted origin and its clip are gone
            // before the check box is drawn in the view's coordinates.
            Graphics g(*painter, cell, opt.font);
            painted = owner->CellBackgroundPaint(g, row, column);
        }
        // A background handler that returned true keeps the highlight away even on a selected row.
        if (!painted && selected) {
            painter->fillRect(cell, opt.palette.brush(group, QPalette::Highlight));
            owner->cellGround_ = opt.palette.color(group, QPalette::Highlight);
        }

        if (opt.features & QStyleOptionViewItem::HasCheckIndicator) {
            QStyleOptionViewItem check(opt);
            check.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
            check.state &= ~QStyle::State_HasFocus;
            check.state |= opt.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, widget);
        }

        QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        // The same margin that Qt's common style leaves on both sides of an item's text.
        textRect.adjust(margin, 0, -margin, 0);
        // A positive offset shifts the text area right, a negative one left; its width stays the
        // same.
        textRect.translate(owner->ColumnAlignmentOffset(column), 0);
        // A cell shows one line, as the class library's did.
        QString text = opt.text;
        text.replace(QLatin1Char('\r'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        const Qt::Alignment align = opt.displayAlignment & Qt::AlignHorizontal_Mask;

        const QColor textColor =
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
        Graphics g(*painter, cell, opt.font, textColor.rgb() & 0xFFFFFF);
        const QFontMetrics metrics(opt.font);
        const int width = metrics.horizontalAdvance(text);
        int x = textRect.left();
        // QRect::right() is the last column inside the rectangle, hence the + 1. With left 0,
        // width 100 and a text 30 wide, right() is 99 and x becomes 70.
        if (align & Qt::AlignRight)
            x = textRect.right() + 1 - width;
        else if (align & Qt::AlignHCenter)
            x = textRect.left() + (textRect.width() - width) / 2;
        // The baseline of a line centred in height: for a text area 20 high from 0 and a font 14
        // high with an ascent of 11, y is 3 + 11 = 14.
        const int y =
            textRect.top() + (textRect.height() - metrics.height()) / 2 + metrics.ascent();
        // The handler gets the place relative to the cell, because the Graphics has moved the
        // origin to the cell's corner. True means that nothing more is drawn here.
        if (owner->CellTextPaint(g, row, column, x - cell.left(), y - cell.top()))
            return;
        const QFont font = g.font();
        // Cut to length with the font the handler left, which may be wider than the list's. The x
        // and y above served the handler only; this text is placed by its alignment flags.
        const QString shown =
            QFontMetrics(font).elidedText(text, opt.textElideMode, textRect.width());
        QPainter& p = g.painter();
        // The handler could reach the painter itself, so font and pen are set afresh and not taken
        // as they are.
        p.setFont(font);
        p.setPen(ReadableOn(g.foreColor(), owner->cellGround_));
        // The origin is still the cell's corner while `g` lives, so the text area has to be
        // brought from view to cell coordinates.
        p.drawText(textRect.translated(-cell.topLeft()), align | Qt::AlignVCenter, shown);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A height of 0 keeps the one that the style works out from the font.
        if (owner && owner->rowHeight_ > 0)
            size.setHeight(owner->rowHeight_);
        return size;
    }
};

// Gives the owner the user's events before, after or in place of QTreeView's own handling. The
// owner pointer is cleared when the Listbox is destroyed, so each handler tests it.
class Listbox::View : public FocusFramed<QTreeView> {
public:
    Listbox* owner = nullptr;

    // The view's own drag handling (drop indicator, autoscroll, the drop
    // into the model), for the drags the list takes back.
    void handleDragEvent(QEvent* event) {
        // The view's drag handlers are protected, so the DragFilter, which is no subclass, reaches
        // them through this method.
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            break;
        case QEvent::DragMove:
            dragMoveEvent(static_cast<QDragMoveEvent*>(event));
            break;
        case QEvent::Drop:
            dropEvent(static_cast<QDropEvent*>(event));
            break;
        default:
            break;
        }
    }

    // Opens a protected call to the Listbox. The layout is done later and not at once, so several
    // requests together cost one layout.
    void relayout() { scheduleDelayedItemsLayout(); }

protected:
    // Takes the place of the base version, which would remove the dragged rows from the model
    // after a move. Here dropRows has already put them in their new places.
    void startDrag(Qt::DropActions) override {
        if (owner)
            owner->startRowDrag(pressedRow_);
    }

    void mousePressEvent(QMouseEvent* e) override {
        const QPoint pos = e->position().toPoint();
        const QModelIndex index = indexAt(pos);
        // Cleared at each press, so that a taken press whose release never arrived does not
        // swallow the events of this one.
        swallowing_ = false;
        if (owner && index.isValid() && e->button() == Qt::LeftButton) {
            const QPoint inCell = pos - visualRect(index).topLeft();
            // A press that CellClick takes is kept from the view, so the selection and the current
            // row stay as they were and no drag begins.
            if (owner->CellClick(index.row(), index.column(), inCell.x(), inCell.y())) {
                // The release must not reach the view either: it would toggle
                // a check box under the pointer.
                swallowing_ = true;
                e->accept();
                return;
            }
        }
        // startDrag is not told where the button went down, so the row is kept for it; -1 stands
        // for a press outside the rows.
        pressedRow_ = index.isValid() ? index.row() : -1;
        QTreeView::mousePressEvent(e);
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        if (swallowing_) {
            e->accept();
            return;
        }
        QTreeView::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        if (swallowing_) {
            swallowing_ = false;
            e->accept();
            return;
        }
        QTreeView::mouseReleaseEvent(e);
    }

    // The list copies through the Edit menu (its window copies the selected
    // row's URL, or nothing); the view's own copy of the current cell would
    // put another text on the clipboard when that command is off.
    void keyPressEvent(QKeyEvent* e) override {
        if (e->matches(QKeySequence::Copy)) {
            e->ignore();
            return;
        }
        QTreeView::keyPressEvent(e);
    }

    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // The base handler sends signals that can lead to the view's destruction, so its members
        // may be touched afterwards only if it is still there.
        QPointer<View> alive(this);
        QTreeView::mouseDoubleClickEvent(e);
        if (alive && owner)
            owner->DoubleClick();
    }

    void contextMenuEvent(QContextMenuEvent* e) override {
        if (!owner || !owner->ConstructContextualMenu.Handled()) {
            // An ignored context menu event goes on to the parent widget, which may have a menu of
            // its own.
            e->ignore();
            return;
        }
        Listbox* o = owner;
        // The event reaches the view by way of the viewport, whose origin lies within the frame
        // and below any headings. Going by the global position gives the place within the whole
        // list.
        const QPoint at = mapFromGlobal(e->globalPos());
        const bool shown = ContextualMenu::Show(
            this, at.x(), at.y(),
            [o](ContextualMenu& base, int x, int y) {
                return o->ConstructContextualMenu(base.Base(), x, y);
            },
            [o](MenuItem& hit) { return o->ContextualMenuAction(hit); });
        e->setAccepted(shown);
    }

    // Percentage and star columns depend on the list's width, so the widths are shared out again.
    void resizeEvent(QResizeEvent* e) override {
        QTreeView::resizeEvent(e);
        if (owner)
            owner->layoutColumns();
    }

private:
    int pressedRow_ = -1;
    // True from a press that CellClick took until its release; moves and the release are held back
    // meanwhile.
    bool swallowing_ = false;
};

// Sees drags over the list before the control's drop handling does: this
// list's own drag is reordered (when allowed) or refused, never delivered to
// DropObject.
class Listbox::DragFilter : public QObject {
public:
    explicit DragFilter(Listbox* owner) : owner_(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        // Qt derives the enter event from the move event and that from the drop event, so this one
        // cast fits all three types.
        auto* e = static_cast<QDropEvent*>(event);
        const bool ownRows = owner_->isOwnRowDrag(e->mimeData());
        // A drag from elsewhere passes on to the control's own handling. dragging_ is needed
        // beside the key, because a drag out of this list carries the rows only when reordering is
        // on.
        if (!owner_->dragging_ && !ownRows)
            return false;
        View* v = owner_->view();
        // The filter sits on the view and on its viewport, but the view's drag code expects
        // positions in the viewport.
        if (ownRows && owner_->enableReorder_ && v && watched == v->viewport()) {
            v->handleDragEvent(event);
            return true;
        }
        // Returning true ends the event here, so the filters installed earlier do not see this
        // list's own drag.
        e->ignore();
        return true;
    }

private:
    Listbox* owner_;
};

Listbox::Listbox(Container& parent, int left, int top, int width, int height, int columnCount)
    : Control(parent, new View, left, top, width, height), model_(std::make_unique<Model>()) {
    // Numbers the lists of a run from 1; rowDragKey uses the number to tell one list's rows from
    // another's.
    static unsigned lists = 0;
    serial_ = ++lists;
    model_->owner = this;
    model_->columns = std::clamp(columnCount, 1, kMaxColumns);

    View* v = view();
    v->owner = this;
    auto* delegate = new Delegate(v);
    delegate->owner = this;
    // Setting the model gives the view a new selection model, so the connection to
    // selectionChanged further down has to come later.
    v->setModel(model_.get());
    v->setItemDelegate(delegate);
    v->setRootIsDecorated(false);
    v->setIndentation(0);
    v->setItemsExpandable(false);
    v->setExpandsOnDoubleClick(false);
    // The view then measures one row and takes its height for all of them, which keeps long lists
    // quick.
    v->setUniformRowHeights(true);
    v->setAllColumnsShowFocus(true);
    v->setSelectionBehavior(QAbstractItemView::SelectRows);
    v->setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a selected row or the platform's edit key starts editing, but only in a cell that
    // flags() calls editable.
    v->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    v->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    v->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is there at all times keeps the room for columns the same however many rows there
    // are; ColumnsWidth subtracts it without asking.
    v->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    v->setTextElideMode(Qt::ElideRight);
    v->setSortingEnabled(false);
    v->setDropIndicatorShown(true);
    v->setDragDropOverwriteMode(false);
    v->setDefaultDropAction(Qt::MoveAction);

    QHeaderView* h = v->header();
    h->setStretchLastSection(false);
    // Otherwise the style's smallest section size would widen columns meant to be narrower.
    h->setMinimumSectionSize(0);
    h->setSectionResizeMode(QHeaderView::Fixed);
    h->setSectionsMovable(false);
    h->setSectionsClickable(true);
    h->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    h->setVisible(false);
    QObject::connect(h, &QHeaderView::sectionClicked, eventContext(),
                     [this](int column) { headingClicked(column); });
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, eventContext(),
                     [this] { selectionChanged(); });

    watchEvents(v->viewport());
    // Installed after the control's own filter, so it sees drags first.
    dragFilter_ = std::make_unique<DragFilter>(this);
    v->viewport()->installEventFilter(dragFilter_.get());
    v->installEventFilter(dragFilter_.get());
    layoutColumns();
}

Listbox::~Listbox() {
    // Raised and not lowered again, so nothing that happens while the view is taken apart can call
    // Change.
    ++quiet_;
    // The back pointers go before the model does, so any event caused by taking it away finds no
    // owner to call.
    if (View* v = view()) {
        v->owner = nullptr;
        if (auto* d = dynamic_cast<Delegate*>(v->itemDelegate()))
            d->owner = nullptr;
        // The model belongs to this object and is destroyed with it, so the view must not be left
        // pointing at it.
        v->setModel(nullptr);
    }
    model_->owner = nullptr;
}

// The constructor hands Control a View, which is what makes this cast hold.
Listbox::View* Listbox::view() const {
    return static_cast<View*>(widget());
}

// Rows and cells.

void Listbox::AddRow(const std::string& text) {
    // Makes a row of one cell. Tabs in the text stay in it, unlike in SetInitialValue or in
    // SetCell with column -1.
    insertRows(ListCount(), {{text}});
}

void Listbox::AddRow(std::initializer_list<std::string> cells) {
    insertRows(ListCount(), {std::vector<std::string>(cells)});
}

void Listbox::AddRow(const std::vector<std::string>& cells) {
    insertRows(ListCount(), {cells});
}

void Listbox::InsertRow(int row, const std::string& text) {
    insertRows(row, {{text}});
}

void Listbox::InsertRow(int row, const std::vector<std::string>& cells) {
    insertRows(row, {cells});
}

// AddRow, InsertRow and SetInitialValue all end here. The whole batch is one insertion in the
// model, so RowsInserted comes once with the count, and cells past kMaxColumns are dropped.
void Listbox::insertRows(int row, const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty())
        return;
    // A place out of range is moved to the nearest end: -5 inserts at the top, and 99 in a list of
    // 10 rows appends.
    row = std::clamp(row, 0, ListCount());
    const int count = static_cast<int>(rows.size());
    std::vector<RowData> made(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t n = std::min<std::size_t>(rows[i].size(), kMaxColumns);
        made[i].cells.resize(n);
        for (std::size_t c = 0; c < n; ++c)
            made[i].cells[c].text = rows[i][c];
    }
    model_->insertRowsAt(row, std::move(made));
    // The last of the new rows: three rows inserted at 4 give 6.
    lastIndex_ = row + count - 1;
}

void Listbox::RemoveRow(int row) {
    if (!model_->validRow(row))
        return;
    // Has to be asked now, since after the removal this number belongs to another row.
    const bool wasSelected = Selected(row);
    // Qt would report the lost selection in the middle of the removal. The report is muted, and
    // Change is called once below, when the rows are settled.
    ++quiet_;
    if (View* v = view()) {
        // A single-selection view selects the next row when the current one
        // goes; the class library left none selected. The current row (the
        // keyboard's place) moves on without selecting.
        QItemSelectionModel* sm = v->selectionModel();
        if (sm->currentIndex().row() == row) {
            // The row below takes over, or the one above when the last row goes. Removing the only
            // row gives -1 and so an invalid index.
            const int next = row + 1 < ListCount() ? row + 1 : row - 1;
            sm->setCurrentIndex(next >= 0 ? model_->index(next, 0) : QModelIndex(),
                                QItemSelectionModel::NoUpdate);
        }
    }
    model_->removeRowAt(row);
    --quiet_;
    if (wasSelected) {
        FlagScope code(fromCode_);
        Change();
    }
}

void Listbox::DeleteAllRows() {
    // A model reset empties the selection without any selectionChanged signal, so the need for
    // Change is noted here and it is called by hand.
    const bool hadSelection = SelCount() > 0;
    ++quiet_;
    model_->clearRows();
    --quiet_;
    lastIndex_ = -1;
    if (hadSelection) {
        FlagScope code(fromCode_);
        Change();
    }
}

int Listbox::ListCount() const {
    return static_cast<int>(model_->rows.size());
}

std::string Listbox::Cell(int row, int column) const {
    // Column -1 stands for the whole row, its cells joined with tabs. Missing cells give empty
    // fields, so a list of 4 columns yields 3 tabs for any row, apart from tabs inside the cells.
    if (column == -1) {
        if (!model_->validRow(row))
            return {};
        std::string joined;
        for (int c = 0; c < ColumnCount(); ++c) {
            if (c)
                joined += '\t';
            joined += Cell(row, c);
        }
        return joined;
    }
    const CellData* d = model_->cell(row, column);
    return d ? d->text : std::string();
}

void Listbox::SetCell(int row, int column, const std::string& text) {
    if (column == -1) {
        if (!model_->validRow(row))
            return;
        // Cells past the last given part keep what they had: a text of two parts on a row of four
        // cells changes the first two. The view hears of the row once and not cell by cell.
        const std::vector<std::string> cells = splitAt(text, '\t');
        for (std::size_t c = 0; c < cells.size() && c < kMaxColumns; ++c)
            if (CellData* d = model_->writableCell(row, static_cast<int>(c)))
                d->text = cells[c];
        model_->rowChanged(row);
        return;
    }
    CellData* d = model_->writableCell(row, column);
    // Writing the same text again sends no signal and so costs no repaint.
    if (!d || d->text == text)
        return;
    d->text = text;
    model_->cellChanged(row, column);
}

std::string Listbox::RowTag(int row) const {
    return model_->validRow(row) ? model_->rows[static_cast<std::size_t>(row)].tag : std::string();
}

void Listbox::SetRowTag(int row, const std::string& tag) {
    if (model_->validRow(row))
        model_->rows[static_cast<std::size_t>(row)].tag = tag;
}

std::string Listbox::CellTag(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d ? d->tag : std::string();
}

// Makes the cell if the row is too short for it. No change is signalled, because tags are not
// shown.
void Listbox::SetCellTag(int row, int column, const std::string& tag) {
    if (CellData* d = model_->writableCell(row, column))
        d->tag = tag;
}

// The cell's own setting, which may be TypeDefault; the type that is in force comes from the
// model's cellType.
int Listbox::CellType(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d ? static_cast<int>(d->type) : static_cast<int>(TypeDefault);
}

void Listbox::SetCellType(int row, int column, int type) {
    // A type out of range is ignored and not clamped. The test relies on TypeDefault and
    // TypeEditable being the lowest and the highest value.
    if (type < TypeDefault || type > TypeEditable)
        return;
    if (CellData* d = model_->writableCell(row, column)) {
        d->type = static_cast<signed char>(type);
        model_->cellChanged(row, column);
    }
}

int Listbox::ColumnType(int column) const {
    return model_->column(column).type;
}

void Listbox::SetColumnType(int column, int type) {
    if (type < TypeDefault || type > TypeEditable)
        return;
    if (ColumnData* d = model_->writableColumn(column)) {
        d->type = type;
        // Qt needs an existing row and a shown column for the indexes. A setting for a column past
        // the count is stored all the same and takes effect once the column is shown.
        if (ListCount() > 0 && column < ColumnCount())
            emit model_->dataChanged(model_->index(0, column),
                                     model_->index(ListCount() - 1, column));
    }
}

bool Listbox::CellCheck(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d && d->checked;
}

// The flag can be set on a cell of any type, but only a check box cell shows it. CellAction is not
// raised, as this does not go through setData.
void Listbox::SetCellCheck(int row, int column, bool checked) {
    CellData* d = model_->writableCell(row, column);
    if (!d || d->checked == checked)
        return;
    d->checked = checked;
    model_->cellChanged(row, column);
}

bool Listbox::CellBold(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d && d->bold;
}

void Listbox::SetCellBold(int row, int column, bool bold) {
    if (CellData* d = model_->writableCell(row, column)) {
        d->bold = bold;
        model_->cellChanged(row, column);
    }
}

bool Listbox::CellItalic(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d && d->italic;
}

void Listbox::SetCellItalic(int row, int column, bool italic) {
    if (CellData* d = model_->writableCell(row, column)) {
        d->italic = italic;
        model_->cellChanged(row, column);
    }
}

int Listbox::CellAlignment(int row, int column) const {
    const CellData* d = model_->cell(row, column);
    return d ? static_cast<int>(d->alignment) : static_cast<int>(AlignDefault);
}

void Listbox::SetCellAlignment(int row, int column, int alignment) {
    if (alignment < AlignDefault || alignment > AlignDecimal)
        return;
    if (CellData* d = model_->writableCell(row, column)) {
        d->alignment = static_cast<signed char>(alignment);
        model_->cellChanged(row, column);
    }
}

int Listbox::ColumnAlignment(int column) const {
    return model_->column(column).alignment;
}

// The function runs each time the view asks for a cell's display text, so it is called often
// during painting. An empty function brings the stored text back.
void Listbox::SetColumnShown(int column, std::function<std::string(const std::string&)> shown) {
    if (ColumnData* d = model_->writableColumn(column)) {
        d->shown = std::move(shown);
        Refresh();
    }
}

void Listbox::SetColumnAlignment(int column, int alignment) {
    if (alignment < AlignDefault || alignment > AlignDecimal)
        return;
    if (ColumnData* d = model_->writableColumn(column)) {
        d->alignment = alignment;
        Refresh();
    }
}

int Listbox::ColumnAlignmentOffset(int column) const {
    return model_->column(column).offset;
}

void Listbox::SetColumnAlignmentOffset(int column, int offset) {
    if (ColumnData* d = model_->writableColumn(column)) {
        d->offset = offset;
        Refresh();
    }
}

void Listbox::SetInitialValue(const std::string& text) {
    // Brings the line endings to a single form: the carriage return of a CR LF pair is skipped,
    // and a lone one becomes a line feed.
    std::string normal;
    normal.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        normal += text[i] == '\r' ? '\n' : text[i];
    }
    std::vector<std::string> lines = splitAt(normal, '\n');
    // A line break at the end makes no row of its own, and an empty text makes none at all. Just
    // one empty part is dropped, so two breaks at the end still leave one blank row.
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::size_t first = 0;
    // The first line becomes the headings only if they are shown by now, so HasHeading has to be
    // set before the initial value.
    if (HasHeading() && !lines.empty()) {
        SetHeading(-1, lines[0]);
        first = 1;
    }
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = first; i < lines.size(); ++i)
        rows.push_back(splitAt(lines[i], '\t'));
    insertRows(ListCount(), rows);
}

// Selection.

int Listbox::ListIndex() const {
    const View* v = view();
    if (!v || !v->selectionModel())
        return -1;
    // Qt does not keep its ranges sorted by row, so the lowest top among them is searched for.
    // Without a selection the result stays -1.
    int first = -1;
    for (const QItemSelectionRange& range : v->selectionModel()->selection())
        if (first < 0 || range.top() < first)
            first = range.top();
    return first;
}

void Listbox::SetListIndex(int row) {
    View* v = view();
    if (!v)
        return;
    // Stays set while the selection model sends its signal, so a Change that comes from it can be
    // told from one made by the user.
    FlagScope code(fromCode_);
    QItemSelectionModel* sm = v->selectionModel();
    // Any row out of range, -1 included, clears the selection. The current row, where the keyboard
    // goes on from, is left alone.
    if (!model_->validRow(row))
        sm->clearSelection();
    else
        sm->setCurrentIndex(model_->index(row, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Column 0 speaks for the row, since rows are selected whole.
bool Listbox::Selected(int row) const {
    const View* v = view();
    return v && model_->validRow(row) && v->selectionModel()->isSelected(model_->index(row, 0));
}

void Listbox::SetSelected(int row, bool selected) {
    View* v = view();
    if (!v || !model_->validRow(row) || Selected(row) == selected)
        return;
    FlagScope code(fromCode_);
    QItemSelectionModel* sm = v->selectionModel();
    // Unless several rows may be selected, a new row replaces the old one and also becomes the
    // current row. The path below changes the selection only.
    if (selected && selectionType_ != SelectionMultiple) {
        sm->setCurrentIndex(model_->index(row, 0),
                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
    }
    // Selected one at a time (the class library's select-all loop), the rows
    // would become one selection range each, and Qt compares every range
    // with every other on each change; the selection is handed over as the
    // fewest ranges instead.
    std::vector<std::pair<int, int>> spans = selectedSpans();
    if (selected) {
        spans.emplace_back(row, row);
    } else {
        // Cuts the row out of the span that holds it: taking 5 out of 3 to 8 leaves 3 to 4 and 6
        // to 8, while taking 3 leaves just 4 to 8.
        std::vector<std::pair<int, int>> kept;
        for (const auto& [first, last] : spans) {
            if (row < first || row > last) {
                kept.emplace_back(first, last);
                continue;
            }
            if (first < row)
                kept.emplace_back(first, row - 1);
            if (row < last)
                kept.emplace_back(row + 1, last);
        }
        spans.swap(kept);
    }
    QItemSelection selection;
    for (const auto& [first, last] : coalesced(std::move(spans)))
        selection.select(model_->index(first, 0), model_->index(last, ColumnCount() - 1));
    // Replaces the whole selection in one call, so adding or removing one row is one change for
    // the handlers.
    sm->select(selection, QItemSelectionModel::ClearAndSelect);
}

// Joins spans that overlap or touch: 1 to 3, 4 to 6 and 9 to 9 become 1 to 6 and 9 to 9, since 4
// <= 3 + 1. As they are sorted first, each span needs comparing only with the last one merged.
std::vector<std::pair<int, int>> Listbox::coalesced(std::vector<std::pair<int, int>> spans) {
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

// Gives the selection in row order with no row twice, which selectedRows and SelCount need to list
// and count rows correctly.
std::vector<std::pair<int, int>> Listbox::selectedSpans() const {
    std::vector<std::pair<int, int>> spans;
    const View* v = view();
    if (!v)
        return spans;
    for (const QItemSelectionRange& range : v->selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    return coalesced(std::move(spans));
}

std::vector<int> Listbox::selectedRows() const {
    std::vector<int> rows;
    for (const auto& [first, last] : selectedSpans())
        for (int r = first; r <= last; ++r)
            rows.push_back(r);
    return rows;
}

int Listbox::SelCount() const {
    int count = 0;
    for (const auto& [first, last] : selectedSpans())
        count += last - first + 1;
    return count;
}

void Listbox::SetSelectionType(int type) {
    View* v = view();
    if (!v || (type != SelectionSingle && type != SelectionMultiple))
        return;
    selectionType_ = type;
    v->setSelectionMode(type == SelectionMultiple ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::SingleSelection);
    // Qt keeps a wider selection when the mode gets narrower, so it is cut down here to the
    // topmost selected row.
    if (type == SelectionSingle && SelCount() > 1)
        SetListIndex(ListIndex());
}

// Without a selection the row is -1, which has no cell, so the result is an empty string.
std::string Listbox::Text() const {
    return Cell(ListIndex(), 0);
}

// quiet_ is counted up and down and not just set, so muted stretches may nest.
void Listbox::selectionChanged() {
    if (!quiet_)
        Change();
}

// The view scrolls by item, so the bar's value is the number of the topmost row and not a count of
// pixels.
int Listbox::ScrollPosition() const {
    const View* v = view();
    return v ? v->verticalScrollBar()->value() : 0;
}

void Listbox::SetScrollPosition(int row) {
    View* v = view();
    if (!v || ListCount() == 0)
        return;
    row = std::clamp(row, 0, ListCount() - 1);
    // Close to the end the view stops at its last full page, so the row may then stand lower than
    // the top.
    v->scrollTo(model_->index(row, 0), QAbstractItemView::PositionAtTop);
}

// Columns and headings.

int Listbox::ColumnCount() const {
    return model_->columns;
}

void Listbox::SetColumnCount(int count) {
    count = std::clamp(count, 1, kMaxColumns);
    if (count == ColumnCount())
        return;
    model_->setColumnCount(count);
    // The arrow must not stay on a column that is gone. The rows keep the order they were sorted
    // in.
    if (sortedColumn_ >= count)
        sortedColumn_ = -1;
    applySortIndicator();
    layoutColumns();
}

void Listbox::SetColumnWidths(const std::string& widths) {
    columnWidths_ = widths;
    layoutColumns();
}

// Pixel and percentage columns take their width first, then the star columns share the rest by
// weight. "50,25%,*,2*" in a width of 200 gives 50 and 50, which leaves 100: the stars get 33 and
// 66, and the pixel lost in rounding goes to the first of them, making 50, 50, 34 and 66.
std::vector<int> Listbox::WidthsFor(const std::string& widths, int columnCount, int width) {
    struct Entry {
        enum { Pixels, Percent, Star } kind = Star;
        double value = 1;
    };
    columnCount = std::max(0, columnCount);
    width = std::max(0, width);
    const std::vector<std::string> given =
        widths.empty() ? std::vector<std::string>() : splitAt(widths, ',');
    std::vector<Entry> entries(static_cast<std::size_t>(columnCount));
    // Entries past the column count are ignored, and columns without an entry stay a star of
    // weight 1.
    for (std::size_t c = 0; c < entries.size() && c < given.size(); ++c) {
        const std::string s = trimmed(given[c]);
        Entry& e = entries[c];
        double v = 0;
        if (s.empty()) {
            continue;
        } else if (s.back() == '*') {
            // A bare star has weight 1, as has one whose weight cannot be read. A negative weight
            // becomes 0, which leaves the column without width.
            const std::string weight = trimmed(s.substr(0, s.size() - 1));
            if (weight.empty())
                e.value = 1;
            else
                e.value = parseNumber(weight, v) ? std::max(0.0, v) : 1;
        } else if (s.back() == '%') {
            // A percentage that cannot be read leaves the column a star of weight 1, and so does a
            // plain number below.
            if (parseNumber(trimmed(s.substr(0, s.size() - 1)), v)) {
                e.kind = Entry::Percent;
                e.value = std::max(0.0, v);
            }
        } else if (parseNumber(s, v)) {
            e.kind = Entry::Pixels;
            e.value = std::max(0.0, v);
        }
    }

    std::vector<int> result(entries.size(), 0);
    long long used = 0;
    double weights = 0;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        const Entry& e = entries[c];
        // The cap keeps the conversion to int within range; a value such as 1e12 would not fit.
        if (e.kind == Entry::Pixels)
            result[c] = static_cast<int>(std::min(e.value, 1e6));
        else if (e.kind == Entry::Percent)
            result[c] = static_cast<int>(std::lround(std::min(e.value, 1e4) * width / 100.0));
        else
            weights += e.value;
        if (e.kind != Entry::Star)
            used += result[c];
    }
    // Fixed columns may ask for more than there is. The stars then share 0, and the fixed widths
    // are kept as asked.
    const long long rest = std::max(0LL, width - used);
    if (weights <= 0)
        return result;
    long long shared = 0;
    for (std::size_t c = 0; c < entries.size(); ++c) {
        if (entries[c].kind != Entry::Star)
            continue;
        result[c] = static_cast<int>(std::floor(rest * entries[c].value / weights));
        shared += result[c];
    }
    // Rounding down loses less than one pixel for each star column, so a single pass giving out
    // one pixel each uses up the remainder.
    long long left = rest - shared;
    for (std::size_t c = 0; c < entries.size() && left > 0; ++c) {
        if (entries[c].kind == Entry::Star && entries[c].value > 0) {
            ++result[c];
            --left;
        }
    }
    return result;
}

int Listbox::ColumnsWidth() const {
    const View* v = view();
    if (!v)
        return 0;
    // The viewport's own width lags behind while the list is hidden, so the
    // shared width is worked out from the list's.
    return v->width() - 2 * v->frameWidth() - v->verticalScrollBar()->sizeHint().width();
}

void Listbox::layoutColumns() const {
    View* v = view();
    if (!v)
        return;
    const std::vector<int> widths = WidthsFor(columnWidths_, ColumnCount(), ColumnsWidth());
    QHeaderView* h = v->header();
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const int section = static_cast<int>(c);
        // A width of 0 hides the column. A column that has one is shown before its size is
        // compared, because Qt reports the size of a hidden section as 0.
        h->setSectionHidden(section, widths[c] == 0);
        if (widths[c] > 0 && h->sectionSize(section) != widths[c])
            h->resizeSection(section, widths[c]);
    }
}

std::vector<int> Listbox::ColumnWidthsActual() const {
    std::vector<int> widths;
    const View* v = view();
    if (!v)
        return widths;
    // Brings the sections up to date first, so the answer fits the list's present width even if no
    // resize event has come yet.
    layoutColumns();
    const QHeaderView* h = v->header();
    for (int c = 0; c < ColumnCount(); ++c)
        widths.push_back(h->isSectionHidden(c) ? 0 : h->sectionSize(c));
    return widths;
}

// isHidden tells how the header itself was set; isVisible would also be false while the window is
// not on the screen.
bool Listbox::HasHeading() const {
    const View* v = view();
    return v && !v->header()->isHidden();
}

void Listbox::SetHasHeading(bool on) {
    if (View* v = view())
        v->header()->setVisible(on);
}

std::string Listbox::Heading(int column) const {
    if (column == -1) {
        std::string joined;
        for (int c = 0; c < ColumnCount(); ++c) {
            if (c)
                joined += '\t';
            joined += model_->column(c).heading;
        }
        return joined;
    }
    return model_->column(column).heading;
}

void Listbox::SetHeading(int column, const std::string& text) {
    if (column == -1) {
        const std::vector<std::string> parts = splitAt(text, '\t');
        // The bound on c is what allows the result of writableColumn to be used here without a
        // null check.
        for (std::size_t c = 0; c < parts.size() && c < kMaxColumns; ++c)
            model_->writableColumn(static_cast<int>(c))->heading = parts[c];
        if (ColumnCount() > 0)
            emit model_->headerDataChanged(Qt::Horizontal, 0, ColumnCount() - 1);
        return;
    }
    if (ColumnData* d = model_->writableColumn(column)) {
        d->heading = text;
        if (column < ColumnCount())
            emit model_->headerDataChanged(Qt::Horizontal, column, column);
    }
}

// Sorts at once, where SetSortedColumn only moves the arrow. A column out of range takes the arrow
// away and leaves the rows in their present order.
void Listbox::SetHeadingIndex(int column) {
    if (column < 0 || column >= ColumnCount()) {
        sortedColumn_ = -1;
        applySortIndicator();
        return;
    }
    sortedColumn_ = column;
    Sort();
}

void Listbox::SetSortedColumn(int column) {
    sortedColumn_ = column >= 0 && column < ColumnCount() ? column : -1;
    applySortIndicator();
}

int Listbox::ColumnSortDirection(int column) const {
    return model_->column(column).sortDirection;
}

void Listbox::SetColumnSortDirection(int column, int direction) {
    if (direction < SortDescending || direction > SortAscending)
        return;
    if (ColumnData* d = model_->writableColumn(column)) {
        // A new direction turns the arrow if the column is the sorted one, but the rows stay put
        // until Sort is called.
        d->sortDirection = direction;
        if (column == sortedColumn_)
            applySortIndicator();
    }
}

void Listbox::Sort() {
    // Done before the early return, so the arrow is right even when there are too few rows to
    // sort.
    applySortIndicator();
    const int column = sortedColumn_;
    if (column < 0 || ListCount() < 2)
        return;
    const bool descending = ColumnSortDirection(column) == SortDescending;
    // Sorts row numbers and not the rows, so that permute can move the rows, the selection and an
    // open editor together.
    std::vector<int> order(model_->rows.size());
    std::iota(order.begin(), order.end(), 0);
    // Returns a reference to spare a copy for each comparison. A missing cell therefore needs a
    // string that outlives the call, which is why `empty` is static.
    const auto text = [this, column](int row) -> const std::string& {
        static const std::string empty;
        const CellData* d = model_->cell(row, column);
        return d ? d->text : empty;
    };
    // The sort is stable, and descending order turns the comparison round instead of reversing the
    // result, so rows that compare equal keep their order in both directions. Case makes no
    // difference to the comparison.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int cmp = rt::CompareCI(text(a), text(b));
        return descending ? cmp > 0 : cmp < 0;
    });
    // An order still counting upwards means that no row would move, so neither the view nor
    // RowsReordered is troubled.
    if (std::is_sorted(order.begin(), order.end()))
        return;
    // The same rows stay selected at their new places, which is no change of selection for the
    // handlers.
    ++quiet_;
    model_->permute(order);
    --quiet_;
}

void Listbox::applySortIndicator() {
    View* v = view();
    if (!v)
        return;
    QHeaderView* h = v->header();
    if (sortedColumn_ < 0) {
        h->setSortIndicatorShown(false);
        // Hiding the arrow alone would leave the old section stored in the header.
        h->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    h->setSortIndicatorShown(true);
    h->setSortIndicator(sortedColumn_, ColumnSortDirection(sortedColumn_) == SortDescending
                                           ? Qt::DescendingOrder
                                           : Qt::AscendingOrder);
}

void Listbox::headingClicked(int column) {
    if (SortColumn(column)) {
        // QHeaderView has already flipped its arrow on the click.
        applySortIndicator();
        return;
    }
    const int direction = ColumnSortDirection(column);
    // The column is not for sorting: the rows stay, and the arrow that the click moved goes back
    // to the sorted column.
    if (direction == SortNone) {
        applySortIndicator();
        return;
    }
    // A second click on the sorted column swaps the direction; the sign flip relies on ascending
    // and descending being each other's negative. A first click on another column uses the
    // direction that column already has.
    if (column == sortedColumn_)
        SetColumnSortDirection(column, -direction);
    sortedColumn_ = column;
    Sort();
}

void Listbox::SetDefaultRowHeight(int height) {
    rowHeight_ = std::max(0, height);
    if (View* v = view())
        v->relayout();
}

// Paints odd rows only, counted from 0, so the first stripe is on the second row. `g` keeps the
// stripe as its fore colour, and cellGround_ is set so that the Delegate fits the text colour to
// the stripe.
void Listbox::FillStripe(Graphics& g, int row) {
    if (row % 2 != 1)
        return;
    const QColor stripe = widget() ? RowStripe(widget()->palette()) : QColor(0xED, 0xF3, 0xFE);
    g.SetForeColor(stripe.rgb());
    g.FillRect(0, 0, g.Width(), g.Height());
    cellGround_ = stripe;
}

void Listbox::EditCell(int row, int column) {
    View* v = view();
    if (!v || !model_->validRow(row) || column < 0 || column >= ColumnCount())
        return;
    // The cell counts as editable just while its editor opens.
    model_->forcedEditRow = row;
    model_->forcedEditColumn = column;
    const QModelIndex index = model_->index(row, column);
    // Scrolled to first, so that the editor opens over a cell that can be seen.
    v->scrollTo(index);
    v->edit(index);
    model_->forcedEditRow = model_->forcedEditColumn = -1;
}

// Dragging.

void Listbox::SetEnableDrag(bool on) {
    enableDrag_ = on;
    updateDragMode();
}

void Listbox::SetEnableDragReorder(bool on) {
    enableReorder_ = on;
    updateDragMode();
}

void Listbox::updateDragMode() {
    model_->draggable = enableDrag_;
    model_->reorderable = enableReorder_;
    if (View* v = view()) {
        v->setDragEnabled(enableDrag_ || enableReorder_);
        // The viewport must take drops for reordering even if the control accepts no drags from
        // elsewhere. With reordering off, the view's own setting decides.
        v->viewport()->setAcceptDrops(enableReorder_ || v->acceptDrops());
    }
}

// The list number alone would not do, because another running copy of the program counts its lists
// from 1 too. List 3 of process 812 has the key "812:3".
QByteArray Listbox::rowDragKey() const {
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(serial_);
}

// The line feed is part of the test: without it the key "812:1" would also match the rows of list
// "812:12".
bool Listbox::isOwnRowDrag(const QMimeData* mime) const {
    return mime && mime->hasFormat(kRowsMime) &&
           mime->data(kRowsMime).startsWith(rowDragKey() + '\n');
}

void Listbox::startRowDrag(int pressedRow) {
    const std::vector<int> rows = selectedRows();
    if (rows.empty())
        return;
    DragItem item;
    // DragRow is asked only when dragging out is on. If it declines, the drag can still go ahead
    // within the list, provided that reordering is on.
    const bool out = enableDrag_ && DragRow(item, pressedRow >= 0 ? pressedRow : rows.front());
    if (!out && !enableReorder_)
        return;
    View* v = view();
    QMimeData* mime = out ? item.ToMimeData() : new QMimeData;
    if (enableReorder_) {
        QModelIndexList indexes;
        for (int r : rows)
            indexes << model_->index(r, 0);
        // The model returns a new object that has to be deleted here; only its bytes are copied,
        // into the data that the drag takes over below.
        std::unique_ptr<QMimeData> own(model_->mimeData(indexes));
        mime->setData(kRowsMime, own->data(kRowsMime));
    }
    auto* drag = new QDrag(v);
    drag->setMimeData(mime);
    const int shownRow = pressedRow >= 0 ? pressedRow : rows.front();
    // The row from its first to its last column, cut to what is visible. A row scrolled out of
    // sight leaves nothing, and the drag then gets no picture.
    const QRect rowRect = v->visualRect(model_->index(shownRow, 0))
                              .united(v->visualRect(model_->index(shownRow, ColumnCount() - 1)))
                              .intersected(v->viewport()->rect());
    if (!rowRect.isEmpty())
        drag->setPixmap(v->viewport()->grab(rowRect));
    // The drag runs its own loop; the list may be gone when it returns.
    QPointer<View> alive(v);
    dragging_ = true;
    // Data filled by DragRow is offered as a copy by default, a plain reordering as a move.
    drag->exec(Qt::CopyAction | Qt::MoveAction, out ? Qt::CopyAction : Qt::MoveAction);
    if (alive)
        dragging_ = false;
}

bool Listbox::dropRows(const QMimeData* mime, int target) {
    if (!enableReorder_ || !isOwnRowDrag(mime))
        return false;
    const int count = ListCount();
    const QByteArray payload = mime->data(kRowsMime);
    const QByteArray list = payload.mid(payload.indexOf('\n') + 1);
    std::vector<bool> moving(static_cast<std::size_t>(count), false);
    std::vector<int> rows;
    // Fields that are no number, out of range or repeated are passed over, so that the order built
    // below names each row exactly once, as permute requires.
    for (const QByteArray& field : list.split(',')) {
        bool ok = false;
        const int r = field.toInt(&ok);
        if (ok && r >= 0 && r < count && !moving[static_cast<std::size_t>(r)]) {
            moving[static_cast<std::size_t>(r)] = true;
            rows.push_back(r);
        }
    }
    if (rows.empty())
        return false;
    std::sort(rows.begin(), rows.end());
    target = std::clamp(target, 0, count);
    // The target counts places with the moving rows still in, the new position without them. Of 5
    // rows, dropping 0 and 1 at 4 gives 4 - 2 = 2; the rows left are 2, 3, 4, and the order
    // becomes 2, 3, 0, 1, 4.
    const int newPosition =
        target - static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                                [target](int r) { return r < target; }));
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        if (!moving[static_cast<std::size_t>(r)])
            order.push_back(r);
    order.insert(order.begin() + newPosition, rows.begin(), rows.end());
    // The rows were dropped where they stand already: the drop counts as handled, without asking
    // DragReorderRows.
    if (std::is_sorted(order.begin(), order.end()))
        return true;
    // A true result keeps the list from moving the rows itself; the drop counts as handled either
    // way.
    if (DragReorderRows(newPosition))
        return true;
    ++quiet_;
    model_->permute(order);
    --quiet_;
    return true;
}

} // namespace rt
