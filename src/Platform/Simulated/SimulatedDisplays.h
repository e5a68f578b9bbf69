#pragma once

#include "Platform/Displays.h"

#include <QtCore/QObject>

class QtScreenDisplays;
class SimulationScenario;

// Displays from Qt's real screen list by default, or a list that a scenario or a test sets.
// While it follows the real screens, their changes are announced.
class SimulatedDisplays final : public QObject, public Displays
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedDisplays)
public:
    explicit SimulatedDisplays(QObject *parent = nullptr);

    QList<DisplayDescription> screens() const override;
    quint32 mainDisplayId() const override;

    // Replaces the displays and stops following the real screens. mainDisplayId 0 means no
    // main display. Announces changed() when the result differs from before.
    void setScreens(QList<DisplayDescription> screens, quint32 mainDisplayId);
    // Goes back to Qt's real screens.
    void followSystemScreens();
    bool isFollowingSystemScreens() const { return m_following; }

    // Registers the "displays" member: a list of display objects (see docs/simulation.md), or
    // null to follow the real screens again.
    void registerScenarioMember(SimulationScenario &scenario);

Q_SIGNALS:
    // The displays changed; the simulated host posts the workspace's screen notification.
    void changed();

private:
    struct Snapshot
    {
        QList<DisplayDescription> screens;
        quint32 mainId = 0;
        bool operator==(const Snapshot &) const = default;
    };

    Snapshot current() const;
    void announceIfChanged();

    QtScreenDisplays *m_system;
    bool m_following = true;
    Snapshot m_fixed;
    Snapshot m_announced;
};
