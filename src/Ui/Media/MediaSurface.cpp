/*
 * Assembles the media view and switches it between the playing content and an empty state. The
 * constructor builds the parts once inside m_playing and connects the panel's signals; render()
 * then copies the panel's current state into them, or hides m_playing and adds an EmptySurface
 * after it. Artwork data goes to a reader whose thumbnail supplies both the picture and the accent
 * colour, and a changed thumbnail renders again. The progress row learns from m_playing's show and
 * hide events when it may act.
 */
#include "Ui/Media/MediaSurface.h"

#include "Store/ArtworkReader.h"
#include "Store/MediaPanel.h"
#include "Ui/Common/EmptySurface.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/MiniSlider.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Media/Artwork.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/LiveWaveformView.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/MediaProgress.h"
#include "Ui/Media/MediaTransport.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

namespace {

// The artwork as a plain button that brings the player to the front.
class ArtworkButton final : public QAbstractButton
{
public:
    // Takes over the artwork as its child. With no margin of its own and a fixed size policy, the
    // button stays as large as the picture and does not stretch with the header.
    ArtworkButton(Artwork *artwork, QWidget *parent) : QAbstractButton(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Open media player"));
        auto *row = LayoutRows::row(0);
        setLayout(row);
        artwork->setParent(this);
        row->addWidget(artwork);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    // QAbstractButton leaves paintEvent() pure virtual, so it has to be defined. It draws nothing,
    // because the artwork inside paints itself.
    void paintEvent(QPaintEvent *) override { }
};

} // namespace

MediaSurface::MediaSurface(MediaPanel &media, SystemPanel &system, WaveformPanel &waveform, bool showPlaybackIndicator,
                           bool showLiveWaveform, bool condensed, bool locked, bool musicColorAccent, bool reduceMotion,
                           QWidget *parent)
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
    m_root = LayoutRows::column(0, this);
    // The playing content stays one set of views across state changes: the artwork can
    // cross-fade, the text keeps scrolling and a drag on the slider survives new states.
    m_playing = new QWidget(this);
    m_playing->setAttribute(Qt::WA_TranslucentBackground);
    auto *content = LayoutRows::column(condensed ? 6 : 8, m_playing);

    auto *header = LayoutRows::row(condensed ? 9 : 15);
    m_artwork = condensed ? new Artwork(46, 9, m_playing) : new Artwork(54, 12, m_playing);
    m_artwork->setReduceMotion(reduceMotion);
    // The lock screen gets the bare artwork, without the button around it, so a click there cannot
    // open the player. The actions button below is left out for the same reason, as its menu can
    // open the player too.
    if (locked) {
        header->addWidget(m_artwork, 0, Qt::AlignVCenter);
    } else {
        m_artworkButton = new ArtworkButton(m_artwork, m_playing);
        connect(m_artworkButton, &QAbstractButton::clicked, this, [this] { m_media.openPlayer(); });
        header->addWidget(m_artworkButton, 0, Qt::AlignVCenter);
    }
    m_details = new MediaDetails(media.clock(), media.scheduler(), condensed, locked, m_playing);
    // The stretch of 1 gives the details all the width that the other header items leave.
    header->addWidget(m_details, 1, Qt::AlignVCenter);
    // The condensed form has no room for a playback indicator.
    if (showPlaybackIndicator && showLiveWaveform && !condensed) {
        // At most one of the two indicators is created, so render() tests each pointer. The values
        // given here are placeholders until the first render() sets the playing state and the
        // colour.
        m_liveWaveform = new LiveWaveformView(m_waveform, false, NotchStyle::systemMint(), m_playing);
        header->addWidget(m_liveWaveform, 0, Qt::AlignVCenter);
    } else if (showPlaybackIndicator && !condensed) {
        m_bars = new AudioBars(media.clock(), media.scheduler(), m_playing);
        header->addWidget(m_bars, 0, Qt::AlignVCenter);
    }
    if (!condensed && !locked) {
        m_actions = MediaDetails::makeActionsButton(media, m_playing);
        header->addWidget(m_actions, 0, Qt::AlignVCenter);
    }
    content->addLayout(header);

    m_progress = new MediaProgress(media, locked, m_playing);
    content->addWidget(m_progress);
    m_transport = new MediaTransport(media, system, condensed, locked, m_playing);
    content->addWidget(m_transport);
    // m_playing has to stay the first item of m_root: render() removes what comes after it.
    m_root->addWidget(m_playing);
    // The slider may act only while the content is on screen.
    m_playing->installEventFilter(this);

    m_artworkReader = new ArtworkReader(m_media.artworkCache(), this);
    connect(m_artworkReader, &ArtworkReader::thumbnailChanged, this, &MediaSurface::render);
    // render() passes only the tint to the progress row, so the row has to be told of each new
    // state here. It comes first, so that a drag belonging to another item is dropped before the
    // rest is redrawn.
    connect(&m_media, &MediaPanel::stateChanged, this, [this] {
        m_progress->mediaStateChanged();
        render();
    });
    connect(&m_media, &MediaPanel::errorMessageChanged, this, &MediaSurface::render);
    connect(&m_media, &MediaPanel::openPlayerFailedChanged, this, &MediaSurface::render);
    // Has to be last, since it uses the details, the transport, the progress row and the artwork
    // reader created above.
    render();
}

// The child widgets are destroyed later, by the base class destructor; from here on m_playing's
// events no longer reach this object.
MediaSurface::~MediaSurface() { m_playing->removeEventFilter(this); }

void MediaSurface::setSystemReduceMotion(bool reduce)
{
    if (reduce == m_systemReduceMotion)
        return;
    m_systemReduceMotion = reduce;
    // The artwork keeps this flag apart from the setting passed to the constructor, so it is told
    // directly. The text and the bars get effectiveReduceMotion() from the render that follows.
    m_artwork->setSystemReduceMotion(reduce);
    render();
}

QString MediaSurface::emptyMessage(bool locked, const std::optional<QString> &errorMessage)
{
    // Tested first, so an error message is never shown on the lock screen. Otherwise an error that
    // is present but empty falls through to the general hint instead of leaving a blank line.
    if (locked)
        return QStringLiteral("Start playback after unlocking.");
    if (errorMessage && !errorMessage->isEmpty())
        return *errorMessage;
    return QStringLiteral("Play something in your favorite app.");
}

std::optional<QColor> MediaSurface::accentColor() const
{
    // There is no accent when the setting is off or no thumbnail has been read. Each indicator
    // then uses its own default colour, while the slider is given the empty value as it is.
    const std::optional<ArtworkThumbnail> thumbnail = m_artworkReader->thumbnail();
    if (!m_musicColorAccent || !thumbnail)
        return std::nullopt;
    return thumbnail->color();
}

bool MediaSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The events come both when render() switches m_playing and when a parent is shown or hidden,
    // so the row also stops acting when the whole panel closes. They are only observed here and
    // still reach m_playing.
    if (watched == m_playing) {
        if (event->type() == QEvent::Show)
            m_progress->setOnScreen(true);
        else if (event->type() == QEvent::Hide)
            m_progress->setOnScreen(false);
    }
    return QWidget::eventFilter(watched, event);
}

void MediaSurface::render()
{
    // The empty state's "Refresh" can publish a new state at once, from inside its own click.
    if (m_empty) {
        // Index 1 spares m_playing and removes the empty view behind it. A view that is still
        // needed is built again below, with the current error message.
        LayoutRows::clear(m_root, 1);
        m_empty = nullptr;
    }

    const MediaState &state = m_media.state();
    m_artworkReader->setData(state.available ? state.artworkData : std::nullopt);
    // Hiding content that is on screen also ends a drag, because the hide event leads to
    // setOnScreen(false).
    m_playing->setVisible(state.available);
    if (!state.available) {
        std::optional<QString> actionTitle;
        std::function<void()> action;
        // When locked, both the title and the action stay empty, and the empty state offers no
        // refresh.
        if (!m_locked) {
            actionTitle = QStringLiteral("Refresh");
            // Captures the panel and not the empty view, which the refresh may remove while the
            // click is still running.
            action = [media = &m_media] { media->refreshFromUser(); };
        }
        m_empty = new EmptySurface(QStringLiteral("music.note"), QStringLiteral("Nothing playing"),
                                   emptyMessage(m_locked, m_media.errorMessage()), actionTitle, action, this);
        m_root->addWidget(m_empty);
        // A child added to a parent that is already visible starts out hidden, so it has to be
        // shown explicitly.
        m_empty->show();
        // The artwork, details and transport keep their last content while hidden; the next
        // available state overwrites it.
        return;
    }

    // An empty identifier is passed on as no identifier, so the artwork does not have to tell the
    // two apart.
    m_artwork->setInput(m_artworkReader->thumbnail(),
                        state.sourceBundleIdentifier.isEmpty() ? std::nullopt
                                                               : std::optional(state.sourceBundleIdentifier));
    // Without the artwork's tint the live waveform is mint and the decorative bars white.
    const std::optional<QColor> accent = accentColor();
    if (m_liveWaveform)
        m_liveWaveform->configure(state.isPlaying, accent.value_or(NotchStyle::systemMint()));
    if (m_bars)
        m_bars->configure(state.isPlaying, effectiveReduceMotion(), accent.value_or(QColor(Qt::white)));
    m_details->render(state, m_media.errorMessage(), m_media.openPlayerFailed(), effectiveReduceMotion());
    m_transport->render(state);
    m_progress->slider()->setTint(accent);
}
