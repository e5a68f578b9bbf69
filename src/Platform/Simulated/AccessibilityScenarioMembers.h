#pragma once

#include "Platform/Simulated/SimulatedAccessibilityTypes.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>

class SimulatedAccessibility;
class SimulationScenario;

// The scenario's "accessibility" and "banners" members (see docs/simulation.md): parses them
// without side effects and commits them to the simulated accessibility service, apart from the
// service itself so that it keeps to its elements and observers.
class AccessibilityScenarioMembers final
{
public:
    AccessibilityScenarioMembers() = delete;

    static void registerOn(SimulationScenario &scenario, SimulatedAccessibility &accessibility);

private:
    static bool parseProcess(const QJsonValue &value, const QString &where, SimulatedAccessibleProcess *out,
                             QStringList *unknownKeys, QString *error);
};
