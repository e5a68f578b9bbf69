#pragma once

#include "Models/TravelState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

// What the time-to-leave feature shows: the snapshot observers see, masked while private details
// must be hidden, the status line, the error sentence and whether a location fix or a route search
// is under way. The other travel pieces write here; every write publishes, equal or not.
class TravelPublication final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelPublication)
public:
    explicit TravelPublication(QObject *parent = nullptr);

    // The snapshot with nothing known: only the switch is set.
    static TravelState idleState(bool enabled);

    // The masked snapshot as last published.
    const TravelState &state() const { return m_state; }
    // The unmasked snapshot all logic writes; a change shows once publishState() runs.
    const TravelState &rawState() const { return m_rawState; }
    TravelState &rawState() { return m_rawState; }
    // Replaces the unmasked snapshot, then publishes.
    void setRawState(const TravelState &state);
    // Publishes the unmasked snapshot, with the event title and destination masked while hidden.
    void publishState();

    bool hidePrivateDetails() const { return m_hidePrivateDetails; }
    // Masks or unmasks the event title and destination, then republishes.
    void setHidePrivateDetails(bool hide);

    QString status() const { return m_status; }
    void setStatus(const QString &status);
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);
    bool isCalculating() const { return m_isCalculating; }
    void setCalculating(bool calculating);
    bool isRequestingLocation() const { return m_isRequestingLocation; }
    void setRequestingLocation(bool requesting);

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const TravelState &state);
    void statusChanged(const QString &status);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void isRequestingLocationChanged(bool requesting);
    void isCalculatingChanged(bool calculating);

private:
    TravelState m_state = idleState(false);
    TravelState m_rawState = idleState(false);
    bool m_hidePrivateDetails = false;
    std::optional<QString> m_lastError;
    QString m_status;
    bool m_isRequestingLocation = false;
    bool m_isCalculating = false;
};
