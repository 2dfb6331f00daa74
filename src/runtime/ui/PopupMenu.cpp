/*
 * Keeps the rows, their tags and the choice in a QComboBox, and turns its currentIndexChanged
 * signal into Change. Methods that add or remove rows raise quiet_ around their work, so index
 * shifts inside the combo box stay silent. SetListIndex lets the signal through but sets fromCode_
 * meanwhile, so a handler can tell code from the user.
 */
#include "runtime/ui/PopupMenu.h"

#include <QtWidgets/QComboBox>

namespace rt {

PopupMenu::PopupMenu(Container& parent, int left, int top, int width, int height)
    : Control(parent, new QComboBox, left, top, width, height) {
    combo()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    QObject::connect(combo(), &QComboBox::currentIndexChanged, eventContext(), [this](int) {
        if (!quiet_)
            Change();
    });
}

QComboBox* PopupMenu::combo() const {
    return static_cast<QComboBox*>(widget());
}

void PopupMenu::AddRow(const std::string& text) {
    AddRows({text});
}

void PopupMenu::AddRows(const std::vector<std::string>& rows) {
    const int before = combo()->currentIndex();
    ++quiet_;
    for (const std::string& r : rows)
        combo()->addItem(QString::fromStdString(r));
    // QComboBox chooses the first row added to an empty list; the class
    // library chose none.
    if (before < 0)
        combo()->setCurrentIndex(-1);
    --quiet_;
}

void PopupMenu::RemoveRow(int row) {
    if (row < 0 || row >= ListCount())
        return;
    const int chosen = combo()->currentIndex();
    ++quiet_;
    combo()->removeItem(row);
    // Qt moves the choice to a neighbour when the current row goes, so it is cleared here.
    // Removing row 1 while row 3 is chosen keeps that row chosen, now as index 2.
    if (row == chosen)
        combo()->setCurrentIndex(-1);
    --quiet_;
}

void PopupMenu::DeleteAllRows() {
    ++quiet_;
    combo()->clear();
    --quiet_;
}

int PopupMenu::ListCount() const {
    return combo()->count();
}

std::string PopupMenu::List(int row) const {
    if (row < 0 || row >= ListCount())
        return {};
    return combo()->itemText(row).toStdString();
}

int PopupMenu::ListIndex() const {
    return combo()->currentIndex();
}

void PopupMenu::SetListIndex(int row) {
    if (row < 0 || row >= ListCount())
        row = -1;
    // Change runs inside setCurrentIndex, and its handler may call SetListIndex again; putting the
    // earlier flag back keeps it true for the rest of the outer call.
    const bool outer = fromCode_;
    fromCode_ = true;
    combo()->setCurrentIndex(row);
    fromCode_ = outer;
}

std::string PopupMenu::Text() const {
    return List(ListIndex());
}

std::string PopupMenu::RowTag(int row) const {
    if (row < 0 || row >= ListCount())
        return {};
    return combo()->itemData(row).toString().toStdString();
}

void PopupMenu::SetRowTag(int row, const std::string& tag) {
    if (row >= 0 && row < ListCount())
        combo()->setItemData(row, QString::fromStdString(tag));
}

} // namespace rt
