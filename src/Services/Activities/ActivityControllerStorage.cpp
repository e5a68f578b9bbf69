// The activity controller's saved settings and timer, restored once.

#include "Services/Activities/ActivityController.h"

#include "Services/Activities/ActivityStorage.h"

#include "Platform/NativeNotifications.h"
#include "Base/Clock.h"
#include "Base/MivoError.h"
#include "Base/MivoPrivateFile.h"
#include "Base/MivoPseudoFiles.h"
#include "Base/Published.h"
#include "Base/UniqueFd.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype TokenLength = 64;

// 64 characters, each a digit or a lower-case letter a to f.
bool isValidToken(const QString &token)
{
    // Counted in UTF-8 bytes: a character outside ASCII takes several, none of them in the
    // accepted ranges, so 64 accepted bytes are also 64 characters.
    const QByteArray bytes = token.toUtf8();
    if (bytes.size() != TokenLength)
        return false;
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

} // namespace

// Without a saved file m_settings stays as it is, and the notification flag and the authorization
// are still published from it.
void ActivityController::restoreSettings()
{
    const QString name = settingsFileName();
    if (const std::optional<ActivitySettings> saved = m_storage->load<ActivitySettings>(name))
        m_settings = *saved;
    if (m_settings.incomingURLToken && !isValidToken(*m_settings.incomingURLToken)) {
        // Dropped in memory only: the file keeps it until the next settings save copies it aside.
        m_settings.incomingURLToken.reset();
        m_storage->markDamaged(name);
        setLastError(
            QStringLiteral("The saved notification API token is invalid. Enable the API again to create a new token."));
    }
    setNativeNotificationsFlag(m_settings.nativeNotificationsEnabled);
    // Comes after the token check, so a token dropped above is published as "Disabled".
    publishIfChanged(this, m_incomingURLAuthorization,
                     m_settings.incomingURLToken ? QStringLiteral("Authorized") : QStringLiteral("Disabled"),
                     &ActivityController::incomingURLAuthorizationChanged);
}

// Takes over the saved timer only when its values fit together. Otherwise the timer in memory is
// left alone, the file is marked as damaged and the user is told.
void ActivityController::restoreTimer()
{
    const QString name = timerFileName();
    const std::optional<MivoTimerState> saved = m_storage->load<MivoTimerState>(name);
    if (!saved) {
        removeTimerNotification(false);
        return;
    }
    MivoTimerState timer = *saved;
    const bool validIdentifier = timer.notificationIdentifier
        && isTimerNotificationIdentifier(*timer.notificationIdentifier);
    // Comparisons with a value that is not a number are false, so such a value fails each test.
    const QDateTime now = m_clock.now();
    const double duration = timer.duration;
    bool valid = std::isfinite(duration) && duration >= 0 && duration <= MaximumTimerSeconds
        && std::isfinite(timer.remaining) && timer.remaining >= 0 && timer.remaining <= duration
        && (!timer.endsAt || timer.endsAt->isValid());
    if (valid && timer.running) {
        // The end may lie up to one second beyond the duration: for 300 seconds, an end 300.8
        // seconds away passes and one 302 seconds away is refused. An end already past gives a
        // negative number and passes, so a countdown that ran out while the application was closed
        // is still restored.
        valid = duration > 0 && timer.endsAt && double(now.msecsTo(*timer.endsAt)) / 1000.0 <= duration + 1.0;
    }

    if (!valid) {
        // The refused timer's notification could still be pending and announce its end. Only an
        // identifier that passed the timer check is used, so a damaged file cannot remove some
        // other notification.
        if (validIdentifier) {
            if (NativeNotifications *center = nativeNotificationCenter())
                center->removePending({*timer.notificationIdentifier});
        }
        m_storage->markDamaged(name);
        setLastError(QStringLiteral("The saved timer is invalid. Start a new timer to replace it."));
        return;
    }

    bool rewrite = false;
    // An end time means something only while the countdown runs; a timer at rest is described by
    // `remaining`.
    if (!timer.running)
        timer.endsAt.reset();
    // A running timer needs an identifier for its notification. A new one is also written to the
    // file, so that the next launch finds the same one; a timer at rest just loses the unusable
    // text.
    if (!validIdentifier) {
        if (timer.running) {
            timer.notificationIdentifier = QStringLiteral("Tessaryn.timer.") + MivoJson::uuidText(QUuid::createUuid());
            rewrite = true;
        } else {
            timer.notificationIdentifier.reset();
        }
    }
    // Published before the save, because saveTimer() writes m_timer and not this local copy.
    publishTimer(timer);
    if (rewrite)
        saveTimer();
    // A paused or finished timer has no pending native notification.
    if (!m_timer.running)
        removeTimerNotification(false);
}

bool ActivityController::saveTimer() { return m_storage->save(m_timer, timerFileName()); }

bool ActivityController::saveSettings() { return m_storage->save(m_settings, settingsFileName()); }

