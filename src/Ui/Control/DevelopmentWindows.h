#pragma once

#include "Control/DevelopmentSnapshot.h"

#include <QtCore/QList>

class DesktopWindowRole;
class PanelTrackingView;
class QWidget;

// The application's own visible top-level windows as the state snapshot lists them.
class DevelopmentWindows final
{
public:
    DevelopmentWindows() = delete;

    // In the application's window order. A window is listed when it is titled "Tessaryn" or
    // carries an identifier (its object name); notch panels report whether their content is
    // hidden (the notch view their tracking view hosts, which the panel controller hides while
    // the panel is an idle sliver), and every window on a screen reports that screen's display
    // number.
    static QList<DevelopmentSnapshot::Window> visible();

    // Whether a notch panel's content shows nothing now: a tracking view whose notch view is
    // missing or hidden, or any other content that is itself hidden.
    static bool isContentHidden(const QWidget *content);

    // A panel window's role among the desktop's windows and why; for a layer surface also its
    // layer, keyboard, the size the compositor configured last and how many surfaces were made.
    static QJsonObject panelRole(const DesktopWindowRole &role);

    // What a panel's pointer rule believes: whether the panel holds the pointer now, what its
    // hover was told last and, where the compositor reports the pointer only over the program's
    // windows, the window it was last reported over ("panel", "none" or another window's title)
    // and its place there.
    static QJsonObject pointerRule(const PanelTrackingView &tracking);
};
