#pragma once

#include "Platform/CalendarStore.h"

#include <QtDBus/QDBusConnection>

#include <memory>

class EdsCalendarAuthorization;
class EdsReadShortfalls;
class EdsCalendarWatch;
class QTimer;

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
    EdsCalendarStore(const QDBusConnection &bus, EdsCalendarAuthorization &authorization, QObject *parent = nullptr);
    ~EdsCalendarStore() override;

    std::unique_ptr<CalendarStoreConnection> openConnection() const override;

    // The registry is on the bus.
    bool isLive() const;
    // The titles of the calendars the last whole read gave only in part, with those a read under
    // way found so far, each once: a read given up replaces nothing.
    QStringList calendarsReadInPart() const;

    static const char *registryName();
    static const char *factoryName();

private:
    void peersChanged();

    QDBusConnection m_bus;
    EdsCalendarAuthorization &m_authorization;
    // Filled by the reads, on the reader's thread: one read at a time, the reader's one connection's.
    std::shared_ptr<EdsReadShortfalls> m_shortfalls;
    bool m_registryOwned = false;
    // One announcement per burst of changes.
    QTimer *m_coalesce = nullptr;
    std::unique_ptr<EdsCalendarWatch> m_watch;
};
