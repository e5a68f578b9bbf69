#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <functional>

class QObject;
class QDBusServiceWatcher;

// The two message buses, reached only at addresses the environment or the system names.
// Nothing here ever asks libdbus to start a bus (no autolaunch): without an address, or with one
// nobody listens on, the connection is simply not connected and every service on it is missing.
namespace LinuxBus {

// DBUS_SESSION_BUS_ADDRESS, else the per-user socket under XDG_RUNTIME_DIR when it exists.
QString sessionAddress(const QProcessEnvironment &environment);
// DBUS_SYSTEM_BUS_ADDRESS, else the system's well-known socket.
QString systemAddress(const QProcessEnvironment &environment);

// A private connection of this host to the bus at `address`, under `name`; not connected when
// the address is empty or unreachable.
QDBusConnection connect(const QString &address, const QString &name);
// Drops the named connection.
void disconnect(const QString &name);

// The standard interface every object's properties are read and watched through.
inline QString propertiesInterface() { return QStringLiteral("org.freedesktop.DBus.Properties"); }

// Follows the owner of `service` on a connected `bus`: at every change of owner `vanished` runs,
// then `appeared` when the name has an owner again. The watcher belongs to `context`.
QDBusServiceWatcher *watchOwner(const QDBusConnection &bus, const QString &service, QObject *context,
                                std::function<void()> vanished, std::function<void()> appeared);

// Follows the owner of `service` on a connected `bus`, without ever waiting: the bus daemon is
// asked once, and its answer and every later change reach `owner` as the owner's unique name
// (empty while none). An answer overtaken by a change of owner is dropped. The watcher belongs
// to `context`.
QDBusServiceWatcher *followOwner(const QDBusConnection &bus, const QString &service, QObject *context,
                                 std::function<void(const QString &owner)> owner);
// Whether `message` came from `owner` as followOwner reports it; never while the name has none.
inline bool isFrom(const QDBusMessage &message, const QString &owner)
{
    return !owner.isEmpty() && message.service() == owner;
}

// Sends `message` and hands the reply (or the error) to `done` on the main thread, unless
// `context` went meanwhile. Never waits. The bus starts no service for it, unless `startService`
// asks for a service that runs only on demand (GeoClue) to be started as its clients start it.
void callAsync(const QDBusConnection &bus, QDBusMessage message, int timeoutMs, QObject *context,
               std::function<void(const QDBusMessage &reply)> done, bool startService = false);
// A GetAll of `interface` on `path`, through callAsync.
void getAll(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
            int timeoutMs, QObject *context, std::function<void(const QDBusMessage &reply)> done);

} // namespace LinuxBus
