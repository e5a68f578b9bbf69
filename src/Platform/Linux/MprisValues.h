#pragma once

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtCore/QVariantMap>

#include <optional>

// Reading values out of D-Bus replies and signals without trusting their types: each answer is
// none when the value is not what the protocol promises.
namespace MprisValues {

// An a{sv} dictionary, whether it arrived demarshalled or still as a D-Bus argument.
std::optional<QVariantMap> dictionary(const QVariant &value);
std::optional<QString> text(const QVariant &value);
// A list of texts (as), or one text as a list of one; at most `maximum` entries are kept.
std::optional<QStringList> texts(const QVariant &value, qsizetype maximum = 16);
// An object path or a text.
std::optional<QString> path(const QVariant &value);
// Any integer type, or a finite double, within the 64-bit range.
std::optional<qint64> integer(const QVariant &value);
// Any number type, finite.
std::optional<double> number(const QVariant &value);
std::optional<bool> boolean(const QVariant &value);

} // namespace MprisValues
