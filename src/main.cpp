/*
 * Hands the command line to AppMain and returns its result as exit code.
 */
#include "app/AppMain.h"

int main(int argc, char** argv) { return app::AppMain(argc, argv); }
