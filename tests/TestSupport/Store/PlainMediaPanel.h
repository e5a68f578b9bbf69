/*
 * Backs media views with public fields: getters return them directly, and commands only append a
 * line to `sent` without touching `media`. A test therefore changes the fields itself and then
 * calls publish(), since setting a field emits nothing. Clock, scheduler and playback all rest on
 * the one VirtualTime passed in, which must outlive the panel.
 */
#pragma once

#include "Models/MediaState.h"
#include "Models/PlaybackClock.h"
#include "Services/Media/ArtworkCache.h"
#include "Store/MediaPanel.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The media panel as plain values a test sets, for the media views tested on their own: publish()
// announces the record, and every command is written down in `sent` ("next", "seek 12 T1", …).
class PlainMediaPanel final : public MediaPanel
{
public:
    explicit PlainMediaPanel(VirtualTime &time) : MediaPanel(nullptr), m_time(time), m_playback(time) { }

    const MediaState &state() const override { return media; }
    std::optional<QString> errorMessage() const override { return error; }
    bool openPlayerFailed() const override { return errorFromOpenPlayer; }
    PlaybackClock &playback() const override { return m_playback; }
    const Clock &clock() const override { return m_time; }
    Scheduler &scheduler() const override { return m_time; }
    ArtworkCache &artworkCache() const override { return m_cache; }

    void playPause() override { sent.append(QStringLiteral("playPause")); }
    void next() override { sent.append(QStringLiteral("next")); }
    void previous() override { sent.append(QStringLiteral("previous")); }
    bool seek(double position, const std::optional<QString> &target) override
    {
        // A missing target is written as a dash: position 12.5 without one gives "seek 12.5 -".
        sent.append(QStringLiteral("seek %1 %2").arg(position).arg(target.value_or(QStringLiteral("-"))));
        return true;
    }
    bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID) override
    {
        // Source and item go in through one arg call, so a "%3" inside the source is not replaced
        // by the item. Speed 1.5 with "S" and "T1" gives "speed 1.5 S T1".
        sent.append(QStringLiteral("speed %1 %2 %3").arg(speed).arg(source, itemID));
        return true;
    }
    void copyLink() override { sent.append(QStringLiteral("copyLink")); }
    void openPlayer() override { sent.append(QStringLiteral("openPlayer")); }
    void toggleShuffle() override { sent.append(QStringLiteral("toggleShuffle")); }
    void cycleRepeat() override { sent.append(QStringLiteral("cycleRepeat")); }
    void toggleFavorite() override { sent.append(QStringLiteral("toggleFavorite")); }
    void refreshFromUser() override { sent.append(QStringLiteral("refresh")); }

    // Announces `media` (and the error) as the store does after a change.
    void publish()
    {
        // Emits all three signals whether or not a value changed. Set every field beforehand: a
        // slot on the first signal may already read the others through the getters.
        Q_EMIT stateChanged(media);
        Q_EMIT openPlayerFailedChanged(errorFromOpenPlayer);
        Q_EMIT errorMessageChanged(error);
    }

    MediaState media;
    std::optional<QString> error;
    bool errorFromOpenPlayer = false;
    // Commands in call order; nothing here empties the list, so a test that checks in stages
    // clears it itself.
    QStringList sent;

private:
    VirtualTime &m_time;
    // Mutable because the const getters hand out non-const references.
    mutable PlaybackClock m_playback;
    mutable ArtworkCache m_cache;
};
