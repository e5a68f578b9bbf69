#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>

// The desktop's notification server on the session bus (org.freedesktop.Notifications): who owns
// the name now. Followed through the bus's owner changes, never polled; a server that starts later
// is picked up when it takes the name.
class FreedesktopNotificationService final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FreedesktopNotificationService)
public:
    explicit FreedesktopNotificationService(const QDBusConnection &bus, QObject *parent = nullptr);
    ~FreedesktopNotificationService() override;

    static QString name() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString path() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interface() { return name(); }

    QDBusConnection bus() const { return m_bus; }
    // The unique name of the server; empty while none runs (or before the first answer).
    QString owner() const { return m_owner; }
    bool isPresent() const { return !m_owner.isEmpty(); }
    // Changes with every new owner, so work started for one server is not applied to the next.
    quint64 generation() const { return m_generation; }

Q_SIGNALS:
    // A server took the name, left it, or another one took it over.
    void ownerChanged(const QString &owner);

private:
    void setOwner(const QString &owner);

    QDBusConnection m_bus;
    QString m_owner;
    quint64 m_generation = 0;
};
