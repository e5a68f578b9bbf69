#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusMessage>

#include <memory>
#include <optional>

class QDBusVirtualObject;

// A connection of its own to the session bus that asks the bus to become a monitor of the calls
// other programs make to the notification server (org.freedesktop.DBus.Monitoring.BecomeMonitor),
// and reports each Notify call but those of one sender (the program's own connection). A monitor
// can only listen: nothing is ever sent on it after the request. The connection exists from
// start() until stop() or the object's end.
class NotificationBusMonitor final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationBusMonitor)
public:
    // One Notify call as another program made it, its texts bounded and cleaned for display.
    struct Call
    {
        QString sender;
        QString applicationName;
        QString summary;
        QString body;
        bool operator==(const Call &) const = default;
    };

    enum class State { stopped, connecting, monitoring, refused, failed };

    // `address` is the session bus's; calls from `ownSender` (a unique name) are not reported.
    NotificationBusMonitor(QString address, QString ownSender, QObject *parent = nullptr);
    ~NotificationBusMonitor() override;

    void start();
    void stop();
    State state() const { return m_state; }
    // The bus's error name when it refused or failed.
    QString error() const { return m_error; }

    // A Notify method call read with every bound; none when it is not one or is malformed.
    static std::optional<Call> parse(const QDBusMessage &message);
    // Body text as a server that speaks markup would show it: the tags of the notification
    // markup removed and the entities read, in one pass.
    static QString plainBody(const QString &body);

    static constexpr qsizetype MaximumApplicationNameCharacters = 128;
    static constexpr qsizetype MaximumSummaryCharacters = 512;
    static constexpr qsizetype MaximumBodyCharacters = 4096;

Q_SIGNALS:
    void notified(const NotificationBusMonitor::Call &call);
    void stateChanged(NotificationBusMonitor::State state);

private:
    class Receiver;
    void receive(const QDBusMessage &message);
    void setState(State state, const QString &error = {});

    const QString m_address;
    const QString m_ownSender;
    QString m_connectionName;
    std::unique_ptr<Receiver> m_receiver;
    State m_state = State::stopped;
    QString m_error;
    quint64 m_generation = 0;
};
