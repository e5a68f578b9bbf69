#pragma once

#include <QtCore/QByteArray>

#include <optional>
#include <sys/types.h>

// The session bus of this launch, chosen before the application object exists: Qt's platform
// theme, tray and accessibility bridge reach for a session bus as the application starts, and
// without an address libdbus would start a bus daemon of its own on the X display (autolaunch)
// that outlives the program. The user's bus is taken when there is one: the address the
// environment gives, else the socket the user's session manager keeps under XDG_RUNTIME_DIR;
// otherwise none at all.
namespace SessionBusChoice {

inline QByteArray variable() { return QByteArrayLiteral("DBUS_SESSION_BUS_ADDRESS"); }
inline QByteArray noBus() { return QByteArrayLiteral("disabled:"); }

// The address for an environment holding `given` (none: the variable is unset) and
// `runtimeDirectory`, for the user `uid`; none when the given address stands.
std::optional<QByteArray> choose(const std::optional<QByteArray> &given, const QByteArray &runtimeDirectory, uid_t uid);

// Sets the address this process and its libraries use, from the process environment.
void apply();

} // namespace SessionBusChoice
