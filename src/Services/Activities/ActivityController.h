#pragma once

#include "Models/ActivityModels.h"
#include "Models/MivoEventActivity.h"
#include "Platform/Platform.h"
#include "Base/BundleInfo.h"
#include "Base/Scheduler.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class Clock;
struct MivoHUD;

// The panel's small tasks: the file tray, the timer, the in-app notification queue with its
// notification links, and the calendar state of the panel.
class ActivityController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityController)
public:
    // `clock`, `scheduler` and the services in `platform` must outlive the controller. Its saved
    // files live in `dataDirectory`, taken with its "." and ".." components resolved.
    ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform, BundleInfo bundle,
                       QString dataDirectory, QObject *parent = nullptr);
    ~ActivityController() override;

    QString dataDirectory() const { return m_dataDirectory; }

    // Runs once until stopped: refreshes the calendar, follows the system's events and
    // refreshes the calendar every 60 seconds.
    void start();
    // Undoes start(): timers, pending reads, observers and the calendar snapshot.
    void stop();
    bool isStarted() const { return m_started; }

    // The last user-facing failure of any activity operation. Every text assigned, even a
    // repeated one, counts as a new failure.
    std::optional<QString> lastError() const { return m_lastError; }
    void setLastError(const std::optional<QString> &message);
    quint64 failureRevision() const { return m_failureRevision; }
    std::optional<QString> latestFailureMessage() const { return m_latestFailureMessage; }

    // Informational text that is not a failure, such as where a damaged file was preserved.
    std::optional<QString> lastNotice() const { return m_lastNotice; }
    // Saved files found damaged in this process; the next save of one copies it aside first.
    const QSet<QString> &damagedPersistenceFiles() const { return m_damagedPersistenceFiles; }

    // Restores the saved files once; later calls do nothing. start() and every tray operation
    // call it, so the saved state is in memory before it is read or changed.
    void loadIfNeeded();

    // The file tray, in the order the files were added.
    const QList<TrayFile> &files() const { return m_files; }
    // Adds each local regular file to the tray; a file already there refreshes its entry in
    // place. Files that fail are skipped and named in lastError; an import that would take the
    // tray past its capacity adds nothing at all. Saved before it is published.
    void addFiles(const QList<QUrl> &urls);
    static constexpr qsizetype MaximumTrayFiles = 1024;

    // Saved files and their size limits, which bound both what is written and what is read back.
    static QString trayFileName();
    static constexpr qint64 TrayFileLimit = 16 * 1024 * 1024;
    static constexpr qint64 SavedFileLimit = 1024 * 1024;
    const MivoTimerState &timer() const { return m_timer; }
    // Names the current timer run; replaced each time the timer is cancelled.
    QUuid timerActivityIdentifier() const { return m_timerActivityIdentifier; }

    // The in-app notification queue, newest first.
    const QList<MivoNotification> &notifications() const { return m_notifications; }
    // The queue keeps at most this many entries; the oldest are dropped first.
    static constexpr qsizetype MaximumNotifications = 100;
    void setNotifications(const QList<MivoNotification> &notifications);

    // True when the link is a valid notification link and its notification was posted. A link
    // of another scheme, or without the host "notify", is refused without a message.
    bool handleIncomingURL(const QUrl &url);

    // The calendar half.
    void refreshCalendar();
    void setCalendarEnabled(bool enabled);
    bool calendarEnabled() const { return m_calendarEnabled; }
    bool calendarSettingsValid() const { return m_calendarSettingsValid; }
    // Exactly "Authorized" means events may be read.
    QString calendarAuthorization() const { return m_calendarAuthorization; }
    QString preferredCalendarApp() const { return m_preferredCalendarApp; }
    void setPreferredCalendarApp(const QString &app) { m_preferredCalendarApp = app; }
    // Unredacted events of the next seven days.
    const QList<MivoEvent> &upcomingCalendarEvents() const { return m_upcomingCalendarEvents; }
    // The events shown, redacted while details are hidden.
    const QList<MivoEvent> &events() const { return m_events; }
    const std::optional<MivoEventActivity> &eventActivity() const { return m_eventActivity; }
    bool calendarDetailsHidden() const { return m_calendarDetailsHidden; }
    void setCalendarDetailsHidden(bool hidden);
    // Publishes the events (redacted while hidden) and hands the upcoming ones on.
    void publishCalendarPresentation();
    // Recomputes the event in progress or about to start, and raises its alerts.
    void updateCalendarActivity();
    // The event as it may be published: title, place, calendar name and link hidden while
    // details are hidden.
    MivoEvent calendarPresentation(const MivoEvent &event) const;

    // Raised for the finished timer, posted notifications and calendar alerts.
    std::function<void(const MivoHUD &)> onHUD;
    // Receives the upcoming events at every presentation (empty while they may not be read).
    std::function<void(const QList<MivoEvent> &)> onRoutingEvents;

    static QString trayFullText();
    static QString trayOverCapacityText();
    static QString savedTrayOverCapacityText();
    static QString savedTrayEntriesSkippedText();
    static QString trayOverSizeText();
    static QString savedDataOverSizeText();
    static QString localFilesOnlyText();
    static QString regularFileOnlyText();
    static QString fileAccessUnavailableText();

    static QString notificationLinkInvalidText();
    static QString notificationLinkParametersText();
    static QString notificationLinkAuthorizationText();

Q_SIGNALS:
    void objectWillChange();
    void lastErrorChanged(const std::optional<QString> &lastError);
    void lastNoticeChanged(const std::optional<QString> &lastNotice);
    void filesChanged(const QList<TrayFile> &files);
    void timerChanged(const MivoTimerState &timer);
    void notificationsChanged(const QList<MivoNotification> &notifications);
    void calendarEnabledChanged(bool calendarEnabled);
    void calendarAuthorizationChanged(const QString &calendarAuthorization);
    void eventsChanged(const QList<MivoEvent> &events);
    void eventActivityChanged(const std::optional<MivoEventActivity> &eventActivity);
    void calendarDetailsHiddenChanged(bool calendarDetailsHidden);

private:
    QString filePath(const QString &name) const;
    // The decoded content of a saved file; none when it is missing or unusable, the latter
    // marked damaged and reported.
    template<class T> std::optional<T> load(const QString &name);
    // Writes the value as the named file, after copying a damaged original aside. False, with
    // lastError set, when nothing was written.
    template<class T> bool save(const T &value, const QString &name);
    bool saveTray(const QList<TrayFile> &files);
    void markDamaged(const QString &name);
    void setLastNotice(const std::optional<QString> &notice);
    // The canonical location (standardized, links resolved) of a readable local regular file,
    // or none with the sentence saying why not.
    static std::optional<QUrl> regularFile(const QUrl &url, QString *failure);
    // Both URLs name one file: equal canonical paths, or the same device and inode.
    static bool sameFile(const QUrl &a, const QUrl &b);

    // Lets tests put a timer run and a calendar activity in place.
    friend class ActivityControllerTestAccess;

    bool calendarReadable() const;
    QString authorizationText() const;
    void clearCalendarSnapshot();
    void setCalendarAuthorization(const QString &text);

    const Clock &m_clock;
    Scheduler &m_scheduler;
    Platform m_platform;
    BundleInfo m_bundle;
    QString m_dataDirectory;

    bool m_started = false;
    std::optional<QString> m_lastError;
    quint64 m_failureRevision = 0;
    std::optional<QString> m_latestFailureMessage;
    std::optional<QString> m_lastNotice;
    bool m_loaded = false;
    QSet<QString> m_damagedPersistenceFiles;

    QList<TrayFile> m_files;
    MivoTimerState m_timer;
    QUuid m_timerActivityIdentifier = QUuid::createUuid();
    QList<MivoNotification> m_notifications;

    bool m_calendarEnabled = true;
    bool m_calendarSettingsValid = true;
    QString m_calendarAuthorization = QStringLiteral("Not requested");
    QString m_preferredCalendarApp = QStringLiteral("calendar");
    QList<MivoEvent> m_upcomingCalendarEvents;
    QList<MivoEvent> m_events;
    std::optional<MivoEventActivity> m_eventActivity;
    bool m_calendarDetailsHidden = false;
    std::optional<QDateTime> m_lastCalendarActivityCheck;
    quint64 m_calendarReadRevision = 0;
    ScheduledTask m_calendarRead;
    ScheduledTask m_calendarRefreshTimer;
    QList<QMetaObject::Connection> m_observers;
};
