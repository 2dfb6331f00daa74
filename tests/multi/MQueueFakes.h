#pragma once
#include "multi/MQueue.h"
#include "multi/MQueueOwner.h"
#include "multi/MQueueRows.h"
#include "multi/MultiWindowState.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace bm::test {

// The queue list as a vector of rows of four cells and a selection flag.
class VectorRows : public MQueueRows {
public:
    struct Row {
        std::vector<std::string> cells;
        bool selected = false;
    };
    std::vector<Row> rows;
    int alignCalls = 0;
    // Told of the rows put in and taken out, as the window's list tells it.
    MQueue* queue = nullptr;
    // How many times a row's INDEX (column 3) was read: the length of the
    // queue's walks.
    mutable int indexReads = 0;

    int ListCount() const override { return static_cast<int>(rows.size()); }
    std::string Cell(int row, int column) const override {
        if (column == 3)
            ++indexReads;
        return valid(row) && column < 4 ? rows[row].cells[column] : std::string();
    }
    void SetCell(int row, int column, const std::string& text) override {
        if (valid(row) && column < 4)
            rows[row].cells[column] = text;
    }
    void AddRow(const std::vector<std::string>& cells) override {
        Row r{cells, false};
        r.cells.resize(4);
        rows.push_back(r);
        if (queue)
            queue->RowsInserted(ListCount() - 1, 1);
    }
    // A row put in at `row` (the window's list can; the queue itself only
    // appends), told as the list tells it.
    void InsertRow(int row, const Row& r) {
        row = std::clamp(row, 0, ListCount());
        rows.insert(rows.begin() + row, r);
        if (queue)
            queue->RowsInserted(row, 1);
    }
    void RemoveRow(int row) override {
        if (!valid(row))
            return;
        rows.erase(rows.begin() + row);
        if (queue)
            queue->RowsRemoved(row, 1);
    }
    void DeleteAllRows() override {
        const int count = ListCount();
        rows.clear();
        if (queue && count > 0)
            queue->RowsRemoved(0, count);
    }
    bool Selected(int row) const override { return valid(row) && rows[row].selected; }
    void SetSelected(int row, bool selected) override {
        if (valid(row))
            rows[row].selected = selected;
    }
    int SelCount() const override {
        int n = 0;
        for (const Row& r : rows)
            n += r.selected ? 1 : 0;
        return n;
    }
    void AlignColumns() override { ++alignCalls; }

    std::vector<std::string> URLs() const {
        std::vector<std::string> out;
        for (const Row& r : rows)
            out.push_back(r.cells[0]);
        return out;
    }

private:
    bool valid(int row) const { return row >= 0 && row < ListCount(); }
};

// The window as the queue sees it, recording what the queue asked of it.
class RecordingOwner : public MQueueOwner {
public:
    explicit RecordingOwner(MultiWindowState& state) : state_(state) {}

    std::string counter = "0/0";
    int autoStartArms = 0;
    std::vector<std::string> stoppedItems;
    int runStops = 0;
    int itemInfoCalls = 0;
    std::vector<std::string> messages;
    std::vector<std::string> translated;
    // Answers a translation; the default hands the URL back unchanged.
    std::function<std::string(const std::string&, std::string&)> translate;

    void SetCounterText(const std::string& text) override { counter = text; }
    void ArmAutoStart() override { ++autoStartArms; }
    void StopItem(const std::string& index) override { stoppedItems.push_back(index); }
    void StopRun() override {
        ++runStops;
        state_.p_DownloadStartCheck = false;
    }
    std::string URLTranslate(const std::string& url, std::string& fileName,
                             const std::string&) override {
        translated.push_back(url);
        return translate ? translate(url, fileName) : url;
    }
    void SelectItemInfo() override { ++itemInfoCalls; }
    void Message(const std::string& text) override { messages.push_back(text); }

private:
    MultiWindowState& state_;
};

} // namespace bm::test
