#pragma once

#include "Base/CodedError.h"
#include "Base/EnumText.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <functional>
#include <optional>

// Access of this application to the user's calendar events. The raw values are the
// calendar store's own status codes.
enum class CalendarAuthorizationStatus {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    fullAccess = 3,
    writeOnly = 4,
};

inline constexpr auto CalendarAuthorizationStatusTexts = enumText<CalendarAuthorizationStatus>(
    {{CalendarAuthorizationStatus::notDetermined, u"notDetermined"},
     {CalendarAuthorizationStatus::restricted, u"restricted"},
     {CalendarAuthorizationStatus::denied, u"denied"},
     {CalendarAuthorizationStatus::fullAccess, u"fullAccess"},
     {CalendarAuthorizationStatus::writeOnly, u"writeOnly"}});

QString toString(CalendarAuthorizationStatus status);
bool fromString(QStringView text, CalendarAuthorizationStatus *out);

// The calendar store's permission for events.
class CalendarAuthorization : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarAuthorization)
public:
    // granted: full access was given. error: the request itself failed (granted is false).
    using RequestCallback = std::function<void(bool granted, std::optional<CodedError> error)>;

    using QObject::QObject;
    ~CalendarAuthorization() override = default;

    // May be called on any thread: the calendar reader checks it before and during each read.
    virtual CalendarAuthorizationStatus status() const = 0;
    // Asks for full access to events; the system may ask the user. Never blocks: the answer
    // arrives later on the main thread, exactly once.
    virtual void requestFullAccess(RequestCallback done) = 0;

Q_SIGNALS:
    // The status changed (an answered request or a change in the system's settings).
    void statusChanged();
};
