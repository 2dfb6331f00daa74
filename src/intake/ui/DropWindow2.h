#pragma once
#include "intake/ui/DropWindowBase.h"

// The vertical drop palette (Pref.DropWindowForm not 0): open flag
// g_DropWindowCheck(1); new download windows from its menu are placed at the
// stored bounds but take no first-of-run mark.
class DropWindow2 : public DropWindowBase {
public:
    DropWindow2();
    static DropWindow2& Instance();
    static DropWindow2* IfOpen();
};
