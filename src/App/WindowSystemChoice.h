#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

// Which window system Qt runs on, chosen once before the application object exists. On a Wayland
// session whose user left QT_QPA_PLATFORM alone, the compositor is asked (one short, bounded
// round trip) whether it offers the layer shell: then the native Wayland platform, with the panel
// windows as layer surfaces; otherwise (GNOME, weston, a compositor that does not answer) X11
// through XWayland, where the panel windows are X11 docks. A user's QT_QPA_PLATFORM that lists
// Wayland first stands, and the panel windows are layer surfaces where the compositor offers the
// layer shell. X11 sessions and a user's other choices stay as they are. A compositor that never
// answers, is missing or breaks the connection, with no X server to use instead, ends the start
// with the program's own message: Qt would wait on it for ever, or abort.
namespace WindowSystemChoice {

struct Decision
{
    // The platform to ask Qt for; empty: Qt's own choice (or the user's) stands.
    QByteArray platform;
    // Qt gives windows flagged Qt::BypassWindowManagerHint no shell role.
    bool bypassShellRole = false;
    // Why, in a sentence, for the program's state.
    QString reason;
    // The user's QT_QPA_PLATFORM, put back once Qt has started on `platform` instead.
    QByteArray userPlatform;
    // Not empty: the program cannot start on this session; why and what to do, in two lines.
    QString startupError;
};

// How long the compositor may take to list what it offers (it answers in milliseconds; a
// compositor still busy starting the session may take longer).
constexpr int ProbeTimeoutMs = 2000;

// `pluginsPath` is where Qt looks for its platform plugins (the Wayland one may be missing).
Decision decide(const QProcessEnvironment &environment, const QString &pluginsPath, int timeoutMs = ProbeTimeoutMs);

// "Tessaryn could not start.", the start-up error and a final line break.
QString standardErrorText(const Decision &decision);

// Decides for this process and sets its environment for Qt; before the application object.
Decision applyBeforeApplication();
// Once the application object exists: programs started from here keep their own platform
// default, and the reason is recorded for the panels' state.
void applicationStarted(const Decision &decision);

} // namespace WindowSystemChoice
