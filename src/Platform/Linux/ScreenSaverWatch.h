#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <optional>

// The desktop's screen saver on the session bus (org.freedesktop.ScreenSaver, or GNOME's
// org.gnome.ScreenSaver): whether it is active, which on these desktops means locked. The lock's
// fallback where logind says nothing about this session.
class ScreenSaverWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScreenSaverWatch)
public:
    explicit ScreenSaverWatch(const QDBusConnection &bus, QObject *parent = nullptr);
    ~ScreenSaverWatch() override;

    bool isLive() const { return m_active.has_value(); }
    std::optional<bool> active() const { return m_active; }
    // The service that answered; empty while none has.
    QString service() const { return m_service; }

Q_SIGNALS:
    void activeChanged(bool active);
    void liveChanged();

private Q_SLOTS:
    void onActiveChanged(const QDBusMessage &message);

private:
    struct Service
    {
        QString name;
        QString path;
        QString interface;
    };
    void watch(const Service &service);
    void read(const Service &service);

    QDBusConnection m_bus;
    QList<Service> m_services;
    // The unique name that owns each service now, by service name.
    QHash<QString, QString> m_owners;
    QString m_service;
    std::optional<bool> m_active;
    quint64 m_generation = 0;
};
