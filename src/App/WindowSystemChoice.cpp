#include "App/WindowSystemChoice.h"

#include "Ui/Common/MivoWindowSystem.h"
#include "Ui/Wayland/MivoWaylandProbe.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLibraryInfo>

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

} // namespace

WindowSystemChoice::Decision WindowSystemChoice::decide(const QProcessEnvironment &environment,
                                                        const QString &pluginsPath, int timeoutMs)
{
    Decision decision;
    const QString chosen = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    if (!chosen.isEmpty()) {
        decision.reason = QStringLiteral("QT_QPA_PLATFORM is set to \"%1\"; that choice stands").arg(chosen);
        return decision;
    }
    if (environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        decision.reason = QStringLiteral("not a Wayland session (WAYLAND_DISPLAY is unset)");
        return decision;
    }
    // A connection handed over by the compositor can be used once only: Qt's.
    if (environment.contains(QStringLiteral("WAYLAND_SOCKET"))) {
        decision.reason = QStringLiteral("the compositor handed over its connection (WAYLAND_SOCKET), which is "
                                         "left to Qt unasked");
        return decision;
    }
    const MivoWaylandProbe::Answer answer = MivoWaylandProbe::find(environment, LayerShell, timeoutMs);
    switch (answer.outcome) {
    case MivoWaylandProbe::Outcome::offered:
        break;
    case MivoWaylandProbe::Outcome::notOffered:
        return withoutLayerShell(environment, QStringLiteral("the compositor offers no layer shell"));
    case MivoWaylandProbe::Outcome::unreachable:
        return withoutLayerShell(environment, QStringLiteral("no compositor answers at %1").arg(answer.socket));
    case MivoWaylandProbe::Outcome::noAnswer:
        return withoutLayerShell(
            environment, QStringLiteral("the compositor did not list what it offers within %1 ms").arg(timeoutMs));
    case MivoWaylandProbe::Outcome::failed:
        return withoutLayerShell(environment, QStringLiteral("the connection to the compositor failed"));
    }
    const QString plugin = QDir(pluginsPath).filePath(QStringLiteral("platforms/libqwayland-generic.so"));
    if (!QFileInfo::exists(plugin))
        return withoutLayerShell(environment,
                                 QStringLiteral("the compositor offers the layer shell, but Qt's Wayland platform "
                                                "is not installed"));
    decision.platform = "wayland";
    decision.bypassShellRole = true;
    decision.reason = QStringLiteral("the compositor offers the layer shell (%1 version %2)")
                          .arg(QLatin1StringView(LayerShell))
                          .arg(answer.version);
    return decision;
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
    if (!decision.platform.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    MivoWindowSystem::setChoiceReason(decision.reason);
}
