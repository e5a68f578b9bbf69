/*
 * Turns a permission's published text into the words of a settings row and decides whether its
 * button can help.
 */
#include "Store/AccessRow.h"

AccessState AccessRow::stateOf(const QString &value)
{
    // Text that matches no listed value ends as unavailable, so the caller gets a state in every
    // case.
    return AccessStateValues.fromText(value).value_or(AccessState::unavailable);
}

QString AccessRow::text(AccessState state)
{
    switch (state) {
    case AccessState::notRequested:
        return QStringLiteral("Not requested");
    case AccessState::restricted:
        return QStringLiteral("Restricted");
    case AccessState::denied:
        return QStringLiteral("Denied");
    case AccessState::authorized:
        return QStringLiteral("Authorized");
    case AccessState::unavailable:
        break;
    }
    return QStringLiteral("Unavailable");
}

QString AccessRow::text() const { return missingService.value_or(text(state)); }

// A denied access still offers the button.
bool AccessRow::offersRequest() const { return asksPermission && !missingService && state != AccessState::authorized; }
