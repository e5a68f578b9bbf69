#include "Platform/Simulated/SimulatedSoftwareUpdater.h"

#include "Base/Scheduler.h"

// One controller of the framework: its can-check flag is its own (started and no check running);
// the switches and the allowance are the framework's.
class SimulatedSoftwareUpdater::Controller final : public SoftwareUpdaterController
{
public:
    explicit Controller(SimulatedSoftwareUpdater &framework) : m_framework(&framework)
    {
        // Repeated values are delivered too, as key-value observation delivers every set.
        connect(&framework, &SimulatedSoftwareUpdater::switchesChanged, this, [this] {
            Q_EMIT automaticallyChecksForUpdatesChanged(m_framework->m_automaticChecks);
            Q_EMIT automaticallyDownloadsUpdatesChanged(m_framework->m_automaticDownloads);
            Q_EMIT allowsAutomaticUpdatesChanged(m_framework->m_allowsAutomaticUpdates);
        });
        connect(&framework, &SimulatedSoftwareUpdater::checkingChanged, this,
                [this] { Q_EMIT canCheckForUpdatesChanged(canCheck()); });
    }

    void announceCurrentValues() override
    {
        if (!m_framework)
            return;
        Q_EMIT canCheckForUpdatesChanged(canCheck());
        Q_EMIT automaticallyChecksForUpdatesChanged(m_framework->m_automaticChecks);
        Q_EMIT automaticallyDownloadsUpdatesChanged(m_framework->m_automaticDownloads);
        Q_EMIT allowsAutomaticUpdatesChanged(m_framework->m_allowsAutomaticUpdates);
    }

    std::optional<QString> start() override
    {
        if (!m_framework)
            return QStringLiteral("The update service is gone.");
        if (m_framework->m_startError)
            return m_framework->m_startError;
        m_started = true;
        ++m_framework->m_startCount;
        Q_EMIT canCheckForUpdatesChanged(canCheck());
        return std::nullopt;
    }

    void checkForUpdates() override
    {
        if (!m_framework || !canCheck())
            return;
        m_framework->beginCheck();
    }

    void setAutomaticallyChecksForUpdates(bool enabled) override
    {
        if (m_framework && !m_framework->m_refusesSwitches)
            m_framework->setAutomaticallyChecksForUpdates(enabled);
    }

    void setAutomaticallyDownloadsUpdates(bool enabled) override
    {
        if (!m_framework || m_framework->m_refusesSwitches)
            return;
        // The framework itself never turns on what its configuration does not allow.
        if (enabled && !m_framework->m_allowsAutomaticUpdates)
            return;
        m_framework->setAutomaticallyDownloadsUpdates(enabled);
    }

private:
    bool canCheck() const { return m_started && m_framework && !m_framework->m_checking; }

    QPointer<SimulatedSoftwareUpdater> m_framework;
    bool m_started = false;
};

SimulatedSoftwareUpdater::SimulatedSoftwareUpdater(Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_scheduler(scheduler)
{
}

SimulatedSoftwareUpdater::~SimulatedSoftwareUpdater() = default;

std::unique_ptr<SoftwareUpdaterController> SimulatedSoftwareUpdater::makeController()
{
    return std::make_unique<Controller>(*this);
}

void SimulatedSoftwareUpdater::beginCheck()
{
    ++m_checkCount;
    m_checking = true;
    Q_EMIT checkingChanged();
    // The check finds nothing new. The framework owns the task, so a controller that goes away
    // mid-check does not leave the framework checking for ever.
    m_check = m_scheduler.after(std::chrono::milliseconds(CheckDurationMilliseconds), [this] {
        m_checking = false;
        Q_EMIT checkingChanged();
    });
}

void SimulatedSoftwareUpdater::setAllowsAutomaticUpdates(bool allows)
{
    m_allowsAutomaticUpdates = allows;
    Q_EMIT switchesChanged();
}

void SimulatedSoftwareUpdater::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_automaticChecks = enabled;
    Q_EMIT switchesChanged();
}

void SimulatedSoftwareUpdater::setAutomaticallyDownloadsUpdates(bool enabled)
{
    m_automaticDownloads = enabled;
    Q_EMIT switchesChanged();
}
