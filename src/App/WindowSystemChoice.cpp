#include "App/WindowSystemChoice.h"

#include "Ui/Common/WindowSystem.h"
#include "Ui/Wayland/WaylandProbe.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>
#include <QtCore/QStringList>

namespace {

constexpr const char *LayerShell = "zwlr_layer_shell_v1";

// Where a compositor without the layer shell leaves the panel: X11 through XWayland when there is
// an X server, else an ordinary Wayland window.
WindowSystemChoice::Decision withoutLayerShell(const QProcessEnvironment &environment, const QString &why)
{
    WindowSystemChoice::Decision decision;
    if (environment.value(QStringLiteral("DISPLAY")).isEmpty()) {
        decision.reason = why + QStringLiteral(", and there is no X server (DISPLAY is unset): ordinary windows");
        return decision;
    }
    decision.platform = "xcb";
    decision.reason = why + QStringLiteral(": X11 through XWayland");
    return decision;
}

// The platforms a user's QT_QPA_PLATFORM lists, in Qt's order, without their options
// ("wayland;xcb", "xcb:no-glx").
QStringList chosenPlatforms(const QString &chosen)
{
    QStringList platforms;
    const QStringList entries = chosen.split(u';', Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        if (!name.isEmpty())
            platforms.append(name);
    }
    return platforms;
}

// A compositor that cannot be used: one that accepts the connection and never answers would hold
// Qt's start for ever, and one that is missing or breaks the connection makes Qt abort. X11 where
// there is an X server (and the user's list, when there is one, allows it), else the start ends
// with an error that says why.
WindowSystemChoice::Decision unusableCompositor(const QProcessEnvironment &environment, const QString &why,
                                                const QStringList &userPlatforms)
{
    const bool xAllowed = userPlatforms.isEmpty() || userPlatforms.contains(QLatin1StringView("xcb"));
    const bool xPresent = !environment.value(QStringLiteral("DISPLAY")).isEmpty();
    if (xAllowed && xPresent) {
        WindowSystemChoice::Decision decision = withoutLayerShell(environment, why);
        if (!userPlatforms.isEmpty()) {
            const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
            decision.reason = QStringLiteral("QT_QPA_PLATFORM is set to \"%1\", ").arg(chosen) + decision.reason;
            decision.userPlatform = chosen.toLocal8Bit();
        }
        return decision;
    }
    WindowSystemChoice::Decision decision;
    decision.reason = why;
    QString cause = why.left(1).toUpper() + why.mid(1);
    if (!xPresent)
        cause += QStringLiteral(", and there is no X server to use instead (DISPLAY is unset).");
    else
        cause += QStringLiteral(", and QT_QPA_PLATFORM (\"%1\") names no X11 platform to use instead.")
                     .arg(environment.value(QStringLiteral("QT_QPA_PLATFORM")));
    decision.startupError = cause
        + QStringLiteral("\nCheck that the compositor is running and that WAYLAND_DISPLAY names its socket, or set "
                         "DISPLAY to an X server.");
    return decision;
}

} // namespace

WindowSystemChoice::Decision WindowSystemChoice::decide(const QProcessEnvironment &environment,
                                                        const QString &pluginsPath, int timeoutMs)
{
    Decision decision;
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    const QStringList platforms = chosenPlatforms(chosen);
    const bool waylandChosen = !platforms.isEmpty() && platforms.first().startsWith(QLatin1StringView("wayland"));
    if (!chosen.isEmpty() && !waylandChosen) {
        decision.reason = QStringLiteral("QT_QPA_PLATFORM is set to \"%1\"; that choice stands").arg(chosen);
        return decision;
    }
    // Qt asks for "wayland-0" when the user chose Wayland without naming a socket.
    if (!waylandChosen && environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        decision.reason = QStringLiteral("not a Wayland session (WAYLAND_DISPLAY is unset)");
        return decision;
    }
    const QString userChoice = waylandChosen
        ? QStringLiteral("QT_QPA_PLATFORM is set to \"%1\"; that choice stands, and ").arg(chosen)
        : QString();
    // A connection handed over by the compositor can be used once only: Qt's.
    if (environment.contains(QStringLiteral("WAYLAND_SOCKET"))) {
        decision.reason = userChoice
            + QStringLiteral("the compositor handed over its connection (WAYLAND_SOCKET), which is left to Qt unasked");
        return decision;
    }
    const WaylandProbe::Answer answer = WaylandProbe::find(environment, LayerShell, timeoutMs);
    const QStringList userPlatforms = waylandChosen ? platforms : QStringList();
    switch (answer.outcome) {
    case WaylandProbe::Outcome::offered:
        break;
    case WaylandProbe::Outcome::noAnswer:
        return unusableCompositor(environment,
                                  QStringLiteral("the compositor at %1 did not list what it offers within %2 ms")
                                      .arg(answer.socket)
                                      .arg(timeoutMs),
                                  userPlatforms);
    case WaylandProbe::Outcome::unreachable:
        return unusableCompositor(environment, QStringLiteral("no compositor answers at %1").arg(answer.socket),
                                  userPlatforms);
    case WaylandProbe::Outcome::failed:
        return unusableCompositor(environment,
                                  QStringLiteral("the connection to the compositor at %1 failed").arg(answer.socket),
                                  userPlatforms);
    case WaylandProbe::Outcome::notOffered:
        if (waylandChosen) {
            decision.reason = userChoice + QStringLiteral("the compositor offers no layer shell: ordinary windows");
            return decision;
        }
        return withoutLayerShell(environment, QStringLiteral("the compositor offers no layer shell"));
    }
    const QString offer = QStringLiteral("the compositor offers the layer shell (%1 version %2)")
                              .arg(QLatin1StringView(LayerShell))
                              .arg(answer.version);
    const QString plugin = QDir(pluginsPath).filePath(QStringLiteral("platforms/libqwayland-generic.so"));
    if (!QFileInfo::exists(plugin)) {
        if (waylandChosen) {
            decision.reason = userChoice + offer + QStringLiteral(", but Qt's Wayland platform is not installed");
            return decision;
        }
        return withoutLayerShell(environment,
                                 QStringLiteral("the compositor offers the layer shell, but Qt's Wayland platform "
                                                "is not installed"));
    }
    // The user's own choice already names Wayland first: it stays in the environment as it is.
    if (!waylandChosen)
        decision.platform = "wayland";
    decision.bypassShellRole = true;
    decision.reason = userChoice + offer;
    return decision;
}

QString WindowSystemChoice::standardErrorText(const Decision &decision)
{
    return QStringLiteral("Tessaryn could not start.\n") + decision.startupError + u'\n';
}

WindowSystemChoice::Decision WindowSystemChoice::applyBeforeApplication()
{
    const Decision decision = decide(QProcessEnvironment::systemEnvironment(),
                                     QLibraryInfo::path(QLibraryInfo::PluginsPath));
    if (!decision.platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", decision.platform);
    // Read by Qt whenever it makes a window, so it stays set.
    if (decision.bypassShellRole)
        qputenv("QT_WAYLAND_USE_BYPASSWINDOWMANAGERHINT", "1");
    return decision;
}

void WindowSystemChoice::applicationStarted(const Decision &decision)
{
    if (!decision.userPlatform.isEmpty())
        qputenv("QT_QPA_PLATFORM", decision.userPlatform);
    else if (!decision.platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    WindowSystem::setChoiceReason(decision.reason);
}
