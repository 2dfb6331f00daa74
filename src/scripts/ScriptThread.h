#pragma once
#include "runtime/Thread.h"

#include <string>

// The thread on which the URL extractor window runs its registration and
// reload filter scripts: the window stores the selected script's whole text
// in ScriptSoce before it starts the thread, and its Run handler (OnRun) sets
// ScriptSoce back to "" when it has finished.
class ScriptThread : public rt::Thread {
public:
    std::string ScriptSoce;
};
