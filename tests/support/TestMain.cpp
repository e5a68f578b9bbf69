/*
 * Runs every test under one QApplication, choosing the offscreen platform before creating it
 * unless QT_QPA_PLATFORM is set.
 */
#include "support/QtMessageGuard.h"

#include <gtest/gtest.h>

#include <QtWidgets/QApplication>

#include <cstdlib>

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    installQtMessageGuard();
    return RUN_ALL_TESTS();
}
