#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <optional>

class MediaPanel;
class LiveWaveformView;
class Artwork;
class AudioBars;
class ArtworkReader;
class EmptySurface;
class IconButton;
class MediaDetails;
class MediaProgress;
class MediaTransport;
class QAbstractButton;
class QVBoxLayout;
class SystemPanel;
class WaveformPanel;

// The now-playing view of the expanded panel and the lock-screen widget. While nothing plays it
// shows the empty state; on the lock screen that state asks to start playback after unlocking
// and offers no action. While media plays it shows a header (artwork, title and artist with
// their badges, the playback indicator, the actions menu), the progress row with scrubbing and
// the transport row. Every user action goes to the media panel; the surface keeps only
// the scrub and popover state of the instance on screen.
class MediaSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaSurface)

public:
    // The panels must outlive the surface.
    MediaSurface(MediaPanel &media, SystemPanel &system, WaveformPanel &waveform, bool showPlaybackIndicator,
                 bool showLiveWaveform, bool condensed, bool locked, bool musicColorAccent, bool reduceMotion,
                 QWidget *parent = nullptr);
    ~MediaSurface() override;

    bool locked() const { return m_locked; }
    bool condensed() const { return m_condensed; }
    bool showPlaybackIndicator() const { return m_showPlaybackIndicator; }
    bool showLiveWaveform() const { return m_showLiveWaveform; }
    bool musicColorAccent() const { return m_musicColorAccent; }
    bool reduceMotion() const { return m_reduceMotion; }
    // The system's reduce-motion setting, as the creator reads it.
    void setSystemReduceMotion(bool reduce);
    bool effectiveReduceMotion() const { return m_reduceMotion || m_systemReduceMotion; }

    // The empty state while nothing plays, else null.
    EmptySurface *emptySurface() const { return m_empty; }
    // The playing content (header, progress, transport); hidden while nothing plays.
    QWidget *content() const { return m_playing; }
    // The artwork view, shown while media plays, and the button around it (null when locked).
    Artwork *artwork() const { return m_artwork; }
    QAbstractButton *artworkButton() const { return m_artworkButton; }
    ArtworkReader *artworkReader() const { return m_artworkReader; }
    // The playback indicator: the live waveform or the decorative bars, or neither.
    LiveWaveformView *liveWaveform() const { return m_liveWaveform; }
    AudioBars *bars() const { return m_bars; }
    MediaDetails *details() const { return m_details; }
    // "More playback actions": full unlocked form only.
    IconButton *actionsButton() const { return m_actions; }
    MediaProgress *progress() const { return m_progress; }
    MediaTransport *transport() const { return m_transport; }
    // The artwork's colour when the music-colour preference is on and a thumbnail is shown.
    std::optional<QColor> accentColor() const;

    static QString emptyMessage(bool locked, const std::optional<QString> &errorMessage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();

    MediaPanel &m_media;
    SystemPanel &m_system;
    WaveformPanel &m_waveform;
    bool m_showPlaybackIndicator;
    bool m_showLiveWaveform;
    bool m_condensed;
    bool m_locked;
    bool m_musicColorAccent;
    bool m_reduceMotion;
    bool m_systemReduceMotion = false;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_playing = nullptr;
    EmptySurface *m_empty = nullptr;
    Artwork *m_artwork = nullptr;
    QAbstractButton *m_artworkButton = nullptr;
    ArtworkReader *m_artworkReader = nullptr;
    LiveWaveformView *m_liveWaveform = nullptr;
    AudioBars *m_bars = nullptr;
    MediaDetails *m_details = nullptr;
    IconButton *m_actions = nullptr;
    MediaProgress *m_progress = nullptr;
    MediaTransport *m_transport = nullptr;
};
