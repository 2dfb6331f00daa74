/*
 * Computes heights by plain sums: opening at 130 with a 200 pixel list gives 385, while closing
 * returns 130 as both height and maximum.
 */
#include "single/ListPanelLayout.h"

ListPanelLayout::Heights ListPanelLayout::Toggle(bool open, int currentHeight, int listHeight) {
    if (open)
        return {currentHeight + listHeight + kBelowList, kOpenMaxHeight};
    return {kClosedHeight, kClosedHeight};
}

int ListPanelLayout::MinHeight(bool open) {
    return open ? kOpenMinHeight : kClosedHeight;
}
