#include "Platform/Linux/EdsCalendarAuthorization.h"

#include <QtCore/QMetaObject>

CalendarAuthorizationStatus EdsCalendarAuthorization::status() const
{
    return m_readable.load() ? CalendarAuthorizationStatus::fullAccess : CalendarAuthorizationStatus::restricted;
}

void EdsCalendarAuthorization::requestFullAccess(RequestCallback done)
{
    if (!done)
        return;
    // Nothing to ask the user: the answer is the store's presence, given later as promised.
    QMetaObject::invokeMethod(
        this, [this, done = std::move(done)] { done(m_readable.load(), std::nullopt); }, Qt::QueuedConnection);
}

void EdsCalendarAuthorization::setStoreReadable(bool readable)
{
    if (m_readable.exchange(readable) != readable)
        Q_EMIT statusChanged();
}
