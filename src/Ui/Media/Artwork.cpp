/*
 * Decides which artwork image is shown and when a change fades. Inputs from setInput(), the motion
 * switches and show events lead to updateArtwork(), which compares them with two retained slots
 * and either settles on one image, starts a fade or waits for a decode. render() passes the slots
 * to a child ArtworkTransitionView while motion is allowed, and otherwise removes it so that
 * paintEvent() draws. The child reports the end of a fade to fadeCompleted(), which frees the
 * hidden slot and looks at the input again. A revision number ties each report to its fade.
 */
#include "Ui/Media/Artwork.h"

#include "Ui/Common/Symbol.h"
#include "Ui/Media/ArtworkTransitionView.h"

#include <QtCore/QTimer>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {

// Compares identity, not pixels: copies of one QImage share a key, while two separate decodes of
// the same picture count as different.
bool sameImage(const ArtworkThumbnail &a, const ArtworkThumbnail &b)
{
    return a.image.cacheKey() == b.image.cacheKey();
}

QColor white(double opacity)
{
    QColor colour(Qt::white);
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

Artwork::Artwork(double size, double radius, QWidget *parent) : QWidget(parent), m_size(size), m_radius(radius)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(sizeHint());
    m_decodeGapTimer = new QTimer(this);
    m_decodeGapTimer->setSingleShot(true);
    m_decodeGapTimer->setInterval(DecodeGapMilliseconds);
    connect(m_decodeGapTimer, &QTimer::timeout, this, [this] {
        // The new image took too long: the placeholder replaces the retained one.
        if (!m_decodeGap)
            return;
        m_decodeGap.reset();
        settle(std::nullopt);
    });
}

Artwork::~Artwork() = default;

ArtworkTransitionView *Artwork::transition() const { return m_transition.data(); }

QSize Artwork::sizeHint() const
{
    // Rounded up so that a fractional size isn't cut: 40.5 gives a 41-pixel edge.
    const int edge = int(std::ceil(m_size));
    return QSize(edge, edge);
}

void Artwork::setGeometrySize(double size, double radius)
{
    if (size == m_size && radius == m_radius)
        return;
    m_size = size;
    m_radius = radius;
    setFixedSize(sizeHint());
    render();
}

bool Artwork::motionAllowed() const { return !m_reduceMotion && !m_systemReduceMotion && isEnabled(); }

bool Artwork::hasSource() const { return m_sourceIdentifier && !m_sourceIdentifier->isEmpty(); }

// m_showsSecond names the slot on top, and hidden() is the other one. Flipping that flag swaps
// their roles without moving any image.
const std::optional<Artwork::RetainedArtwork> &Artwork::displayed() const { return m_showsSecond ? m_second : m_first; }

std::optional<Artwork::RetainedArtwork> &Artwork::hidden() { return m_showsSecond ? m_first : m_second; }

// True while the slot on top belongs to the current source, which is the condition for keeping the
// old image or fading from it.
bool Artwork::hasRetainedSource() const
{
    return hasSource() && displayed() && displayed()->source == *m_sourceIdentifier;
}

std::optional<ArtworkThumbnail> Artwork::displayedThumbnail() const
{
    // The caller's thumbnail wins. The retained one stands in only while the same source has no
    // thumbnail, as in the decode gap.
    if (m_thumbnail)
        return m_thumbnail;
    if (hasRetainedSource())
        return displayed()->thumbnail;
    return std::nullopt;
}

void Artwork::setInput(const std::optional<ArtworkThumbnail> &thumbnail, const std::optional<QString> &sourceIdentifier)
{
    // Two empty thumbnails count as the same. Repeating an input must not disturb a running fade
    // or wait.
    const bool sameThumbnail = thumbnail.has_value() == m_thumbnail.has_value()
        && (!thumbnail || sameImage(*thumbnail, *m_thumbnail));
    const bool sameInput = sameThumbnail && sourceIdentifier == m_sourceIdentifier;
    m_thumbnail = thumbnail;
    m_sourceIdentifier = sourceIdentifier;
    if (sameInput)
        return;
    updateArtwork();
}

void Artwork::setReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_reduceMotion)
        return;
    m_reduceMotion = reduceMotion;
    // A null event only re-evaluates the motion state and skips the base class.
    changeEvent(nullptr);
}

void Artwork::setSystemReduceMotion(bool reduceMotion)
{
    if (reduceMotion == m_systemReduceMotion)
        return;
    m_systemReduceMotion = reduceMotion;
    changeEvent(nullptr);
}

void Artwork::changeEvent(QEvent *event)
{
    if (event)
        QWidget::changeEvent(event);
    // Change events come for many reasons, so only a flip of this combined state goes further.
    const bool reduced = !motionAllowed();
    if (reduced == m_lastReduced)
        return;
    m_lastReduced = reduced;
    // Reduced motion settles a running fade at once, on the current thumbnail.
    if (reduced)
        updateArtwork();
    else
        render();
}

void Artwork::setDecodeGap(bool running)
{
    if (!running) {
        m_decodeGap.reset();
        m_decodeGapTimer->stop();
        return;
    }
    // A wait already running is left alone.
    if (m_decodeGap)
        return;
    // Only the presence of this id is tested; it marks the wait as running.
    m_decodeGap = QUuid::createUuid();
    m_decodeGapTimer->start();
}

// Brings the slots in line with the input. No source empties them, and a thumbnail is settled on
// or faded to. A missing thumbnail keeps the old image for the decode gap, provided the source is
// unchanged. Repeated calls with the same input are harmless, which fadeCompleted() relies on.
void Artwork::updateArtwork()
{
    if (!hasSource()) {
        setDecodeGap(false);
        settle(std::nullopt);
        return;
    }
    const QString source = *m_sourceIdentifier;
    if (m_thumbnail) {
        setDecodeGap(false);
        const RetainedArtwork artwork{source, *m_thumbnail};
        if (!hasRetainedSource() || !motionAllowed()) {
            settle(artwork);
            return;
        }
        if (displayed() && sameImage(displayed()->thumbnail, *m_thumbnail))
            return;
        // The wanted image is the one being faded out, as when the input goes from A to B and back
        // to A mid-fade. Flipping the slots turns the fade round.
        if (hidden() && sameImage(hidden()->thumbnail, *m_thumbnail)) {
            startFade();
            return;
        }
        // A fade is under way; its completion looks again.
        if (m_fadePhase.kind != FadePhase::Kind::idle)
            return;
        // Both slots are in use during a fade, so the hidden one may be overwritten only when
        // idle.
        hidden() = artwork;
        startFade();
        return;
    }
    if (hasRetainedSource()) {
        setDecodeGap(true);
        if (motionAllowed()) {
            render();
            return;
        }
        // Copied because settle() takes a reference and rewrites both slots.
        const std::optional<RetainedArtwork> kept = displayed();
        settle(kept);
        return;
    }
    setDecodeGap(false);
    settle(std::nullopt);
}

// With A in the first slot and B newly in the second, the flag turns true and B fades in above A.
// The next image, C, goes into the first slot, the flag turns false, and B fades out to uncover
// it.
void Artwork::startFade()
{
    ++m_fadeRevision;
    m_fadePhase = FadePhase{FadePhase::Kind::fading, m_fadeRevision};
    m_showsSecond = !m_showsSecond;
    render();
}

// Ends up with a single image in the first slot, or with none for the placeholder, and no fade.
void Artwork::settle(const std::optional<RetainedArtwork> &artwork)
{
    // The new revision makes a completion still under way for an older one harmless.
    ++m_fadeRevision;
    m_fadePhase = FadePhase{};
    m_first = artwork;
    m_second.reset();
    m_showsSecond = false;
    render();
}

void Artwork::fadeCompleted(quint64 revision)
{
    // A report counts only for the latest revision while it is still fading, so a fade that was
    // replaced or settled can't clear a slot.
    if (revision != m_fadeRevision || m_fadePhase != FadePhase{FadePhase::Kind::fading, revision})
        return;
    m_fadePhase = FadePhase{FadePhase::Kind::completed, revision};
    hidden().reset();
    m_fadePhase = FadePhase{};
    // Picks up a thumbnail that arrived during the fade.
    updateArtwork();
}

void Artwork::render()
{
    if (motionAllowed() && hasRetainedSource()) {
        if (!m_transition) {
            m_transition = new ArtworkTransitionView(this);
            m_transition->setGeometry(rect());
            m_transition->show();
        }
        const QString source = *m_sourceIdentifier;
        // A slot left from another source is passed on as a null image, so it is never drawn under
        // the current one.
        const auto image = [&source](const std::optional<RetainedArtwork> &slot) {
            return slot && slot->source == source ? slot->thumbnail.image : QImage();
        };
        const bool fading = m_fadePhase == FadePhase{FadePhase::Kind::fading, m_fadeRevision};
        m_transition->setCornerRadius(m_radius);
        QPointer<Artwork> self(this);
        m_transition->configure(image(m_first), image(m_second), m_showsSecond, source, m_fadeRevision, fading,
                                [self](quint64 revision) {
                                    if (self)
                                        self->fadeCompleted(revision);
                                });
    } else if (m_transition) {
        // Taken down: retired first, so nothing it started can report any more.
        m_transition->retire();
        // The QPointer turns null by itself here, which hands drawing back to paintEvent().
        delete m_transition.data();
    }
    update();
}

void Artwork::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateArtwork();
}

// Drops the retained images but keeps the input fields, from which showEvent() fills the slots
// again without a fade.
void Artwork::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    setDecodeGap(false);
    settle(std::nullopt);
}

void Artwork::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_transition)
        m_transition->setGeometry(rect());
}

void Artwork::paintPlaceholder(QPainter &painter, const QRectF &rect, double radius)
{
    QPainterPath tile;
    tile.addRoundedRect(rect, radius, radius);
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, white(0.12));
    gradient.setColorAt(1, white(0.035));
    painter.fillPath(tile, gradient);
    Symbol::paint(painter, rect, QStringLiteral("music.note"), white(0.35), rect.width() * PlaceholderSymbolScale);
}

const QImage &Artwork::placeholder(qreal ratio)
{
    // QWidget::size() is spelled out because this class's own size() returns a double. The cached
    // image is redrawn when its pixel size, ratio or radius changes; a 40-wide tile at ratio 1.5
    // needs 60 pixels.
    const QSize pixels = (QSizeF(QWidget::size()) * ratio).toSize();
    if (m_placeholder.size() != pixels || m_placeholder.devicePixelRatio() != ratio
        || m_placeholderRadius != m_radius) {
        m_placeholder = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_placeholder.setDevicePixelRatio(ratio);
        m_placeholder.fill(Qt::transparent);
        QPainter painter(&m_placeholder);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        paintPlaceholder(painter, QRectF(rect()), m_radius);
        m_placeholderRadius = m_radius;
    }
    return m_placeholder;
}

void Artwork::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square = rect();
    // While the child exists it covers the whole tile and draws both image and edge, so nothing is
    // painted here.
    if (!m_transition) {
        if (const std::optional<ArtworkThumbnail> shown = displayedThumbnail()) {
            QPainterPath clip;
            clip.addRoundedRect(square, m_radius, m_radius);
            painter.save();
            painter.setClipPath(clip);
            ArtworkTransitionView::paintFilled(painter, square, shown->image, 1.0);
            painter.restore();
        } else {
            painter.drawImage(QPointF(0, 0), placeholder(painter.device()->devicePixelRatio()));
        }
        ArtworkTransitionView::paintEdge(painter, square, m_radius);
    }
}
