#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QString>

// Forecast replies as the service sends them, complete and plausible for a moment: current
// conditions ten minutes old, 24 hours from the hour under way and 7 days from today in the
// place's offset zone, each day with its sun times. Tests change members to make their case.
namespace WeatherReplies {

QJsonObject forecast(const QDateTime &now, const QString &zone = QStringLiteral("Europe/Berlin"),
                     qint64 utcOffset = 3600);
QByteArray bytes(const QJsonObject &reply);

// Sets one value at a dotted path ("current.temperature_2m", "daily.sunrise"); a value that is
// undefined removes the member.
void set(QJsonObject &reply, const QString &path, const QJsonValue &value);

} // namespace WeatherReplies
