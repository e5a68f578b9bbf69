/*
 * Brings up the server, then the window manager and the client connection that need its display,
 * and turns the first failure into a message for the caller's assertion.
 */
#include "X11TestDesktop.h"

namespace X11TestDesktop {

::testing::AssertionResult start(X11TestServer &server, X11WindowManager &windowManager,
                                 std::unique_ptr<X11Desktop> &desktop, const QString &screen, SeenOnFailure &seen)
{
    QString why;
    if (!server.start(&why, screen))
        return ::testing::AssertionFailure() << "the X server did not start: " << why.toStdString();
    if (!windowManager.start(server.display(), &why))
        return ::testing::AssertionFailure() << "the window manager did not start: " << why.toStdString();
    desktop = std::make_unique<X11Desktop>(server.display());
    if (!desktop->isConnected())
        return ::testing::AssertionFailure() << "no connection to " << server.display().toStdString();
    // Captures the caller's pointer by reference, so it must stay alive and set while `seen` may
    // call this.
    seen.watch("the desktop", [&desktop] { return desktop->describe(); });
    return ::testing::AssertionSuccess();
}

} // namespace X11TestDesktop
