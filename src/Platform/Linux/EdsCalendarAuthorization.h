#pragma once

#include "Platform/CalendarAuthorization.h"

#include <atomic>

// Access to evolution-data-server's calendars. The store asks no permission of its own: with the
// source registry on the bus every calendar is readable (full access); without it there is nothing
// to read and nothing to ask, which the views show as restricted.
class EdsCalendarAuthorization final : public CalendarAuthorization
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EdsCalendarAuthorization)
public:
    using CalendarAuthorization::CalendarAuthorization;

    CalendarAuthorizationStatus status() const override;
    void requestFullAccess(RequestCallback done) override;

    // Called on the main thread when the registry appears or goes.
    void setStoreReadable(bool readable);

private:
    std::atomic<bool> m_readable{false};
};
