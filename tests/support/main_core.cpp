#include <QtCore/QCoreApplication>
#include <gtest/gtest.h>

#include "support/TestProcessHome.h"

// Core tests run on a QCoreApplication: the event loop, sockets, timers and
// fibers need one, windows do not exist here.
int main(int argc, char** argv) {
    bm::test::TestProcessHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
