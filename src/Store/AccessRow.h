#pragma once

#include "Base/EnumText.h"

#include <QtCore/QString>

#include <optional>

// A permission's state as the system reports it.
enum class AccessState { notRequested, restricted, denied, authorized, unavailable };

// The values under which the system's state publishes each case (the state's members keep them).
inline constexpr auto AccessStateValues = enumText<AccessState>({{AccessState::notRequested, u"notDetermined"},
                                                                 {AccessState::restricted, u"restricted"},
                                                                 {AccessState::denied, u"denied"},
                                                                 {AccessState::authorized, u"authorized"},
                                                                 {AccessState::unavailable, u"unknown"}});

// What an access row of the settings shows: the state, whether asking can change it, and the
// service that is missing for it, if one is.
struct AccessRow
{
    AccessState state = AccessState::notRequested;
    bool asksPermission = true;
    std::optional<QString> missingService;

    // The state as the system publishes it ("authorized", ...); an unknown value is unavailable.
    static AccessState stateOf(const QString &value);
    // The words of a state, the one place they are written.
    static QString text(AccessState state);
    // The row's words: the missing service where one is, else the state's.
    QString text() const;
    // Pressing the row's button can change something: the system asks, the service is there and
    // the access is not given yet.
    bool offersRequest() const;

    bool operator==(const AccessRow &) const = default;
};
