#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>

#include <optional>

class QDBusServiceWatcher;

// This login session as logind (org.freedesktop.login1, system bus) reports it: whether it is
// the active one, its LockedHint, the Lock and Unlock requests, and the machine's sleep. logind
// may be missing or restart; its name is watched, and the session read afresh whenever it
// appears. Every reply is checked before use.
class LogindSession final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindSession)
public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.login1"); }

    // `sessionID` is XDG_SESSION_ID (empty: the session of this process).
    LogindSession(const QDBusConnection &bus, const QString &sessionID, QObject *parent = nullptr);
    ~LogindSession() override;

    // logind answered for this session.
    bool isLive() const { return !m_path.isEmpty() && m_active.has_value(); }
    QString sessionPath() const { return m_path; }
    std::optional<bool> active() const { return m_active; }
    std::optional<bool> lockedHint() const { return m_lockedHint; }

    // Asks logind to set a device of this session's seat (a backlight: "backlight", its name,
    // the raw level); logind lets the session's own user do so without further rights. Sent
    // without waiting: false when the session is not known, so nothing was sent.
    bool setBrightness(const QString &subsystem, const QString &name, quint32 value);

Q_SIGNALS:
    // logind asked the session to lock or unlock, or its LockedHint changed.
    void lockAnnounced(bool locked);
    void activeChanged(bool active);
    // PrepareForSleep: true before sleeping, false after waking.
    void prepareForSleep(bool sleeping);
    // Came or went.
    void liveChanged();

private Q_SLOTS:
    void onLock(const QDBusMessage &message);
    void onUnlock(const QDBusMessage &message);
    void onPrepareForSleep(bool sleeping, const QDBusMessage &message);
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message);

private:
    void appear();
    void vanish();
    void attach(const QString &path);
    void readProperties();
    void apply(const QVariantMap &properties);

    QDBusConnection m_bus;
    QString m_sessionID;
    QDBusServiceWatcher *m_watcher = nullptr;
    // logind's unique name; only it speaks for the session.
    QString m_owner;
    QString m_path;
    std::optional<bool> m_active;
    std::optional<bool> m_lockedHint;
    // Answers of an earlier appearance are dropped.
    quint64 m_generation = 0;
};
