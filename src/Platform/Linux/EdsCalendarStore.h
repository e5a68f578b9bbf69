#pragma once

#include "Base/Scheduler.h"
#include "Platform/CalendarStore.h"

#include <QtDBus/QDBusConnection>

#include <memory>

class EdsCalendarAuthorization;
class EdsCalendarWatch;

// The calendars and events of evolution-data-server, the calendar store of GNOME and other
// desktops. Reads go through libecal on the calendar reader's own thread; changes are watched
// through a calendar view per calendar on a thread of this store's own, and announced once per
// burst. The source registry and the calendar factory may come and go: their names on the session
// bus are watched, and the authorization follows the registry.
class EdsCalendarStore final : public CalendarStore
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EdsCalendarStore)
public:
    // libecal talks to the session bus of the process environment; `bus` must be that same bus.
    // `authorization` and `scheduler` must outlive the store.
    EdsCalendarStore(const QDBusConnection &bus, EdsCalendarAuthorization &authorization, Scheduler &scheduler,
                     QObject *parent = nullptr);
    ~EdsCalendarStore() override;

    std::unique_ptr<CalendarStoreConnection> openConnection() const override;

    // The registry is on the bus.
    bool isLive() const;

    static const char *registryName();
    static const char *factoryName();

private:
    void peersChanged();
    // The watch saw a change (main thread).
    void changeSeen();
    // Announces `changed` once the burst's wait is over, starting the wait afresh.
    void announceLater();

    // How long a burst of changes is gathered into one announcement.
    static constexpr Scheduler::Duration Coalesce{250};

    QDBusConnection m_bus;
    EdsCalendarAuthorization &m_authorization;
    bool m_registryOwned = false;
    Scheduler &m_scheduler;
    // One announcement per burst of changes: runs while a burst waits.
    ScheduledTask m_coalesce;
    std::unique_ptr<EdsCalendarWatch> m_watch;
};
