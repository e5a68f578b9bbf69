#pragma once

#include <QtWidgets/QWidget>

class AudioWaveformController;
class MediaController;
class LiveWaveformView;
class MivoArtwork;
class MivoAudioBars;
class MivoArtworkReader;
class MivoEmptySurface;
class QHBoxLayout;
class QVBoxLayout;
class SystemController;

// The now-playing view of the expanded panel and the lock-screen widget. While nothing plays it
// shows the empty state; on the lock screen that state asks to start playback after unlocking
// and offers no action. While media plays it shows the artwork beside the title and the artist.
class MivoMediaSurface final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoMediaSurface)

public:
    // The controllers must outlive the surface.
    MivoMediaSurface(MediaController &media, SystemController &system, AudioWaveformController &waveform,
                     bool showPlaybackIndicator, bool showLiveWaveform, bool condensed, bool locked,
                     bool musicColorAccent, bool reduceMotion, QWidget *parent = nullptr);
    ~MivoMediaSurface() override;

    bool locked() const { return m_locked; }
    bool condensed() const { return m_condensed; }
    bool showPlaybackIndicator() const { return m_showPlaybackIndicator; }
    bool showLiveWaveform() const { return m_showLiveWaveform; }
    bool musicColorAccent() const { return m_musicColorAccent; }
    bool reduceMotion() const { return m_reduceMotion; }

    // The empty state while nothing plays, else null.
    MivoEmptySurface *emptySurface() const { return m_empty; }
    // The artwork view, shown while media plays.
    MivoArtwork *artwork() const { return m_artwork; }
    MivoArtworkReader *artworkReader() const { return m_artworkReader; }
    // The playback indicator: the live waveform or the decorative bars, or neither.
    LiveWaveformView *liveWaveform() const { return m_liveWaveform; }
    MivoAudioBars *bars() const { return m_bars; }

    static QString emptyMessage(bool locked, const std::optional<QString> &errorMessage);

private:
    void render();

    MediaController &m_media;
    SystemController &m_system;
    AudioWaveformController &m_waveform;
    bool m_showPlaybackIndicator;
    bool m_showLiveWaveform;
    bool m_condensed;
    bool m_locked;
    bool m_musicColorAccent;
    bool m_reduceMotion;
    QVBoxLayout *m_root = nullptr;
    QWidget *m_playing = nullptr;
    QVBoxLayout *m_column = nullptr;
    MivoEmptySurface *m_empty = nullptr;
    MivoArtwork *m_artwork = nullptr;
    MivoArtworkReader *m_artworkReader = nullptr;
    LiveWaveformView *m_liveWaveform = nullptr;
    MivoAudioBars *m_bars = nullptr;
};
