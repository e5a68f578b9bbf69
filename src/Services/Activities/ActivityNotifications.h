#pragma once

#include "Base/BundleInfo.h"
#include "Models/ActivityModels.h"
#include "Platform/NativeNotifications.h"
#include "Platform/Platform.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <memory>

class ActivityStorage;
class Clock;
struct HUD;

// The in-app notification queue, its native delivery through the system's notification centre
// with the permission that needs, and notification links that post to the queue. Its saved
// settings ("activity-settings.json") hold the native switch and the link token.
class ActivityNotifications final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityNotifications)
public:
    // `clock`, `storage` and the services in `platform` must outlive the notifications.
    ActivityNotifications(const Clock &clock, ActivityStorage &storage, const Platform &platform, BundleInfo bundle,
                          QObject *parent = nullptr);
    ~ActivityNotifications() override;

    // The in-app notification queue, newest first.
    const QList<Notification> &queue() const { return m_queue; }
    // The queue keeps at most this many entries; the oldest are dropped first.
    static constexpr qsizetype MaximumNotifications = 100;
    void setQueue(const QList<Notification> &notifications);
    // Puts a notification first in the queue, dropping the oldest beyond the maximum.
    void insert(const Notification &notification);
    // Puts a message first in the queue, raises its HUD and delivers it natively when allowed.
    // The title is trimmed and cut to 256 characters, the body cut to 4096.
    void post(const QString &title, const QString &body);
    // What post() shows of a title and a body: control and direction characters removed, the
    // title trimmed, each cut to its maximum. A link is taken only when this leaves something.
    struct ShownText
    {
        QString title;
        QString body;
        bool isEmpty() const { return title.isEmpty() && body.isEmpty(); }
    };
    static ShownText shownText(const QString &title, const QString &body);
    static constexpr qsizetype MaximumTitleCharacters = 256;
    static constexpr qsizetype MaximumBodyCharacters = 4096;

    // The saved settings in force: the native notification switch and the link token.
    const ActivitySettings &settings() const { return m_settings; }
    // "Authorized" while a valid notification link token is stored, else "Disabled".
    QString incomingURLAuthorization() const { return m_incomingURLAuthorization; }
    // Reads the saved settings; the storage's one-time restore calls it.
    void restore();
    static QString settingsFileName();

    // Posted messages and the timer's end also go to the system's notification centre.
    bool nativeNotificationsEnabled() const { return m_nativeNotificationsEnabled; }
    // The native permission as the settings show it ("Not requested", "Authorized", ...).
    QString notificationAuthorization() const { return m_notificationAuthorization; }
    // The same as the notification centre last answered (unavailable where there is no centre to
    // ask); none before it answered.
    std::optional<NativeNotifications::Authorization> notificationAccess() const { return m_notificationAccess; }
    // Asks for notification permission; native delivery turns on only when it is granted.
    void requestNotificationAccess();
    // On asks for permission; off stops native delivery at once.
    void setNativeNotificationsEnabled(bool enabled);
    // Shows native delivery on or off as a granted or withdrawn permission leaves it, without
    // asking the notification centre or saving.
    void setNativeNotificationsFlag(bool enabled);
    // Reads the permission from the notification centre again.
    void refreshNotificationAuthorization();
    // Cancels the permission request and every native delivery under way.
    void stop();

    // True when the link is a valid notification link and its notification was posted. A link
    // of another scheme, or without the host "notify", is refused without a message.
    bool handleIncomingURL(const QUrl &url);
    // Whether two tokens are equal, in a time that depends on their length only.
    static bool tokensMatch(QStringView stored, QStringView given);

    // Asynchronous work with the notification centre, cancelled by stop() or by switching
    // native delivery off.
    struct Task
    {
        QUuid key;
        bool cancelled = false;
    };
    std::shared_ptr<Task> runTask();
    void endTask(const std::shared_ptr<Task> &task);
    // The system's notification centre; none outside a packaged application, which is then
    // reported in notificationAuthorization.
    NativeNotifications *nativeCenter();
    // The permission lets a notification be shown.
    static bool mayNotify(NativeNotifications::Authorization status);

    // Raised for posted notifications.
    std::function<void(const HUD &)> onHUD;
    // Native delivery was granted (true) or switched off or refused (false), after the setting
    // was saved.
    std::function<void(bool granted)> onNativeDeliveryChanged;

    static QString emptyNotificationText();
    static QString notificationLinkInvalidText();
    static QString notificationLinkParametersText();
    static QString notificationLinkAuthorizationText();
    static QString notificationLinkContentText();
    // A title or message was given, but nothing of it is left to show once cleaned.
    static QString notificationLinkEmptyOnceCleanedText();

Q_SIGNALS:
    void objectWillChange();
    void notificationsChanged(const QList<Notification> &notifications);
    void notificationAuthorizationChanged(const QString &notificationAuthorization);
    void nativeNotificationsEnabledChanged(bool nativeNotificationsEnabled);
    void incomingURLAuthorizationChanged(const QString &incomingURLAuthorization);

private:
    void sendNativeNotification(const Notification &notification);
    void cancelTasks();
    void setNotificationAuthorization(const QString &text);
    void setNotificationAccess(std::optional<NativeNotifications::Authorization> access);
    // Reports a failure of getting notification access, which the next success ends.
    void setAccessFailure(const QString &message);
    bool saveSettings();
    void setLastError(const QString &message);

    const Clock &m_clock;
    ActivityStorage &m_storage;
    Platform m_platform;
    BundleInfo m_bundle;
    ActivitySettings m_settings;
    QString m_incomingURLAuthorization = QStringLiteral("Disabled");
    QList<Notification> m_queue;
    bool m_nativeNotificationsEnabled = false;
    QString m_notificationAuthorization = QStringLiteral("Not requested");
    std::optional<NativeNotifications::Authorization> m_notificationAccess;
    std::optional<QString> m_accessFailure;
    std::shared_ptr<Task> m_authorizationTask;
    QHash<QUuid, std::shared_ptr<Task>> m_tasks;
};
