// Feeds arbitrary bytes as scenario files to a fresh simulated host, as its file watcher applies
// them. A NUL byte separates successive versions of the file, so a document meets a host that
// earlier ones already changed. A rejected document must leave the host exactly as it was, an
// accepted one applied again must change nothing, and what a scenario sets must be usable:
// finite geometry, a positive scale and a main display among the listed ones.

#include "Base/Scheduler.h"
#include "FuzzSupport.h"
#include "FuzzTarget.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedDisplays.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedLaunchAtLogin.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWorkspace.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

using FuzzTargets::check;

// Nothing in a scenario's parse or commit waits; requests (never made here) would.
using FuzzSupport::IdleScheduler;

struct HostState
{
    std::optional<SessionInfo> session;
    bool systemAsleep = false;
    bool screensAsleep = false;
    bool reduceMotion = false;
    bool applicationActive = false;
    LoginItemStatus loginItem = LoginItemStatus::notRegistered;
    CalendarAuthorizationStatus calendar = CalendarAuthorizationStatus::notDetermined;
    SimulatedCalendarAuthorization::RequestAnswer answer = SimulatedCalendarAuthorization::RequestAnswer::grant;
    bool followingScreens = true;
    QList<DisplayDescription> screens;
    quint32 mainDisplay = 0;

    bool operator==(const HostState &) const = default;
};

HostState stateOf(SimulatedHost &host)
{
    HostState state;
    state.session = host.session().currentSession();
    state.systemAsleep = host.workspace().isSystemAsleep();
    state.screensAsleep = host.workspace().areScreensAsleep();
    state.reduceMotion = host.workspace().shouldReduceMotion();
    state.applicationActive = host.workspace().isApplicationActive();
    state.loginItem = host.launchAtLogin().status();
    state.calendar = host.calendarAuthorization().status();
    state.answer = host.calendarAuthorization().requestAnswer();
    state.followingScreens = host.displays().isFollowingSystemScreens();
    state.screens = host.displays().screens();
    state.mainDisplay = host.displays().mainDisplayId();
    return state;
}

bool finite(const QRectF &rect)
{
    return std::isfinite(rect.x()) && std::isfinite(rect.y()) && std::isfinite(rect.width())
        && std::isfinite(rect.height()) && std::isfinite(rect.right()) && std::isfinite(rect.bottom());
}

void checkDisplays(const HostState &state)
{
    if (state.followingScreens)
        return;
    bool mainListed = state.screens.isEmpty() && state.mainDisplay == 0;
    for (const DisplayDescription &display : state.screens) {
        check(std::isfinite(display.scale) && display.scale > 0);
        check(finite(display.frame) && display.frame.width() >= 0 && display.frame.height() >= 0);
        check(finite(display.visibleFrame) && display.visibleFrame.width() >= 0 && display.visibleFrame.height() >= 0);
        check(std::isfinite(display.safeAreaTopInset));
        for (const auto &area : {display.auxiliaryTopLeftArea, display.auxiliaryTopRightArea})
            check(!area || finite(*area));
        mainListed = mainListed || display.id == state.mainDisplay;
    }
    check(mainListed);
}

} // namespace

TESSARYN_FUZZ_TARGET("simulation-scenario")
{
    const QByteArray input(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QList<QByteArray> documents = input.split('\0');
    if (documents.size() > 4)
        return 0;

    IdleScheduler scheduler;
    QStringList messages;
    SimulatedHost::Options options;
    options.report = [&messages](const QString &message) { messages.append(message); };
    SimulatedHost host(scheduler, std::move(options));

    for (const QByteArray &document : documents) {
        const HostState before = stateOf(host);
        messages.clear();
        const bool applied = host.applyScenario(document);
        for (const QString &message : std::as_const(messages))
            check(!message.isEmpty());
        const HostState after = stateOf(host);
        if (!applied) {
            // The reason is told, and nothing changed.
            check(!messages.isEmpty());
            check(after == before);
            continue;
        }
        checkDisplays(after);
        // The same file again (an editor's second save event) changes nothing.
        check(host.applyScenario(document));
        check(stateOf(host) == after);
    }
    return 0;
}
