#pragma once

#include "Models/ActivityModels.h"
#include "Models/CompactActivity.h"
#include "Models/EventActivity.h"
#include "Models/HUD.h"
#include "Models/SystemState.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

// What the collapsed panel shows and the readings its rows draw, as the store decided it: the
// HUD, else the song-change peek, else the compact activity, with the activities visible beside
// it. The store publishes it whenever any part changes, so a view reads this one value instead
// of asking the controllers, and redraws once per change of what it shows (not for playback
// progress and other readings the panel does not show).
struct CompactPresence
{
    // What plays, as far as the compact rows and the peek show it.
    struct Media
    {
        bool available = false;
        bool isPlaying = false;
        QString title;
        QString artist;
        QString source;
        QString sourceBundleIdentifier;
        std::optional<QByteArray> artworkData;
        bool operator==(const Media &other) const
        {
            // The same bytes are most often the same shared copy: no need to compare them all.
            const bool sameArtwork = artworkData.has_value() == other.artworkData.has_value()
                && (!artworkData || artworkData->isSharedWith(*other.artworkData)
                    || *artworkData == *other.artworkData);
            return available == other.available && isPlaying == other.isPlaying && title == other.title
                && artist == other.artist && source == other.source
                && sourceBundleIdentifier == other.sourceBundleIdentifier && sameArtwork;
        }
    };

    // The system readings the rows and the expanded sections depend on.
    struct System
    {
        bool locked = false;
        // The lock state is confirmed; while it is not, the system's note on why, if any.
        bool lockKnown = false;
        std::optional<QString> lockNote;
        // Focus is available and on (the preference is the view's to apply).
        bool focusOn = false;
        // A battery is there and read.
        bool batteryShown = false;
        int batteryPercent = 0;
        bool charging = false;
        bool operator==(const System &) const = default;

        // The readings of a system snapshot.
        static System of(const SystemState &state)
        {
            System system;
            system.locked = state.isLocked;
            system.lockKnown = state.lockStateKnown;
            const auto note = state.capabilityMessages.constFind(QStringLiteral("lock"));
            if (note != state.capabilityMessages.cend())
                system.lockNote = note.value();
            system.focusOn = state.focusAvailable && state.focusEnabled;
            system.batteryShown = state.hasBattery && state.batteryAvailable;
            system.batteryPercent = state.batteryPercent;
            system.charging = state.isCharging;
            return system;
        }
    };

    std::optional<HUD> hud;
    // The song-change peek shows (and no HUD).
    bool peek = false;
    CompactActivity activity = CompactActivity::clock;
    // The visible activities, in the order media, timer, calendar.
    QList<CompactActivity> visible;
    // Only the clock would show, and the user asked to hide it.
    bool hidesWhenIdle = false;

    Media media;
    System system;
    TimerState timer;
    std::optional<EventActivity> event;
    bool calendarEnabled = false;
    bool calendarDetailsHidden = false;

    bool isVisible(CompactActivity activity) const { return visible.contains(activity); }
    // A row and the spoken text show the event's countdown: the calendar is the activity, or a
    // line beside the media; never under a HUD or the peek.
    bool showsEventCountdown() const
    {
        return event && !hud && !peek
            && (activity == CompactActivity::calendar
                || (activity == CompactActivity::media && isVisible(CompactActivity::calendar)));
    }
    bool operator==(const CompactPresence &) const = default;

    // `after` is `before` with only the event's countdown moved on.
    static bool countdownAlone(const CompactPresence &before, const CompactPresence &after)
    {
        if (!before.event || !after.event || before.event->remainingSeconds == after.event->remainingSeconds)
            return false;
        CompactPresence same = after;
        same.event->remainingSeconds = before.event->remainingSeconds;
        return same == before;
    }
};
