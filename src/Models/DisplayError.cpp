/*
 * Gives a failed save its own message and the other kinds a fixed sentence.
 */
#include "Models/DisplayError.h"

QString DisplayError::errorDescription() const
{
    switch (kind) {
    case Kind::saveFailed:
        return message;
    case Kind::invalidChoice:
        return QStringLiteral("Choose a display mode or an available display.");
    case Kind::unavailable:
        return QStringLiteral(
            "The selected display is no longer available. Choose an available display or a display mode.");
    }
    // Getting here is undefined behaviour, so a new kind needs its own case.
    Q_UNREACHABLE();
    return {};
}
