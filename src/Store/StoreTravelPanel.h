/*
 * Declares a panel with no travel data of its own: state() refers to the controller's record,
 * while the other getters return copies. A copy stays as it was when read, so a caller has to ask
 * again after a change signal.
 */
#pragma once

#include "Store/TravelPanel.h"

class TravelController;

// The time-to-leave panel of the running application: the travel controller's values and changes.
class StoreTravelPanel final : public TravelPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreTravelPanel)
public:
    // The controller must outlive the panel.
    explicit StoreTravelPanel(TravelController &travel, QObject *parent = nullptr);

    const TravelState &state() const override;
    QString status() const override;
    std::optional<QString> lastError() const override;
    bool isCalculating() const override;
    bool isRequestingLocation() const override;
    TravelMode mode() const override;
    double bufferMinutes() const override;
    std::optional<double> originLatitude() const override;
    std::optional<double> originLongitude() const override;
    QString originSource() const override;
    MapServiceCredits mapCredits() const override;

    void configure(bool enabled, const QString &mode, double bufferMinutes) override;
    void setOrigin(double latitude, double longitude) override;
    void clearOrigin() override;
    void requestLocation() override;

private:
    // Not owned, and a reference can't be pointed at another controller later, so a new controller
    // needs a new panel.
    TravelController &m_travel;
};
