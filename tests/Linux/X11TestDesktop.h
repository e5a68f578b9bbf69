#pragma once

#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QString>

#include <gtest/gtest.h>

#include <memory>

// The X11 desktop the window tests run the program on, as a user's session has it.
namespace X11TestDesktop {

// `server` started with one screen of `screen` ("<width>x<height>x<depth>"), `windowManager`
// managing its windows and `desktop` connected to it; otherwise what failed.
::testing::AssertionResult start(X11TestServer &server, X11WindowManager &windowManager,
                                 std::unique_ptr<X11Desktop> &desktop, const QString &screen);

} // namespace X11TestDesktop
