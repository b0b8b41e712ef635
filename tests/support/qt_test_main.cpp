// The main of every test program: Google Test inside a Qt application object, since
// much of what is tested uses Qt types, and some of it Qt's event loop or widgets.
#include <gtest/gtest.h>

#if defined(KESTRO_TEST_WIDGETS)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
