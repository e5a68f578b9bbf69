/*
 * Declares a media panel that owns neither state nor services: it hands out references reached
 * through the controller and sends commands back to it. A reference taken from a getter therefore
 * doesn't depend on the panel's own storage.
 */
#pragma once

#include "Store/MediaPanel.h"

class MediaController;

// The media panel of the running application: the now-playing controller's record and commands.
class StoreMediaPanel final : public MediaPanel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StoreMediaPanel)
public:
    // The controller must outlive the panel.
    explicit StoreMediaPanel(MediaController &media, QObject *parent = nullptr);

    const MediaState &state() const override;
    std::optional<QString> errorMessage() const override;
    bool openPlayerFailed() const override;
    PlaybackClock &playback() const override;
    const Clock &clock() const override;
    Scheduler &scheduler() const override;
    ArtworkCache &artworkCache() const override;

    void playPause() override;
    void next() override;
    void previous() override;
    bool seek(double position, const std::optional<QString> &target) override;
    bool setPlaybackSpeed(double speed, const QString &source, const QString &itemID) override;
    void copyLink() override;
    void openPlayer() override;
    void toggleShuffle() override;
    void cycleRepeat() override;
    void toggleFavorite() override;
    void refreshFromUser() override;

private:
    // A plain reference can't be null and doesn't notice when its target is destroyed, which is
    // why the controller has to live longer than the panel.
    MediaController &m_media;
};
