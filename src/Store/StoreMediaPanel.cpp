/*
 * Stands between the media view and the now-playing controller: getters read the controller at the
 * time of the call, commands go straight to it, and three of its signals are repeated as the
 * panel's own. No playback state is cached here, so the panel can't fall out of step with the
 * controller.
 */
#include "Store/StoreMediaPanel.h"

#include "Services/Media/MediaController.h"

StoreMediaPanel::StoreMediaPanel(MediaController &media, QObject *parent) : MediaPanel(parent), m_media(media)
{
    // Signal to signal, with no slot between: the panel's signal is emitted as part of delivering
    // the controller's, and Qt drops the connection when either object is destroyed.
    connect(&m_media, &MediaController::stateChanged, this, &MediaPanel::stateChanged);
    connect(&m_media, &MediaController::errorMessageChanged, this, &MediaPanel::errorMessageChanged);
    connect(&m_media, &MediaController::openPlayerFailedChanged, this, &MediaPanel::openPlayerFailedChanged);
}

const MediaState &StoreMediaPanel::state() const { return m_media.state(); }

std::optional<QString> StoreMediaPanel::errorMessage() const { return m_media.errorMessage(); }

bool StoreMediaPanel::openPlayerFailed() const { return m_media.openPlayerFailed(); }

// A const method can return a mutable reference here because const covers the panel's own members,
// not the object that m_media refers to.
PlaybackClock &StoreMediaPanel::playback() const { return m_media.playback(); }

const Clock &StoreMediaPanel::clock() const { return m_media.clock(); }

Scheduler &StoreMediaPanel::scheduler() const { return m_media.scheduler(); }

ArtworkCache &StoreMediaPanel::artworkCache() const { return m_media.artworkCache(); }

void StoreMediaPanel::playPause() { m_media.playPause(); }

void StoreMediaPanel::next() { m_media.next(); }

void StoreMediaPanel::previous() { m_media.previous(); }

bool StoreMediaPanel::seek(double position, const std::optional<QString> &target)
{
    // The controller's answer is returned unchanged, and so is an empty target passed on; the
    // position isn't checked or clamped on the way.
    return m_media.seek(position, target);
}

bool StoreMediaPanel::setPlaybackSpeed(double speed, const QString &source, const QString &itemID)
{
    return m_media.setPlaybackSpeed(speed, source, itemID);
}

void StoreMediaPanel::copyLink() { m_media.copyLink(); }

void StoreMediaPanel::openPlayer() { m_media.openPlayer(); }

void StoreMediaPanel::toggleShuffle() { m_media.toggleShuffle(); }

void StoreMediaPanel::cycleRepeat() { m_media.cycleRepeat(); }

void StoreMediaPanel::toggleFavorite() { m_media.toggleFavorite(); }

void StoreMediaPanel::refreshFromUser() { m_media.refreshFromUser(); }
