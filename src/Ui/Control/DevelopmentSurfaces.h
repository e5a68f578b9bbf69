#pragma once

#include "Base/Scheduler.h"
#include "Control/DevelopmentServer.h"
#include "Control/DevelopmentTasks.h"

#include <QtCore/QByteArray>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <chrono>
#include <optional>

class NotchPanel;
class Store;
class Updater;
class QWidget;

// The application's surfaces as PNG images for the control server: its own views built afresh
// and drawn off screen at a fixed or computed size (the notch, the lock-screen widgets, the
// weather card, the settings pages and the onboarding), the live notch panel's content drawn
// in place, or the live notch panel as the window compositor shows it. Everything is drawn
// from the live store and controllers. Renders are kept from overlapping by the caller.
// Main thread only.
class DevelopmentSurfaces final
{
public:
    using ControlError = DevelopmentServer::ControlError;

    // Off-screen views settle this long before they are drawn.
    static constexpr std::chrono::milliseconds SettleDelay{80};

    // The store must outlive the surfaces; the updater may go away earlier.
    DevelopmentSurfaces(Store &store, Updater *updater);

    // Renders one surface; `done` runs once with the PNG bytes or the error that answers the
    // render. Cancelling the handle ends the render without calling `done` and releases what
    // it built.
    ScheduledTask render(const QString &surface, DevelopmentTasks::RenderDone done);

    // The surface names, compared exactly.
    static QStringList names();
    // The size an off-screen surface is drawn at now; none for the live surfaces and for
    // names that are no surface.
    std::optional<QSize> size(const QString &surface) const;

    // The view's bounds at the pixel density of its window, drawn over transparency, with
    // timer rings and artwork cross-fades as the screen shows them at this moment; none when
    // the view has no pixels or the encoding gives nothing.
    static std::optional<QByteArray> png(QWidget &view, const std::optional<QRect> &area = std::nullopt);

    // The first visible notch panel, in the application's window order, whose notch content
    // is showing; null when there is none.
    static NotchPanel *liveNotchPanel();

    static QString noLiveNotchText();
    static QString sourceChangedText();

private:
    ScheduledTask renderOffscreen(int row, DevelopmentTasks::RenderDone done);
    ScheduledTask captureLiveNotch(DevelopmentTasks::RenderDone done);
    // The surface's view, made as a child of `window`, so it starts in the window's appearance.
    QWidget *build(int row, QWidget *window) const;

    Store &m_store;
    QPointer<Updater> m_updater;
};
