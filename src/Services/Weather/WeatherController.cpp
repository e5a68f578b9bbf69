#include "Services/Weather/WeatherController.h"

#include "Base/Published.h"

WeatherController::WeatherController(Scheduler &scheduler, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_dataDirectory(std::move(dataDirectory))
{
}

WeatherController::~WeatherController() = default;

void WeatherController::start()
{
    if (m_isRunning)
        return;
    m_isRunning = true;
    if (hasLocation()) {
        refresh();
        scheduleRefreshes();
    }
}

void WeatherController::refresh()
{
    if (!m_isRunning) {
        setLastError(QStringLiteral("Enable weather before refreshing it."));
        return;
    }
    if (!m_selection) {
        setLastError(QStringLiteral("Choose a location to enable weather."));
        return;
    }
    if (m_isLoading)
        return;
    // Places are chosen through the place operations, which come with the forecast client;
    // until then no place can be selected and this point is not reached.
}

void WeatherController::scheduleRefreshes()
{
    if (!m_isRunning || !hasLocation() || m_refreshLoop.isActive())
        return;
    m_refreshLoop = m_scheduler.every(RefreshInterval, Scheduler::Duration{0}, [this] {
        if (m_isRunning)
            refresh();
    });
}

void WeatherController::stop()
{
    m_isRunning = false;
    m_refreshLoop.cancel();
    cancelRequest();
    publishAlways(this, m_state, WeatherState(), &WeatherController::stateChanged);
}

void WeatherController::cancelRequest()
{
    m_requestID = QUuid::createUuid();
    publishAlways(this, m_isLoading, false, &WeatherController::isLoadingChanged);
}

void WeatherController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &WeatherController::lastErrorChanged);
}
