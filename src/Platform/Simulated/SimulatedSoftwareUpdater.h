#pragma once

#include "Base/Scheduler.h"
#include "Platform/SoftwareUpdater.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <optional>

// An update framework in memory. It keeps its two switches itself (as a framework keeps them in
// its own storage), allows automatic installation unless told otherwise, and can be told to fail
// its start or to refuse the switches. A started controller can check; a check runs for
// CheckDuration, during which no other check can start. Every controller reports each change of
// the switches and of the allowance.
class SimulatedSoftwareUpdater final : public QObject, public SoftwareUpdater
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedSoftwareUpdater)
public:
    static constexpr int CheckDurationMilliseconds = 2000;

    explicit SimulatedSoftwareUpdater(Scheduler &scheduler, QObject *parent = nullptr);
    ~SimulatedSoftwareUpdater() override;

    QString name() const override { return QStringLiteral("the simulated update service"); }
    std::unique_ptr<SoftwareUpdaterController> makeController() override;

    bool automaticallyChecksForUpdates() const { return m_automaticChecks; }
    bool automaticallyDownloadsUpdates() const { return m_automaticDownloads; }
    bool allowsAutomaticUpdates() const { return m_allowsAutomaticUpdates; }
    void setAllowsAutomaticUpdates(bool allows);
    // The stored switches as the framework's storage holds them; reported to every controller.
    void setAutomaticallyChecksForUpdates(bool enabled);
    void setAutomaticallyDownloadsUpdates(bool enabled);
    // When set, starting a controller fails with this text.
    void setStartError(std::optional<QString> error) { m_startError = std::move(error); }
    std::optional<QString> startError() const { return m_startError; }
    // When set, the framework keeps its switches as they are whatever a controller asks.
    void setRefusesSwitches(bool refuses) { m_refusesSwitches = refuses; }
    bool refusesSwitches() const { return m_refusesSwitches; }

    // Checks the user started, and whether one runs now.
    int checkCount() const { return m_checkCount; }
    bool isChecking() const { return m_checking; }
    // Controllers made and started so far.
    int startCount() const { return m_startCount; }

Q_SIGNALS:
    // Sent to the controllers; they pass each on as their own flag signal.
    void switchesChanged();
    void checkingChanged();

private:
    class Controller;
    friend class Controller;

    void beginCheck();

    Scheduler &m_scheduler;
    bool m_automaticChecks = false;
    bool m_automaticDownloads = false;
    bool m_allowsAutomaticUpdates = true;
    std::optional<QString> m_startError;
    bool m_refusesSwitches = false;
    int m_checkCount = 0;
    bool m_checking = false;
    int m_startCount = 0;
    ScheduledTask m_check;
};
