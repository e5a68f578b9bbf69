/*
 * Finds one of this process's top-level windows by its platform id.
 */
#include "Platform/WindowCapture.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>

QWindow *WindowCapture::ownWindow(quint32 windowID)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        // winId() would create a missing platform window, so handle() is tested first.
        if (window->handle() && window->winId() == windowID)
            return window;
    }
    return nullptr;
}
