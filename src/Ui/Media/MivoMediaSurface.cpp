/*
 * Builds a fixed frame once (artwork, an empty text column and at most one playback indicator) and
 * then fills it from the media controller's state. State changes, error changes and new thumbnails
 * all lead to render(), which throws away the labels and the empty state and builds them again.
 * Artwork bytes take a detour: render() hands them to the reader, whose thumbnailChanged signal
 * calls render() again to show the picture and its colour. The empty state and the playing content
 * share the root layout, and one of them shows at a time.
 */
#include "Ui/Media/MivoMediaSurface.h"

#include "Services/Media/MediaController.h"
#include "Ui/Media/LiveWaveformView.h"
#include "Ui/Media/MivoArtwork.h"
#include "Ui/Media/MivoAudioBars.h"
#include "Ui/Media/MivoArtworkReader.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoEmptySurface.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoLockLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

MivoMediaSurface::MivoMediaSurface(MediaController &media, SystemController &system, AudioWaveformController &waveform,
                                   bool showPlaybackIndicator, bool showLiveWaveform, bool condensed, bool locked,
                                   bool musicColorAccent, bool reduceMotion, QWidget *parent)
    : QWidget(parent),
      m_media(media),
      m_system(system),
      m_waveform(waveform),
      m_showPlaybackIndicator(showPlaybackIndicator),
      m_showLiveWaveform(showLiveWaveform),
      m_condensed(condensed),
      m_locked(locked),
      m_musicColorAccent(musicColorAccent),
      m_reduceMotion(reduceMotion)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_root = new QVBoxLayout(this);
    m_root->setContentsMargins(0, 0, 0, 0);
    m_root->setSpacing(0);
    // The artwork stays one view across state changes, so a new image can cross-fade in.
    m_playing = new QWidget(this);
    auto *header = new QHBoxLayout(m_playing);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(condensed ? 9 : 15);
    m_artwork = condensed ? new MivoArtwork(46, 9, m_playing) : new MivoArtwork(54, 12, m_playing);
    m_artwork->setReduceMotion(reduceMotion);
    header->addWidget(m_artwork, 0, Qt::AlignVCenter);
    m_column = new QVBoxLayout();
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(3);
    header->addLayout(m_column, 1);
    header->setAlignment(m_column, Qt::AlignVCenter);
    // The condensed form has no room for a playback indicator.
    if (showPlaybackIndicator && showLiveWaveform && !condensed) {
        // At most one of m_liveWaveform and m_bars is created, and that choice holds for the
        // surface's lifetime; render() tests each pointer before using it.
        m_liveWaveform = new LiveWaveformView(m_waveform, false, QColor(Qt::white), m_playing);
        header->addWidget(m_liveWaveform, 0, Qt::AlignVCenter);
    } else if (showPlaybackIndicator && !condensed) {
        m_bars = new MivoAudioBars(m_playing);
        header->addWidget(m_bars, 0, Qt::AlignVCenter);
    }
    m_root->addWidget(m_playing);
    m_artworkReader = new MivoArtworkReader(m_media.artworkCache(), this);
    connect(m_artworkReader, &MivoArtworkReader::thumbnailChanged, this, &MivoMediaSurface::render);
    connect(&m_media, &MediaController::stateChanged, this, &MivoMediaSurface::render);
    connect(&m_media, &MediaController::errorMessageChanged, this, &MivoMediaSurface::render);
    // The first render has to come last, since it uses the column, the artwork and the reader
    // without checking them for null.
    render();
}

MivoMediaSurface::~MivoMediaSurface() = default;

QString MivoMediaSurface::emptyMessage(bool locked, const std::optional<QString> &errorMessage)
{
    // The lock screen wins over an error: a locked surface gives this text even when the
    // controller has a message. An empty message counts as none.
    if (locked)
        return QStringLiteral("Start playback after unlocking.");
    if (errorMessage && !errorMessage->isEmpty())
        return *errorMessage;
    return QStringLiteral("Play something in your favorite app.");
}

void MivoMediaSurface::render()
{
    // The empty state's "Refresh" can publish a new state at once, from inside its own click.
    MivoLayoutRows::clear(m_column);
    // m_playing sits at index 0 of the root layout and is used again below, so it has to survive
    // this clear; the empty state comes after it.
    if (m_empty) {
        MivoLayoutRows::clear(m_root, 1);
        m_empty = nullptr;
    }

    const MediaState &state = m_media.state();
    // While nothing is available the reader is given no data, whatever artwork the state still
    // carries.
    m_artworkReader->setData(state.available ? state.artworkData : std::nullopt);
    m_playing->setVisible(state.available);
    if (!state.available) {
        std::optional<QString> actionTitle;
        std::function<void()> action;
        if (!m_locked) {
            actionTitle = QStringLiteral("Refresh");
            // The action holds the controller's address rather than this surface or the empty
            // state, which a render during the click replaces.
            action = [media = &m_media] { media->refreshFromUser(); };
        }
        m_empty = new MivoEmptySurface(QStringLiteral("music.note"), QStringLiteral("Nothing playing"),
                                       emptyMessage(m_locked, m_media.errorMessage()), actionTitle, action, this);
        m_root->addWidget(m_empty);
        // Qt does not show a child at once when it is added to a parent already on screen, so
        // widgets made during a render are shown explicitly.
        m_empty->show();
        return;
    }

    m_artwork->setInput(m_artworkReader->thumbnail(),
                        state.sourceBundleIdentifier.isEmpty() ? std::nullopt
                                                               : std::optional(state.sourceBundleIdentifier));
    // The artwork's tint under the music-colour preference; without one the live waveform is
    // mint and the decorative bars white.
    const std::optional<MivoArtworkThumbnail> thumbnail = m_artworkReader->thumbnail();
    const std::optional<QColor> accent = m_musicColorAccent && thumbnail ? std::optional(thumbnail->color())
                                                                         : std::nullopt;
    if (m_liveWaveform)
        m_liveWaveform->configure(state.isPlaying, accent.value_or(MivoNotchStyle::accent(QStringLiteral("mint"))));
    if (m_bars)
        m_bars->configure(state.isPlaying, m_reduceMotion, accent.value_or(QColor(Qt::white)));
    auto *title = new MivoLockLabel(state.title, QString(), MivoFont::system(13, QFont::DemiBold), QColor(Qt::white),
                                    this);
    // Joining the column moves the label under m_playing, the widget that owns the layout, so it
    // hides together with the artwork.
    m_column->addWidget(title);
    title->show();
    // Without an artist no second row is made, and the title alone is centred against the artwork.
    if (!state.artist.isEmpty()) {
        auto *artist = new MivoLockLabel(state.artist, QString(), MivoFont::system(11), MivoNotchStyle::secondary(),
                                         this);
        m_column->addWidget(artist);
        artist->show();
    }
}
