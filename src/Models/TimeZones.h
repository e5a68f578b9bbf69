#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>
#include <QtCore/QTimeZone>

// The one way a zone name from outside (a forecast reply, a calendar event, stored weather data, a
// scenario) becomes a QTimeZone. QTimeZone opens the zone database's file of whatever name it is
// given, so a name climbing out of the database's folder could open any file, a named pipe that
// blocks for ever included: only names the system lists ever reach it.
namespace TimeZones {

// True for a zone the system lists: Qt's zones, ICU's (which keep the database's older names and
// links, such as "Etc/UTC", "GMT" or "Asia/Calcutta") and the zone the machine is set to. The
// list is read once per process.
bool isListed(QStringView name);

// The zone of a listed name; an invalid zone for any other name.
QTimeZone zone(const QString &name);

} // namespace TimeZones
