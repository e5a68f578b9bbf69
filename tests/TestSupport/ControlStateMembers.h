#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QStringList>

// The members of the control server's state snapshot with their JSON types.
namespace ControlStateMembers {

// One line per member that is missing, unexpected or of the wrong type; "calendarActivity" may
// be absent.
QStringList problems(const QJsonObject &state);

} // namespace ControlStateMembers
