#include "TestSupport/QtMessageGuard.h"

#include <gtest/gtest.h>

#if defined(TESSARYN_TEST_APPLICATION_Widgets)
#include <QtWidgets/QApplication>
using TestApplication = QApplication;
#elif defined(TESSARYN_TEST_APPLICATION_Gui)
#include <QtGui/QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QtCore/QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdlib>

// Each layer's tests run under the least application object its layer needs, so a test of a
// lower layer never depends on Gui or Widgets being there.
int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    TestApplication app(argc, argv);
    installQtMessageGuard();
    return RUN_ALL_TESTS();
}
