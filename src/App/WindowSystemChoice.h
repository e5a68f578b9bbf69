#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

// Which window system Qt runs on, chosen once before the application object exists. On a Wayland
// session whose user left QT_QPA_PLATFORM alone, the compositor is asked (one short, bounded
// round trip) whether it offers the layer shell: then the native Wayland platform, with the panel
// windows as layer surfaces; otherwise (GNOME, weston, a compositor that does not answer) X11
// through XWayland, where the panel windows are X11 docks. X11 sessions and a user's own choice
// stay as they are.
namespace WindowSystemChoice {

struct Decision
{
    // The platform to ask Qt for; empty: Qt's own choice (or the user's) stands.
    QByteArray platform;
    // Qt gives windows flagged Qt::BypassWindowManagerHint no shell role.
    bool bypassShellRole = false;
    // Why, in a sentence, for the program's state.
    QString reason;
};

// How long the compositor may take to list what it offers (it answers in milliseconds; a
// compositor still busy starting the session may take longer).
constexpr int ProbeTimeoutMs = 2000;

// `pluginsPath` is where Qt looks for its platform plugins (the Wayland one may be missing).
Decision decide(const QProcessEnvironment &environment, const QString &pluginsPath, int timeoutMs = ProbeTimeoutMs);

// Decides for this process and sets its environment for Qt; before the application object.
Decision applyBeforeApplication();
// Once the application object exists: programs started from here keep their own platform
// default, and the reason is recorded for the panels' state.
void applicationStarted(const Decision &decision);

} // namespace WindowSystemChoice
