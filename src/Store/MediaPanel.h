#pragma once

#include "Models/MediaState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class Clock;
class ArtworkCache;
class PlaybackClock;
class Scheduler;

// What the media views read and the commands they send: the published now-playing record, its
// error and position, and the transport. The store answers for the running application; a test
// answers with plain values. A refused command publishes its reason through errorMessage().
class MediaPanel : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaPanel)
public:
    ~MediaPanel() override = default;

    // --- Published
    virtual const MediaState &state() const = 0;
    virtual std::optional<QString> errorMessage() const = 0;
    // The error is the reason Open Player failed, so the player is no place to retry from.
    virtual bool openPlayerFailed() const = 0;
    // The position between snapshots.
    virtual PlaybackClock &playback() const = 0;
    // What the views time their own motion by.
    virtual const Clock &clock() const = 0;
    virtual Scheduler &scheduler() const = 0;
    // The thumbnail cache every view of this record shares.
    virtual ArtworkCache &artworkCache() const = 0;

    // --- Commands
    virtual void playPause() = 0;
    virtual void next() = 0;
    virtual void previous() = 0;
    // `target` is the seekTarget the caller saw. Whether it was sent.
    virtual bool seek(double position, const std::optional<QString> &target) = 0;
    // `source` and `itemID` identify the item the caller saw. Whether the change was sent.
    virtual bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID) = 0;
    virtual void copyLink() = 0;
    virtual void openPlayer() = 0;
    virtual void toggleShuffle() = 0;
    virtual void cycleRepeat() = 0;
    virtual void toggleFavorite() = 0;
    // A read the user asked for.
    virtual void refreshFromUser() = 0;

Q_SIGNALS:
    void stateChanged(const MediaState &state);
    void errorMessageChanged(const std::optional<QString> &errorMessage);
    void openPlayerFailedChanged(bool openPlayerFailed);

protected:
    explicit MediaPanel(QObject *parent) : QObject(parent) { }
};
