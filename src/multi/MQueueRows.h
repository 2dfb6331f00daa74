#pragma once
#include <string>
#include <vector>

// The rows of a multi-download window's queue list as the queue logic sees
// them: rows count from 0 at the top; column 0 the URL, 1 the size text, 2
// the status text, 3 the INDEX (hidden). The window implements it over its
// list box; a test over a vector. Reading a row that does not exist gives ""
// (or false); writing to one does nothing. The rows' owner tells the queue
// of every row put in, taken out or moved, whoever did it (MQueue::
// RowsInserted, RowsRemoved, RowsReordered); an INDEX cell is never written
// again once its row is made.
class MQueueRows {
public:
    virtual ~MQueueRows() = default;

    virtual int ListCount() const = 0;
    virtual std::string Cell(int row, int column) const = 0;
    virtual void SetCell(int row, int column, const std::string& text) = 0;
    // Appends a row of four cells at the bottom.
    virtual void AddRow(const std::vector<std::string>& cells) = 0;
    virtual void RemoveRow(int row) = 0;
    virtual void DeleteAllRows() = 0;
    virtual bool Selected(int row) const = 0;
    virtual void SetSelected(int row, bool selected) = 0;
    virtual int SelCount() const = 0;
    // Called before the first row of an empty list is added: the size column
    // right-aligned 5 pixels in from the edge, the status column centred.
    virtual void AlignColumns() {}
};
