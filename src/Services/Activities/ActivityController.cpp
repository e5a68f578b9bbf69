#include "Services/Activities/ActivityController.h"

#include "Services/Calendar/MivoCalendarReader.h"

#include "Models/MivoCalendarSystem.h"
#include "Platform/CalendarStore.h"
#include "Platform/FileAccess.h"
#include "Platform/Sharing.h"
#include "Platform/Workspace.h"
#include "Base/Clock.h"
#include "Base/Published.h"

#include <QtCore/QDir>

using namespace std::chrono_literals;

ActivityController::ActivityController(const Clock &clock, Scheduler &scheduler, const Platform &platform,
                                       BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_clock(clock),
      m_scheduler(scheduler),
      m_platform(platform),
      m_bundle(std::move(bundle)),
      m_dataDirectory(QDir::cleanPath(dataDirectory)),
      m_damagedFiles(m_dataDirectory),
      m_calendarReader(std::make_unique<MivoCalendarReader>(platform.calendarStore, platform.calendarAuthorization)),
      m_currentCalendar(&MivoCalendarSystem::current)
{
    const MivoCalendarSystem calendar = currentCalendar();
    m_calendarToday = calendar.startOfDay(m_clock.now());
    m_selectedCalendarDate = m_calendarToday;
    m_calendarClockTimeZone = calendar.timeZoneIdentifier();
}

ActivityController::~ActivityController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    // A read under way ends before the controller's fields go; its result is then dropped.
    cancelCalendarRead();
    m_calendarReader.reset();
}

QString ActivityController::trayFileName() { return QStringLiteral("activity-tray.json"); }
QString ActivityController::timerFileName() { return QStringLiteral("activity-timer.json"); }
QString ActivityController::settingsFileName() { return QStringLiteral("activity-settings.json"); }

QString ActivityController::trayFullText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. No files from this import were added. Remove some tray files, then try again.");
}

QString ActivityController::trayOverCapacityText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. The previous tray was kept.");
}

QString ActivityController::savedTrayOverCapacityText()
{
    return QStringLiteral("The saved file tray exceeds the ") + QString::number(MaximumTrayFiles)
        + QStringLiteral("-file limit. The original will be preserved before replacement.");
}

QString ActivityController::savedTrayEntriesSkippedText()
{
    return QStringLiteral("The saved file tray contained invalid or duplicate entries. Those entries were skipped; "
                          "the original will be preserved before saving.");
}

QString ActivityController::trayOverSizeText()
{
    return QStringLiteral("The file tray exceeds its 16 MiB saved-data limit, including bookmarks. The previous tray "
                          "was kept. Remove some tray files, then try again.");
}

QString ActivityController::savedDataOverSizeText()
{
    return QStringLiteral("The saved data exceeds the restart read limit. The previous file was kept.");
}

QString ActivityController::localFilesOnlyText()
{
    return QStringLiteral("Only local file URLs are supported. Download the file first.");
}

QString ActivityController::regularFileOnlyText()
{
    return QStringLiteral("Choose an existing regular file, rather than a folder or device.");
}

QString ActivityController::fileAccessUnavailableText()
{
    return QStringLiteral("File access is unavailable. Add the file again using a file picker or Finder.");
}

QString ActivityController::notificationLinkInvalidText() { return QStringLiteral("Invalid notification API URL."); }

QString ActivityController::notificationLinkParametersText()
{
    return QStringLiteral("The notification URL contains unknown or duplicate parameters.");
}

QString ActivityController::notificationLinkAuthorizationText()
{
    return QStringLiteral("Notification URL access is disabled or its authorization token is invalid.");
}

QString ActivityController::notificationLinkContentText()
{
    return QStringLiteral("Provide a title of up to 256 characters or a message of up to 4096 characters.");
}

QString ActivityController::timerDurationText()
{
    return QStringLiteral("Choose a timer duration greater than zero and no longer than one year.");
}

QString ActivityController::timerFinishedTitle() { return QStringLiteral("Timer finished"); }

QString ActivityController::timerFinishedBody() { return QStringLiteral("Your Tessaryn timer has finished."); }

QString ActivityController::emptyNotificationText() { return QStringLiteral("Enter a notification title or message."); }

QString ActivityController::noFileInTrayText() { return QStringLiteral("This file is no longer in the tray."); }

QString ActivityController::emptyTrayShareText()
{
    return QStringLiteral("Add at least one file to the tray before sharing.");
}

QString ActivityController::shareUnderWayText()
{
    return QStringLiteral("Finish the current share before starting another.");
}

QString ActivityController::shareNeedsWindowText()
{
    return QStringLiteral("The share sheet needs a view in an open window.");
}

QString ActivityController::airDropUnavailableText()
{
    return QStringLiteral("AirDrop is unavailable. Enable Wi-Fi and Bluetooth, then try Share or Reveal in Finder.");
}

QString ActivityController::sharingUnavailableText()
{
    return QStringLiteral("Sharing is unavailable. Use Reveal in Finder to pass the files on.");
}

void ActivityController::start()
{
    if (m_started)
        return;
    // Set first, so that the steps below see a started controller.
    m_started = true;
    loadIfNeeded();
    restoreFileAccess();
    refreshCalendar();
    refreshNotificationAuthorization();
    updateTimer();
    updateCountdown();
    scheduleTimerNotification();

    // System events are handled in a later turn of the main loop, and only while started.
    QPointer<ActivityController> self(this);
    auto later = [self, this](void (ActivityController::*reaction)()) {
        return [self, this, reaction] {
            m_scheduler.post([self, reaction] {
                if (self && self->m_started)
                    (self.data()->*reaction)();
            });
        };
    };
    if (m_platform.workspace) {
        m_observers.append(connect(m_platform.workspace, &Workspace::applicationDidBecomeActive, this,
                                   later(&ActivityController::followActivation)));
        m_observers.append(connect(m_platform.workspace, &Workspace::systemClockDidChange, this,
                                   later(&ActivityController::followWallClock)));
        m_observers.append(connect(m_platform.workspace, &Workspace::systemTimeZoneDidChange, this,
                                   later(&ActivityController::followTimeZone)));
        m_observers.append(
            connect(m_platform.workspace, &Workspace::didWake, this, later(&ActivityController::followWallClock)));
    }
    if (m_platform.calendarStore)
        m_observers.append(connect(m_platform.calendarStore, &CalendarStore::changed, this,
                                   later(&ActivityController::refreshCalendar)));
    m_calendarRefreshTimer = m_scheduler.every(60s, 10s, [self, this] {
        m_scheduler.post([self] {
            if (self && self->m_started)
                self->refreshCalendar();
        });
    });
}

void ActivityController::followActivation()
{
    refreshCalendar();
    refreshNotificationAuthorization();
    ++m_timerClockRevision;
    updateTimer();
    updateCountdown();
}

void ActivityController::stop()
{
    m_started = false;
    m_countdown.cancel();
    m_calendarRefreshTimer.cancel();
    cancelCalendarRead();
    // A read still under way is dropped when it returns.
    ++m_calendarReadRevision;
    setRefreshingCalendar(false);
    m_lastCalendarActivityCheck.reset();
    stopCalendarActivityClock();
    for (const QMetaObject::Connection &connection : std::as_const(m_observers))
        disconnect(connection);
    m_observers.clear();
    if (m_authorizationTask) {
        m_authorizationTask->cancelled = true;
        m_authorizationTask.reset();
    }
    cancelCalendarAccessRequest();
    cancelNotificationTasks();
    // Ends any share, then the tray's own accesses; a pending native timer notification stays,
    // so a countdown that ends while the application is not running is still announced.
    endSharing();
    const QHash<QUuid, QUrl> held = std::exchange(m_scopedURLs, {});
    for (const QUrl &url : held)
        stopAccessing(url);
    clearCalendarSnapshot();
}

void ActivityController::setLastError(const std::optional<QString> &message)
{
    publishAlways(this, m_lastError, message, &ActivityController::lastErrorChanged);
    // Callers tell whether an operation failed by the counter, since a failure may repeat the text.
    if (message) {
        ++m_failureRevision;
        m_latestFailureMessage = message;
    }
}

void ActivityController::setLastNotice(const std::optional<QString> &notice)
{
    publishAlways(this, m_lastNotice, notice, &ActivityController::lastNoticeChanged);
}
