#pragma once

#include "Models/WeatherState.h"
#include "Base/Scheduler.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>

// The service behind everything the application shows about the weather: it keeps the chosen
// place, fetches its forecast when asked and every 900 seconds while weather is on, and
// publishes the result as one WeatherState.
class WeatherController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherController)
public:
    // A place the user chose or located.
    struct WeatherLocation
    {
        double latitude = 0;
        double longitude = 0;
        QString name;
        bool consented = false;

        bool operator==(const WeatherLocation &) const = default;
    };

    // `scheduler` must outlive the controller; its place file lives in `dataDirectory`.
    WeatherController(Scheduler &scheduler, QString dataDirectory, QObject *parent = nullptr);
    ~WeatherController() override;

    const WeatherState &state() const { return m_state; }
    std::optional<QString> lastError() const { return m_lastError; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<WeatherLocation> &selection() const { return m_selection; }
    bool hasLocation() const { return m_selection.has_value(); }
    bool isRunning() const { return m_isRunning; }
    QString dataDirectory() const { return m_dataDirectory; }

    // Turns weather on; with a place it refreshes at once and every 900 seconds.
    void start();
    // One forecast request for the chosen place; needs weather on and a place.
    void refresh();
    // Starts the periodic refresh while running with a place, unless it already runs.
    void scheduleRefreshes();
    // Ends all weather work and publishes the empty weather.
    void stop();

    static constexpr Scheduler::Duration RefreshInterval{900'000};

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const WeatherState &state);
    void lastErrorChanged(const std::optional<QString> &lastError);
    void isLoadingChanged(bool isLoading);
    void selectionChanged(const std::optional<WeatherLocation> &selection);

private:
    void cancelRequest();
    void setLastError(const std::optional<QString> &message);

    Scheduler &m_scheduler;
    QString m_dataDirectory;
    WeatherState m_state;
    std::optional<QString> m_lastError;
    bool m_isLoading = false;
    std::optional<WeatherLocation> m_selection;
    bool m_isRunning = false;
    ScheduledTask m_refreshLoop;
    QUuid m_requestID = QUuid::createUuid();
};
