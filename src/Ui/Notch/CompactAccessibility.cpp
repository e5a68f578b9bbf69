#include "Ui/Notch/CompactAccessibility.h"

#include "Base/Clock.h"
#include "Models/MivoDateFormat.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoNotchStyle.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace {

// "h:mm:ss" with hours, else minutes (uncapped) and "ss"; whole seconds rounded up.
QString countdownText(double seconds, bool showsHours)
{
    return MivoNotchStyle::clock(static_cast<qint64>(std::ceil(std::max(0.0, seconds))), showsHours);
}

QString eventSpoken(const MivoEventActivity &activity)
{
    return activity.event.title + QStringLiteral(", ")
        + (activity.phase == MivoEventActivity::Phase::current ? QStringLiteral("ends") : QStringLiteral("starts"))
        + QStringLiteral(" in ") + MivoNotchStyle::duration(double(activity.remainingSeconds));
}

} // namespace

QString CompactAccessibility::activityName(MivoCompactActivity activity) { return displayName(activity); }

QString CompactAccessibility::timerText(const MivoStore &store)
{
    const MivoTimerState &timer = store.compactPresence().timer;
    if (timer.running && timer.endsAt) {
        const QDateTime now = store.clock().now();
        const QDateTime from = std::min(now, *timer.endsAt);
        return countdownText(double(from.msecsTo(*timer.endsAt)) / 1000.0, timer.duration >= 3600);
    }
    return MivoNotchStyle::duration(timer.remaining);
}

QString CompactAccessibility::label(const MivoStore &store)
{
    const QString comma = QStringLiteral(", ");
    const CompactPresence &presence = store.compactPresence();
    if (const std::optional<MivoHUD> &hud = presence.hud) {
        QStringList parts;
        for (const QString &part : {hud->title, hud->subtitle}) {
            if (!part.isEmpty()) {
                parts.append(part);
            }
        }
        return parts.join(comma);
    }
    const CompactPresence::Media &media = presence.media;
    if (presence.peek) {
        return QStringLiteral("New playing item, ") + media.title + comma + media.artist;
    }
    const std::optional<MivoEventActivity> &event = presence.event;
    switch (presence.activity) {
    case MivoCompactActivity::media: {
        const QString base = (media.isPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused")) + comma
            + media.title + comma + media.artist;
        QString calendar;
        if (presence.isVisible(MivoCompactActivity::calendar) && event) {
            calendar = comma + eventSpoken(*event);
        }
        if (presence.isVisible(MivoCompactActivity::timer)) {
            return base + QStringLiteral(", timer ") + timerText(store) + QStringLiteral(" remaining") + calendar;
        }
        return base + calendar;
    }
    case MivoCompactActivity::timer:
        return QStringLiteral("Timer, ") + timerText(store) + QStringLiteral(" remaining");
    case MivoCompactActivity::calendar:
        if (event) {
            return eventSpoken(*event);
        }
        break;
    case MivoCompactActivity::clock:
        break;
    }
    return QStringLiteral("Tessaryn, ") + MivoDateFormat::format(store.clock().now(), u"yMMMdjmm", QString());
}

QList<MivoCompactButton::Action> CompactAccessibility::actions(const QPointer<MivoStore> &self)
{
    QList<MivoCompactButton::Action> actions;
    if (!self) {
        return actions;
    }
    MivoStore &store = *self;
    const std::optional<MivoCompactActivity> dismissActivity = store.compactDismissActivity();
    const std::optional<QString> dismissTarget = store.compactDismissTarget();
    if (dismissActivity && dismissTarget) {
        const QString token = *dismissTarget;
        actions.append(
            {QStringLiteral("Dismiss ") + activityName(*dismissActivity) + QStringLiteral(" Activity"), [self, token] {
                 if (self) {
                     self->dismissCompactActivity(token);
                 }
             }});
    }
    const std::optional<MivoCompactActivity> restoreActivity = store.compactRestoreActivity();
    const std::optional<QString> restoreTarget = store.compactRestoreTarget();
    if (restoreActivity && restoreTarget) {
        const QString token = *restoreTarget;
        actions.append(
            {QStringLiteral("Restore ") + activityName(*restoreActivity) + QStringLiteral(" Activity"), [self, token] {
                 if (self) {
                     self->restoreCompactActivity(token);
                 }
             }});
    }
    return actions;
}
