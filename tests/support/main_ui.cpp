#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "support/TestProcessHome.h"

// Window tests run on a QApplication, on the offscreen platform unless the
// caller chose another.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bm::test::TestProcessHome home;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
