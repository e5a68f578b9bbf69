/*
 * Locates the session and system buses from an environment, opens named connections to them, and
 * carries the calls and owner watches made over them. An address lookup yields a string, connect
 * turns it into a connection registered under a name, and disconnect ends it by that same name.
 * The remaining functions work on such a connection: getAll and followOwner send their requests
 * through callAsync, so replies arrive later through callbacks. Each watcher and pending call
 * hangs on a context object, and deleting that object cancels what has not been delivered yet.
 */
#include "Platform/Linux/LinuxBus.h"

#include <QtCore/QFileInfo>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusServiceWatcher>

#include <memory>

namespace {

// A socket is not a regular file, so isFile() would reject it; existing and not being a directory
// is the test instead. For "/run/user/1000/bus" the result is "unix:path=/run/user/1000/bus", or
// an empty string when nothing is there.
QString socketAddress(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir() ? QStringLiteral("unix:path=") + path : QString();
}

} // namespace

QString LinuxBus::sessionAddress(const QProcessEnvironment &environment)
{
    // Being set is what counts, not having a value: a variable set to nothing gives an empty
    // address and the socket is not tried, so connect() then stays unconnected.
    if (environment.contains(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")))
        return environment.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    const QString runtime = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // Without this check an unset directory would turn into the path "/bus" at the root of the
    // file system.
    return runtime.isEmpty() ? QString() : socketAddress(runtime + QStringLiteral("/bus"));
}

QString LinuxBus::systemAddress(const QProcessEnvironment &environment)
{
    if (environment.contains(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")))
        return environment.value(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"));
    return socketAddress(QStringLiteral("/run/dbus/system_bus_socket"));
}

// For a refused address the result is looked up by name alone, which gives an unconnected object
// as long as nothing was registered under that name.
QDBusConnection LinuxBus::connect(const QString &address, const QString &name)
{
    // An address libdbus does not understand ("disabled:") fails here, as it should.
    if (address.isEmpty() || address.startsWith(QLatin1StringView("autolaunch:")))
        return QDBusConnection(name);
    // Qt keeps the connection under this name until disconnectFromBus is called with it, so copies
    // of the returned object share one connection and dropping them does not close it.
    return QDBusConnection::connectToBus(address, name);
}

void LinuxBus::disconnect(const QString &name) { QDBusConnection::disconnectFromBus(name); }

void LinuxBus::callAsync(const QDBusConnection &bus, QDBusMessage message, int timeoutMs, QObject *context,
                         std::function<void(const QDBusMessage &reply)> done, bool startService)
{
    // The flag travels in the message, so it has to be set before the call is sent. The message is
    // taken by value, which leaves the caller's own copy as it was.
    message.setAutoStartService(startService);
    // As a child of the context the watcher dies with it, and `done` then never runs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, timeoutMs), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [done = std::move(done)](QDBusPendingCallWatcher *call) {
                         // The watcher is still emitting its signal here and its reply is read
                         // next, so deletion has to wait for the event loop.
                         call->deleteLater();
                         done(call->reply());
                     });
}

void LinuxBus::getAll(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
                      int timeoutMs, QObject *context, std::function<void(const QDBusMessage &reply)> done)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, propertiesInterface(),
                                                          QStringLiteral("GetAll"));
    // The call is addressed to the Properties interface; the interface whose values are wanted
    // goes in as the argument.
    message << interface;
    callAsync(bus, std::move(message), timeoutMs, context, std::move(done));
}

QDBusServiceWatcher *LinuxBus::watchOwner(const QDBusConnection &bus, const QString &service, QObject *context,
                                          std::function<void()> vanished, std::function<void()> appeared)
{
    // Only changes are reported: a service that already has an owner triggers nothing until that
    // owner changes. A first owner, or a handover from :1.5 to :1.9, runs both callbacks, while an
    // exit runs only `vanished`. So `vanished` must cope with having nothing to clear.
    auto *watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, context);
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context,
                     [vanished = std::move(vanished), appeared = std::move(appeared)](const QString &, const QString &,
                                                                                      const QString &newOwner) {
                         vanished();
                         if (!newOwner.isEmpty())
                             appeared();
                     });
    return watcher;
}

QDBusServiceWatcher *LinuxBus::followOwner(const QDBusConnection &bus, const QString &service, QObject *context,
                                           std::function<void(const QString &owner)> owner)
{
    // Counts the changes of owner seen, so that the first answer knows whether it came too late.
    auto changes = std::make_shared<quint64>(0);
    // Both lambdas share this one callable, so any state it keeps is the same for the first answer
    // and for later changes.
    auto report = std::make_shared<std::function<void(const QString &)>>(std::move(owner));
    auto *watcher = new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, context);
    // Connected before the question is sent, so that a change happening in between is counted. If
    // the name moves to :1.9 before the answer arrives, the count is 1, :1.9 has been reported,
    // and the older answer is dropped.
    QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context,
                     [changes, report](const QString &, const QString &, const QString &newOwner) {
                         ++*changes;
                         (*report)(newOwner);
                     });
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    message << service;
    // The watcher is the context here, so deleting it also cancels the outstanding question. After
    // 5000 ms without an answer the call ends in an error, which is reported as no owner.
    callAsync(bus, std::move(message), 5000, watcher, [changes, report](const QDBusMessage &answer) {
        if (*changes != 0)
            return;
        // A name without an owner is an error answer; so is every other failure.
        const QDBusReply<QString> reply(answer);
        (*report)(reply.isValid() ? reply.value() : QString());
    });
    return watcher;
}
