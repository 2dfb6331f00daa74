#pragma once

namespace app {
// Starts the application and runs its event loop until it quits.
int AppMain(int argc, char** argv);
} // namespace app
