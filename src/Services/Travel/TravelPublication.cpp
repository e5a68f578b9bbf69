/*
 * Holds the travel snapshot twice: the raw one, which the logic edits, and the masked one, which
 * is rebuilt from it on each publish. Masking works on a copy, so turning it off brings the real
 * title and destination back without a new route. The status, error and progress setters publish
 * at once and do not touch the snapshots.
 */
#include "Services/Travel/TravelPublication.h"

#include "Base/Published.h"

TravelPublication::TravelPublication(QObject *parent) : QObject(parent) { }

TravelState TravelPublication::idleState(bool enabled)
{
    TravelState state;
    state.enabled = enabled;
    return state;
}

void TravelPublication::setRawState(const TravelState &state)
{
    m_rawState = state;
    publishState();
}

void TravelPublication::publishState()
{
    TravelState published = m_rawState;
    if (m_hidePrivateDetails) {
        // Only a filled field gets a placeholder; an empty one stays empty, so observers can still
        // tell that there is no event or destination.
        if (!published.eventTitle.isEmpty())
            published.eventTitle = QStringLiteral("Upcoming event");
        if (!published.destination.isEmpty())
            published.destination = QStringLiteral("Private location");
    }
    // Every call publishes, so observers hear of it even when nothing changed.
    publishAlways(this, m_state, std::move(published), &TravelPublication::stateChanged);
}

void TravelPublication::setHidePrivateDetails(bool hide)
{
    // Stored before publishing, since publishState() reads it to decide on the masking.
    m_hidePrivateDetails = hide;
    publishState();
}

void TravelPublication::setStatus(const QString &status)
{
    publishAlways(this, m_status, status, &TravelPublication::statusChanged);
}

void TravelPublication::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &TravelPublication::lastErrorChanged);
}

void TravelPublication::setCalculating(bool calculating)
{
    publishAlways(this, m_isCalculating, calculating, &TravelPublication::isCalculatingChanged);
}

void TravelPublication::setRequestingLocation(bool requesting)
{
    publishAlways(this, m_isRequestingLocation, requesting, &TravelPublication::isRequestingLocationChanged);
}
