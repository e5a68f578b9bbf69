/*
 * Presents the travel controller to the time-to-leave view: getters read its current values,
 * commands go straight to it, and its six signals are reduced to two. Settings have their own
 * signal, apart from the one for results, status, errors and running requests, so an editor of
 * settings needn't react to progress.
 */
#include "Store/StoreTravelPanel.h"

#include "Services/Travel/TravelController.h"

StoreTravelPanel::StoreTravelPanel(TravelController &travel, QObject *parent) : TravelPanel(parent), m_travel(travel)
{
    // These five changes arrive as one signal without a cause, so a listener reads again the
    // values it shows.
    connect(&m_travel, &TravelController::stateChanged, this, &TravelPanel::changed);
    connect(&m_travel, &TravelController::statusChanged, this, &TravelPanel::changed);
    connect(&m_travel, &TravelController::lastErrorChanged, this, &TravelPanel::changed);
    connect(&m_travel, &TravelController::isCalculatingChanged, this, &TravelPanel::changed);
    connect(&m_travel, &TravelController::isRequestingLocationChanged, this, &TravelPanel::changed);
    connect(&m_travel, &TravelController::settingsChanged, this, &TravelPanel::settingsChanged);
}

const TravelState &StoreTravelPanel::state() const { return m_travel.state(); }

QString StoreTravelPanel::status() const { return m_travel.status(); }

std::optional<QString> StoreTravelPanel::lastError() const { return m_travel.lastError(); }

bool StoreTravelPanel::isCalculating() const { return m_travel.isCalculating(); }

bool StoreTravelPanel::isRequestingLocation() const { return m_travel.isRequestingLocation(); }

// Read from the controller's settings, as bufferMinutes() is, and not from the travel state.
TravelMode StoreTravelPanel::mode() const { return m_travel.settings().mode; }

double StoreTravelPanel::bufferMinutes() const { return m_travel.settings().bufferMinutes; }

// Latitude and longitude are separate optionals, so a caller must check both before using them as
// a point.
std::optional<double> StoreTravelPanel::originLatitude() const { return m_travel.originLatitude(); }

std::optional<double> StoreTravelPanel::originLongitude() const { return m_travel.originLongitude(); }

QString StoreTravelPanel::originSource() const { return m_travel.originSource(); }

MapServiceCredits StoreTravelPanel::mapCredits() const { return m_travel.mapCredits(); }

void StoreTravelPanel::configure(bool enabled, const QString &mode, double bufferMinutes)
{
    // The mode is text here though mode() returns a TravelMode; turning one into the other is left
    // to the controller.
    m_travel.configure(enabled, mode, bufferMinutes);
}

void StoreTravelPanel::setOrigin(double latitude, double longitude) { m_travel.setOrigin(latitude, longitude); }

void StoreTravelPanel::clearOrigin() { m_travel.clearOrigin(); }

void StoreTravelPanel::requestLocation() { m_travel.requestLocation(); }
