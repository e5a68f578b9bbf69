#include "Platform/Linux/LinuxBus.h"

#include <QtCore/QFileInfo>

namespace {

QString socketAddress(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() ? QStringLiteral("unix:path=") + path : QString();
}

} // namespace

QString LinuxBus::sessionAddress(const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
        return environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return runtime.isEmpty() ? QString() : socketAddress(runtime + QStringLiteral("/bus"));
}

QString LinuxBus::systemAddress(const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")))
        return environment.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    return socketAddress(QStringLiteral("/run/dbus/system_bus_socket"));
}

QDBusConnection LinuxBus::connect(const QString &address, const QString &name)
{
    // An address libdbus does not understand ("disabled:") fails here, as it should.
    if (address.isEmpty() || address.startsWith(QLatin1StringView("autolaunch:")))
        return QDBusConnection(name);
    return QDBusConnection::connectToBus(address, name);
}

void LinuxBus::disconnect(const QString &name) { QDBusConnection::disconnectFromBus(name); }
