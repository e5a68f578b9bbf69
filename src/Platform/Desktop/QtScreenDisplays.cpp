/*
 * Turns Qt's screen list into comparable snapshots and signals when a new one differs from the
 * last announced. The constructor wires the application's and each screen's signals to
 * announceIfChanged(), which reads again and compares with m_announced. The public getters call
 * read() themselves and never use that stored copy, so they can be ahead of the signal.
 */
#include "Platform/Desktop/QtScreenDisplays.h"

#include "Platform/Desktop/MirroredScreens.h"
#include "Platform/ScreenIdentity.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

namespace {

DisplayDescription describe(const QScreen &screen)
{
    const auto identity = ScreenIdentity::of(screen);
    // Fields not set below keep their defaults, so each screen starts online, active and without a
    // notch.
    DisplayDescription display;
    display.id = identity.id;
    display.uuid = identity.uuid;
    display.name = identity.name;
    display.isBuiltIn = identity.isBuiltIn;
    display.frame = QRectF(screen.geometry());
    display.visibleFrame = QRectF(screen.availableGeometry());
    display.scale = screen.devicePixelRatio();
    display.screenName = screen.name();
    return display;
}

} // namespace

QtScreenDisplays::QtScreenDisplays(QObject *parent) : QObject(parent)
{
    if (qGuiApp) {
        // Queued, so the re-read sees Qt's screen list after the change is complete.
        connect(
            qGuiApp, &QGuiApplication::screenAdded, this,
            [this](QScreen *screen) {
                watchScreen(screen);
                announceIfChanged();
            },
            Qt::QueuedConnection);
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, &QtScreenDisplays::announceIfChanged,
                Qt::QueuedConnection);
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &QtScreenDisplays::announceIfChanged,
                Qt::QueuedConnection);
        // Screens already present send no screenAdded, so they are watched here.
        const auto screens = QGuiApplication::screens();
        for (auto *screen : screens)
            watchScreen(screen);
    }
    // The baseline for the first comparison; without it the first screen signal would announce a
    // change even if nothing differed.
    m_announced = read();
}

QtScreenDisplays::Snapshot QtScreenDisplays::read() const
{
    Snapshot snapshot;
    if (!qGuiApp)
        return snapshot;
    const auto screens = QGuiApplication::screens();
    for (auto *screen : screens)
        snapshot.screens.append(describe(*screen));
    // Without a primary screen mainId stays 0. It must be set before the mirrors are marked, since
    // it decides which one stays active.
    if (auto *primary = QGuiApplication::primaryScreen())
        snapshot.mainId = ScreenIdentity::of(*primary).id;
    // On X11 a window shows on every screen its place is on; elsewhere (a Wayland compositor)
    // each output draws windows of its own, and two outputs at one place each take theirs.
    if (QGuiApplication::platformName() == QLatin1StringView("xcb"))
        MirroredScreens::markSecondaries(snapshot.screens, snapshot.mainId);
    return snapshot;
}

void QtScreenDisplays::watchScreen(QScreen *screen)
{
    // These connections end when either the screen or this object is destroyed, so a removed
    // screen needs no disconnecting.
    connect(screen, &QScreen::geometryChanged, this, &QtScreenDisplays::announceIfChanged, Qt::QueuedConnection);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenDisplays::announceIfChanged,
            Qt::QueuedConnection);
    // The snapshot also holds the scale, for which QScreen has no signal of its own; a DPI change
    // prompts a fresh reading.
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, &QtScreenDisplays::announceIfChanged,
            Qt::QueuedConnection);
}

void QtScreenDisplays::announceIfChanged()
{
    Snapshot now = read();
    // One change often sends several signals. If a new resolution fires both geometry signals, the
    // first queued call can announce it and the second then finds an equal snapshot and stops.
    if (now == m_announced)
        return;
    // Stored before the signal, so a slot that leads back here compares against the new state and
    // does not announce it twice.
    m_announced = std::move(now);
    Q_EMIT changed();
}
