#pragma once
#include "multi/MQueueOwner.h"
#include "multi/MQueueRows.h"

class DownloadWindowM;
class SelListBox;

// The multi-download window as its queue logic (MQueue) sees it: the rows of
// the queue list ListBox1 and the few window services the queue uses.
class MQueueGlue : public MQueueRows, public MQueueOwner {
public:
    explicit MQueueGlue(DownloadWindowM& window) : w_(window) {}

    // MQueueRows over ListBox1.
    int ListCount() const override;
    std::string Cell(int row, int column) const override;
    void SetCell(int row, int column, const std::string& text) override;
    void AddRow(const std::vector<std::string>& cells) override;
    void RemoveRow(int row) override;
    void DeleteAllRows() override;
    bool Selected(int row) const override;
    void SetSelected(int row, bool selected) override;
    int SelCount() const override;
    void AlignColumns() override;

    // MQueueOwner.
    void SetCounterText(const std::string& text) override;
    void ArmAutoStart() override;
    void StopItem(const std::string& index) override;
    void ItemLeft(const std::string& index) override;
    void StopRun() override;
    std::string URLTranslate(const std::string& url, std::string& fileName,
                             const std::string& referer) override;
    void SelectItemInfo() override;
    void Message(const std::string& text) override;

private:
    SelListBox& list() const;

    DownloadWindowM& w_;
    mutable SelListBox* list_ = nullptr;
};
