#pragma once

#include "Models/MediaState.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class Clock;
class MediaScripts;
class PlaybackClock;

// The published now-playing record and the facts about the item it describes: which reader
// produced it, the playing application, the item identifiers and the seek token. A reader's
// candidate becomes the record only through apply(); later steps of a pass change fields of the
// published record in place. Also carries the user-facing error. Main thread only.
class MediaNowPlaying final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaNowPlaying)
public:
    // The readers, in the order the chain tries them.
    enum class Backend { remote, adapter, script };

    // `scripts` must outlive this record: a new item is announced to it (selectItem).
    MediaNowPlaying(const Clock &clock, MediaScripts &scripts, QObject *parent = nullptr);
    ~MediaNowPlaying() override;

    const MediaState &state() const { return m_state; }
    PlaybackClock &playback() const { return *m_playback; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    // The published error is Open Player's own reason: the player could not be brought forward
    // or opened, so the views must not send the user back to it.
    bool openPlayerFailed() const { return m_openPlayerFailed; }
    // Publishes only a different value; `openPlayer` marks the reason as Open Player's own.
    void setLastError(const std::optional<QString> &message, bool openPlayer = false);

    // A reader's candidate state becomes the published one, completed for its reader. Only
    // differences other than the elapsed time are published; the playback clock is fed always.
    void apply(MediaState next, const std::optional<QString> &bundleID, std::optional<qint32> pid, Backend backend,
               double rate, const QString &identity, const std::optional<QString> &itemID);
    // The empty record, and no item.
    void clear();
    // Publishes a changed copy of the record (an enrichment of the same item).
    void update(MediaState next);
    // The artwork of the current item; publishes only a different value.
    void setArtworkData(const std::optional<QByteArray> &png);
    // Seeking is withdrawn for this item until a reading republishes it.
    void withdrawSeek();

    std::optional<Backend> backend() const { return m_backend; }
    const std::optional<QString> &sourceBundleID() const { return m_sourceBundleID; }
    std::optional<qint32> sourcePID() const { return m_sourcePID; }
    // Equal texts mean the same item of the same source.
    const QString &trackIdentity() const { return m_trackIdentity; }
    const std::optional<QString> &adapterItemID() const { return m_adapterItemID; }
    const std::optional<QString> &remoteItemID() const { return m_remoteItemID; }
    bool remoteSeekSupported() const { return m_remoteSeekSupported; }
    const std::optional<QString> &scriptTrackID() const { return m_scriptTrackID; }
    void setScriptTrackID(const std::optional<QString> &trackID) { m_scriptTrackID = trackID; }

Q_SIGNALS:
    void objectWillChange();
    void stateChanged(const MediaState &state);
    void errorMessageChanged(const std::optional<QString> &errorMessage);
    void openPlayerFailedChanged(bool openPlayerFailed);
    // A new item, or none: whatever was fetched for the previous one no longer applies. Sent
    // before the new record is published.
    void itemReset();

private:
    MediaScripts &m_scripts;
    MediaState m_state;
    std::optional<QString> m_errorMessage;
    bool m_openPlayerFailed = false;
    PlaybackClock *m_playback;
    std::optional<Backend> m_backend;
    bool m_remoteSeekSupported = false;
    std::optional<QString> m_adapterItemID;
    std::optional<QString> m_remoteItemID;
    std::optional<QString> m_sourceBundleID;
    std::optional<qint32> m_sourcePID;
    QString m_trackIdentity;
    std::optional<QString> m_selectedSeekTarget;
    std::optional<QString> m_scriptTrackID;
};
