#pragma once
#include "intake/ui/DropWindowBase.h"

// The horizontal drop palette (Pref.DropWindowForm 0): open flag
// g_DropWindowCheck(0); new download windows from its menu are placed at the
// stored bounds and the first of each kind in the run takes the first-of-run
// mark.
class DropWindow : public DropWindowBase {
public:
    DropWindow();
    // The accessor: the open palette, or a new one (opened, not yet shown).
    static DropWindow& Instance();
    // The open palette, or nullptr.
    static DropWindow* IfOpen();
};
