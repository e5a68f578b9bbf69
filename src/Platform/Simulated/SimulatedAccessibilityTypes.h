#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <optional>

// The values the simulated accessibility service shares with the reader of its scenario members,
// kept apart so that neither has to include the other.

// A running application as the simulated service lists it.
struct SimulatedAccessibleProcess
{
    qint32 pid = 0;
    std::optional<QString> bundleIdentifier;
    std::optional<QString> executablePath;
    bool terminated = false;
    bool operator==(const SimulatedAccessibleProcess &) const = default;
};

// One element of a window's tree: its attributes (a text value reads as text, any other JSON
// value as a value of another kind) and its children. With `error` set, every read of the
// element fails with that code.
struct SimulatedAccessibilityNode
{
    QMap<QString, QJsonValue> attributes;
    QList<SimulatedAccessibilityNode> children;
    std::optional<qint32> error;
};

// How the user answers the trust prompt.
enum class SimulatedPromptAnswer { grant, deny };
