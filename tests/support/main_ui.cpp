#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "support/TestProcessHome.h"
#include "support/X11Session.h"

// Window tests run on a QApplication, on the offscreen platform unless the
// caller chose another; those asked for a display of their own (the
// BM_X11_SESSION variable) on Xvfb with a window manager, whatever platform
// the caller chose.
int main(int argc, char** argv) {
    bm::test::X11Session::StartForThisProgram();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bm::test::TestProcessHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
