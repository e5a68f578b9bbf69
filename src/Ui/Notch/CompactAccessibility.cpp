/*
 * Builds the spoken texts from the store's state at the moment of the call and keeps nothing
 * itself. label() takes the first case that applies: a HUD, then a peeked item, then the current
 * activity, with the date and time as the last resort; timerText() supplies its timer part.
 * actions() pairs each activity on offer with its target token, so a later press acts on the
 * target that was offered when the list was built.
 */
#include "Ui/Notch/CompactAccessibility.h"

#include "Base/Clock.h"
#include "Models/DateFormat.h"
#include "Store/Store.h"
#include "Ui/Common/NotchStyle.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace {

// "h:mm:ss" with hours, else minutes (uncapped) and "ss"; whole seconds rounded up.
QString countdownText(double seconds, bool showsHours)
{
    // Time below zero counts as zero; 61.2 seconds becomes 62, so zero is reached only when no
    // time is left.
    return NotchStyle::clock(static_cast<qint64>(std::ceil(std::max(0.0, seconds))), showsHours);
}

QString eventSpoken(const EventActivity &activity)
{
    return activity.event.title + QStringLiteral(", ")
        + (activity.phase == EventActivity::Phase::current ? QStringLiteral("ends") : QStringLiteral("starts"))
        + QStringLiteral(" in ") + NotchStyle::duration(double(activity.remainingSeconds));
}

} // namespace

QString CompactAccessibility::activityName(CompactActivity activity) { return displayName(activity); }

QString CompactAccessibility::timerText(const Store &store)
{
    const TimerState &timer = store.compactPresence().timer;
    if (timer.running && timer.endsAt) {
        const QDateTime now = store.clock().now();
        // Once the deadline has passed both ends are the same instant, which gives 0 rather than a
        // negative time.
        const QDateTime from = std::min(now, *timer.endsAt);
        // The timer's full length decides on hours, not the time left: a 3600-second timer keeps
        // the form with hours down to its last seconds.
        return countdownText(double(from.msecsTo(*timer.endsAt)) / 1000.0, timer.duration >= 3600);
    }
    // Without a running deadline the stored remainder is spoken as a duration instead of a
    // countdown.
    return NotchStyle::duration(timer.remaining);
}

QString CompactAccessibility::label(const Store &store)
{
    const QString comma = QStringLiteral(", ");
    const CompactPresence &presence = store.compactPresence();
    if (const std::optional<HUD> &hud = presence.hud) {
        QStringList parts;
        for (const QString &part : {hud->title, hud->subtitle}) {
            // Empty parts are left out so that the join leaves no stray comma; with both empty the
            // label is empty too.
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
    const std::optional<EventActivity> &event = presence.event;
    switch (presence.activity) {
    case CompactActivity::media: {
        const QString base = (media.isPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused")) + comma
            + media.title + comma + media.artist;
        QString calendar;
        // Being visible is not enough: the event is optional and is dereferenced below.
        if (presence.isVisible(CompactActivity::calendar) && event) {
            calendar = comma + eventSpoken(*event);
        }
        if (presence.isVisible(CompactActivity::timer)) {
            return base + QStringLiteral(", timer ") + timerText(store) + QStringLiteral(" remaining") + calendar;
        }
        return base + calendar;
    }
    case CompactActivity::timer:
        return QStringLiteral("Timer, ") + timerText(store) + QStringLiteral(" remaining");
    case CompactActivity::calendar:
        if (event) {
            return eventSpoken(*event);
        }
        // A calendar activity without an event is spoken like the clock, by the text after the
        // switch.
        break;
    case CompactActivity::clock:
        break;
    }
    return QStringLiteral("Tessaryn, ") + DateFormat::format(store.clock().now(), u"yMMMdjmm", QString());
}

QList<CompactButton::Action> CompactAccessibility::actions(const QPointer<Store> &self)
{
    QList<CompactButton::Action> actions;
    if (!self) {
        return actions;
    }
    Store &store = *self;
    const std::optional<CompactActivity> dismissActivity = store.compactDismissActivity();
    const std::optional<QString> dismissTarget = store.compactDismissTarget();
    if (dismissActivity && dismissTarget) {
        const QString token = *dismissTarget;
        // The lambda copies the QPointer, which turns null when the store is destroyed; the local
        // reference would dangle by then.
        actions.append(
            {QStringLiteral("Dismiss ") + activityName(*dismissActivity) + QStringLiteral(" Activity"), [self, token] {
                 if (self) {
                     self->dismissCompactActivity(token);
                 }
             }});
    }
    const std::optional<CompactActivity> restoreActivity = store.compactRestoreActivity();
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
