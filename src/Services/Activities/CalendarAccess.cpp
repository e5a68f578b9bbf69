/*
 * Turns the platform's calendar authorization into the state the views show, and runs at most one
 * request for full access at a time. The status is asked afresh at each call, so a change made
 * elsewhere shows without a reset here. A request shares a cancel flag with its callback, so an
 * answer that arrives after cancel() or after this object is gone is dropped. Failures are left in
 * the storage as the last error.
 */
#include "Services/Activities/CalendarAccess.h"

#include "Base/CodedError.h"
#include "Platform/CalendarAuthorization.h"
#include "Services/Activities/ActivityStorage.h"

#include <QtCore/QPointer>

namespace {

const QString CalendarUsageDescriptionKey = QStringLiteral("NSCalendarsFullAccessUsageDescription");

} // namespace

CalendarAccess::CalendarAccess(CalendarAuthorization *authorization, BundleInfo bundle, ActivityStorage &storage,
                               QObject *parent)
    : QObject(parent),
      m_authorization(authorization),
      m_bundle(std::move(bundle)),
      m_storage(storage)
{
}

CalendarAccess::~CalendarAccess() = default;

QString CalendarAccess::usageDescriptionMissingText()
{
    return QStringLiteral("Calendar access needs NSCalendarsFullAccessUsageDescription in the Tessaryn app bundle.");
}

QString CalendarAccess::notGrantedText()
{
    return QStringLiteral(
        "Calendar access was not granted. Add a calendar account in the desktop's online accounts or calendar app, then try again.");
}

bool CalendarAccess::hasFullAccess() const
{
    return m_authorization && m_authorization->status() == CalendarAuthorizationStatus::fullAccess;
}

bool CalendarAccess::hasUsageDescription() const { return m_bundle.hasUsageDescription(CalendarUsageDescriptionKey); }

CalendarAccessState CalendarAccess::state() const
{
    if (!m_authorization)
        return CalendarAccessState::unavailable;
    switch (m_authorization->status()) {
    case CalendarAuthorizationStatus::notDetermined:
        // A request may not be made without the usage description, so an undetermined status then
        // counts as unavailable, not as something still to be asked.
        return hasUsageDescription() ? CalendarAccessState::notRequested : CalendarAccessState::unavailable;
    case CalendarAuthorizationStatus::restricted:
        return CalendarAccessState::restricted;
    case CalendarAuthorizationStatus::denied:
        return CalendarAccessState::denied;
    case CalendarAuthorizationStatus::fullAccess:
        return CalendarAccessState::authorized;
    case CalendarAuthorizationStatus::writeOnly:
        return CalendarAccessState::writeOnly;
    }
    return CalendarAccessState::unavailable;
}

void CalendarAccess::request(std::function<void()> answered)
{
    if (!m_authorization || m_request)
        return;
    auto task = std::make_shared<Request>();
    // Set before the platform is asked, so an answer given during the call itself still finds the
    // request and clears it.
    m_request = task;
    QPointer<CalendarAccess> self(this);
    m_authorization->requestFullAccess(
        [self, task, answered = std::move(answered)](bool granted, std::optional<CodedError> error) {
            // A cancelled request leaves the field to whoever cancelled it.
            if (!self || task->cancelled)
                return;
            // Runs while m_request is still set, so isRequesting() holds inside it.
            answered();
            if (error)
                self->m_storage.setLastError(QStringLiteral("Calendar access failed: ") + error->description);
            else if (!granted)
                self->m_storage.setLastError(notGrantedText());
            self->m_request.reset();
        });
}

void CalendarAccess::cancel()
{
    if (m_request) {
        // The callback holds its own reference, so resetting m_request alone would not stop it. A
        // later request gets a flag of its own.
        m_request->cancelled = true;
        m_request.reset();
    }
}
