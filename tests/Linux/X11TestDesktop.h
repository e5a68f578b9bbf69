#pragma once

#include "DesktopPeers.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>

// Skips a test (fails it under scripts/test) where Xvfb or openbox is missing.
#define TESSARYN_NEED_X11_DESKTOP()                                                                                    \
    do {                                                                                                               \
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");                                                \
        TESSARYN_NEED_PEER_PROGRAM(X11WindowManager::available(), "openbox");                                          \
    } while (false)

// The X11 desktop the window tests run the program on, as a user's session has it.
namespace X11TestDesktop {

// `server` started with one screen of `screen` ("<width>x<height>x<depth>"), `windowManager`
// managing its windows and `desktop` connected to it, which `seen` describes when the test
// fails; otherwise what failed.
::testing::AssertionResult start(X11TestServer &server, X11WindowManager &windowManager,
                                 std::unique_ptr<X11Desktop> &desktop, const QString &screen, SeenOnFailure &seen);

} // namespace X11TestDesktop
