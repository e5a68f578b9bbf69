#pragma once

#include "Platform/Simulated/SimulatedAccessibilityTypes.h"

#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// Reads the element trees and result codes a scenario gives the simulated accessibility service.
// A scenario is trusted input, but a runaway tree is still refused rather than recursed into.
class AccessibilityTreeParser final
{
public:
    AccessibilityTreeParser() = delete;

    // Parses one element tree of the "banners" member; false with *error set when malformed.
    // Unknown keys are appended to unknownKeys, prefixed with `where`.
    static bool parseNode(const QJsonValue &value, SimulatedAccessibilityNode *out, QString *error,
                          QStringList *unknownKeys = nullptr, const QString &where = QString());
    // A result code: absent leaves *out as it is, null clears it; false with *error set when it
    // is not a whole number in range.
    static bool readErrorCode(const QJsonValue &value, const QString &key, std::optional<qint32> *out, QString *error);

private:
    static bool parseNodeAt(const QJsonValue &value, int depth, int *count, const QString &where,
                            SimulatedAccessibilityNode *out, QStringList *unknownKeys, QString *error);
};
