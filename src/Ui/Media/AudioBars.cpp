/*
 * Draws the five-bar glyph and gets its pulse on screen by one of three routes: frames queued for
 * the X server, a small strip window fed from a timer, or Qt's own repaint. reconcile() decides
 * whether the pulse runs, and present() picks the route. It tries the queue first and otherwise
 * starts the m_frames timer, whose tick() tries the queue again, then the strip, then repaint().
 * The routes share m_pulseStart and pulseHeights(), so a change of route keeps the phase. The
 * queue and the strip both need an opaque backdrop.
 */
#include "Ui/Media/AudioBars.h"

#include "Base/Clock.h"
#include "Ui/Common/PresenceWatch.h"
#include "Ui/Common/ViewTree.h"
#include "Ui/Common/X11FrameQueue.h"
#include "Ui/Common/X11Strip.h"

#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr double BarWidth = 2.5;
constexpr double BarPitch = 5;
// Four pitches from the first bar's left edge to the last one's, plus that last bar: 4 * 5 + 2.5 =
// 22.5, which leaves 0.25 on each side of a glyph 23 wide.
constexpr double GroupWidth = 4 * BarPitch + BarWidth;
constexpr double PulseLow = 4;
constexpr double PulseHigh = 18;

} // namespace

AudioBars::AudioBars(const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed here because configure() returns early when its values equal the initial ones, and
    // would then leave the name unset.
    setAccessibleName(QStringLiteral("Paused"));
    m_presence = new PresenceWatch(*this, [this] { reconcile(); });
}

void AudioBars::configure(bool playing, bool reduceMotion, const QColor &color)
{
    if (playing == m_playing && reduceMotion == m_reduceMotion && color == m_color) {
        return;
    }
    // Frames rendered ahead in the old colour must not show.
    if (color != m_color)
        stopQueue();
    m_playing = playing;
    m_reduceMotion = reduceMotion;
    m_color = color;
    setAccessibleName(playing ? QStringLiteral("Playing") : QStringLiteral("Paused"));
    reconcile();
    // reconcile() asks for a repaint only when the pulse starts or stops. A new colour, or going
    // from flat to rest heights under reduced motion, needs this one.
    update();
}

// m_pulsing is cleared directly, so a place change already posted finds no pulse in present() and
// does nothing. The stopped m_presence keeps reconcile() from starting another pulse if
// configure() is called later.
void AudioBars::retire()
{
    m_playing = false;
    m_pulsing = false;
    m_presence->stop();
    m_frames.cancel();
    stopQueue();
    leaveOwnWindow();
}

bool AudioBars::drawsOnOwnWindow() const { return (m_strip && m_strip->isShown()) || queuesFrames(); }

bool AudioBars::queuesFrames() const { return m_queue && m_queue->isRunning(); }

double AudioBars::pulseSeconds() const
{
    return m_pulsing ? std::chrono::duration<double>(m_clock.uptime() - m_pulseStart).count() : 0;
}

void AudioBars::setBackdrop(const std::optional<QColor> &backdrop)
{
    if (backdrop == m_backdrop)
        return;
    m_backdrop = backdrop;
    // Only a colour without transparency may stand in for what lies beneath.
    const bool opaque = m_backdrop && m_backdrop->alpha() == 255;
    // The attribute is on exactly while m_backdrop holds an opaque colour; paintEvent() relies on
    // this when it dereferences m_backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    // Frames rendered ahead over the old backdrop must not show.
    stopQueue();
    if (!opaque)
        leaveOwnWindow();
    update();
    // During a pulse this restarts the queue over the new backdrop, or falls back to the timer if
    // the queue can no longer be used.
    present();
}

AudioBars::Heights AudioBars::restHeights() { return {7, 13, 18, 11, 6}; }

// Depends on nothing but the time, so frames can be worked out before they are due. Bar 0 turns at
// 3.4 radians a second, about 1.85 s a cycle, and bar 4 at 5.2, about 1.21 s. At 0 seconds bar 0
// has wave 0.5 and height 4 + 14 * 0.5 = 11.
AudioBars::Heights AudioBars::pulseHeights(double seconds)
{
    Heights heights{};
    for (int i = 0; i < BarCount; ++i) {
        const double angular = 0.45 * i + 3.4;
        const double wave = 0.5 + 0.5 * std::sin(angular * seconds + 1.6 * i);
        heights[size_t(i)] = PulseLow + (PulseHigh - PulseLow) * wave;
    }
    return heights;
}

namespace {

// Scales the alpha the colour already has: a colour at 0.5 is drawn at 0.25 while paused.
QColor audioBarFill(const QColor &color, bool playing)
{
    QColor fill = color;
    fill.setAlphaF(fill.alphaF() * (playing ? 0.95f : 0.5f));
    return fill;
}

// In a rect 23 wide starting at 0 the bars begin at 0.25, 5.25, 10.25, 15.25 and 20.25. Each is
// centred on the rect's middle, so it grows both up and down.
QRectF audioBarRect(const QRectF &rect, int index, double height)
{
    const double left = rect.left() + (rect.width() - GroupWidth) / 2;
    return QRectF(left + BarPitch * index, rect.center().y() - height / 2, BarWidth, height);
}

double audioBarHeight(const QRectF &rect, const AudioBars::Heights &heights, int index, bool playing)
{
    return playing ? std::min(heights[size_t(index)], rect.height()) : AudioBars::PausedHeight;
}

void drawAudioBar(QPainter &painter, const QRectF &bar) { painter.drawRoundedRect(bar, BarWidth / 2, BarWidth / 2); }

} // namespace

void AudioBars::paint(QPainter &painter, const QRectF &rect, const Heights &heights, const QColor &color, bool playing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(audioBarFill(color, playing));
    for (int i = 0; i < BarCount; ++i)
        drawAudioBar(painter, audioBarRect(rect, i, audioBarHeight(rect, heights, i, playing)));
    painter.restore();
}

void AudioBars::Sprites::paint(QPainter &painter, const QRectF &rect, const Heights &heights, const QColor &color,
                               bool playing)
{
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Images are drawn on whole device pixels only; anything else paints the shapes.
    const QTransform &transform = painter.deviceTransform();
    // The device transform includes the pixel ratio, so an unscaled painter at ratio 2 has 2 in
    // both m11 and m22. A ratio of 1.5 or an offset of half a pixel takes the shapes.
    if (transform.type() > QTransform::TxScale || transform.m11() != ratio || transform.m22() != ratio
        || transform.dx() != std::round(transform.dx()) || transform.dy() != std::round(transform.dy())
        || ratio != std::round(ratio)) {
        AudioBars::paint(painter, rect, heights, color, playing);
        return;
    }
    prepare(audioBarFill(color, playing), ratio);
    for (int i = 0; i < BarCount; ++i) {
        QPointF origin;
        const QImage &image = bar(rect, heights, i, playing, origin);
        painter.drawImage(origin, image);
    }
}

namespace {

// x times a/255 in each of its four channels, rounded as Qt's raster drawing does.
quint32 channelsTimes(quint32 x, quint32 a)
{
    // Two channels go through each multiplication with 16 bits apiece, so even 255 * 255 = 65025
    // stays out of its neighbour. Adding the product's high byte and 0x80 before the shift divides
    // by 255 with rounding: 255 * 128 = 32640, plus 127 and 128 is 32895, and shifted by 8 that is
    // 128.
    quint32 t = (x & 0xff00ffU) * a;
    t = (t + ((t >> 8) & 0xff00ffU) + 0x800080U) >> 8;
    t &= 0xff00ffU;
    // The other two channels come down for the multiplication, and their results land in the high
    // bytes, so a mask is enough to put them in place.
    x = ((x >> 8) & 0xff00ffU) * a;
    x = x + ((x >> 8) & 0xff00ffU) + 0x800080U;
    x &= 0xff00ff00U;
    return x | t;
}

} // namespace

void AudioBars::Sprites::blend(QImage &target, const QRectF &rect, const Heights &heights, const QColor &color,
                               bool playing)
{
    const qreal ratio = target.devicePixelRatio();
    const int scale = int(ratio);
    prepare(audioBarFill(color, playing), ratio);
    for (int i = 0; i < BarCount; ++i) {
        QPointF origin;
        const QImage &image = bar(rect, heights, i, playing, origin);
        const int left = int(std::lround(origin.x() * scale));
        const int top = int(std::lround(origin.y() * scale));
        // Clips to the target: with top at -2 the first two rows of the bar are skipped, and rows
        // past the bottom are never reached. The columns work the same way.
        for (int y = std::max(0, -top); y < image.height() && top + y < target.height(); ++y) {
            const auto *from = reinterpret_cast<const quint32 *>(image.constScanLine(y));
            auto *to = reinterpret_cast<quint32 *>(target.scanLine(top + y));
            for (int x = std::max(0, -left); x < image.width() && left + x < target.width(); ++x) {
                // Premultiplied source over what is there, as QPainter::drawImage blends.
                const quint32 source = from[x];
                // A full alpha byte replaces the pixel and an all-zero source leaves it alone. In
                // between, a source alpha of 128 keeps 127/255 of what was there.
                if (source >= 0xff000000U)
                    to[left + x] = source;
                else if (source != 0)
                    to[left + x] = source + channelsTimes(to[left + x], 255 - (source >> 24));
            }
        }
    }
}

// Must run before bar(): the keys of m_images hold neither colour nor ratio, so images made for
// others have to go first.
void AudioBars::Sprites::prepare(const QColor &fill, qreal ratio)
{
    if (fill != m_color || ratio != m_ratio) {
        m_images.clear();
        m_color = fill;
        m_ratio = ratio;
    }
}

// The returned reference points into m_images, so use it before the next call, whose insert may
// move the entries.
const QImage &AudioBars::Sprites::bar(const QRectF &rect, const Heights &heights, int index, bool playing,
                                      QPointF &origin)
{
    // Rounding is what makes the images reusable: 11.02 becomes 353 / 32 = 11.03125, shared with
    // every height that rounds to the same step.
    const double height = std::round(audioBarHeight(rect, heights, index, playing) * HeightSteps) / HeightSteps;
    const QRectF bar = audioBarRect(rect, index, height);
    // The image covers the whole pixels the bar touches; the bar sits inside it where it sits
    // inside those pixels.
    origin = QPointF(std::floor(bar.left()), std::floor(bar.top()));
    const QPointF offset = bar.topLeft() - origin;
    // Ten bits hold up to 1023 steps, just under 32 units. The offsets stay within one unit and
    // the pulse reaches 18, or 576 steps, so the three fields of the key do not overlap.
    const auto step = [](double value) { return quint32(std::lround(value * HeightSteps)) & 0x3ffU; };
    const quint32 key = step(offset.x()) << 20 | step(offset.y()) << 10 | step(height);
    auto found = m_images.constFind(key);
    if (found == m_images.cend()) {
        // At an offset of 0.25 a bar 2.5 wide needs ceil(2.75) = 3 units, which is six pixels at
        // ratio 2.
        const QSize size(int(std::ceil(offset.x() + BarWidth)), int(std::ceil(offset.y() + height)));
        QImage image(size * int(m_ratio), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(m_ratio);
        image.fill(Qt::transparent);
        QPainter shape(&image);
        shape.setRenderHint(QPainter::Antialiasing);
        shape.setPen(Qt::NoPen);
        shape.setBrush(m_color);
        drawAudioBar(shape, QRectF(offset, bar.size()));
        // The painter has to let go first, since Qt makes a full copy of an image that is still
        // being painted on.
        shape.end();
        found = m_images.insert(key, image);
    }
    return *found;
}

void AudioBars::reconcile()
{
    const bool animate = m_playing && !m_reduceMotion && !m_presence->isStopped() && m_presence->isPresented()
        && width() > 0 && height() > 0;
    if (!animate) {
        if (m_pulsing) {
            // Cleared before the updates below, so the next paint takes the still heights from
            // shownHeights().
            m_pulsing = false;
            m_frames.cancel();
            stopQueue();
            leaveOwnWindow();
            // Back to the still heights.
            update();
        }
        return;
    }
    if (!m_pulsing) {
        // A pulse starts when it is added; one already running keeps its phase.
        m_pulsing = true;
        m_pulseStart = m_clock.uptime();
        update();
    }
    present();
}

// Also runs when the queue reports itself lost and after the glyph has moved. The check on
// m_pulsing keeps such a late call from starting frames once the pulse is over.
void AudioBars::present()
{
    if (!m_pulsing)
        return;
    if (queueOnOwnWindow()) {
        m_frames.cancel();
        return;
    }
    // Never sooner than the interval, so the glyph stays at or below its frame rate.
    if (!m_frames.isActive())
        m_frames = m_scheduler.every(FrameInterval, Scheduler::Duration::zero(), [this] { tick(); });
}

void AudioBars::tick()
{
    // Where the X server can now take frames ahead, the timer ends here.
    if (queueOnOwnWindow()) {
        m_frames.cancel();
        return;
    }
    // Painted from the timer's own wake-up: a queued update would post an event and wake the
    // event loop once more for every frame.
    if (!drawOnOwnWindow())
        repaint();
}

// Shared by the queue and the strip. Both pass a ratio of 0 when the window has no handle yet; 1
// and 2 qualify, 1.5 does not.
bool AudioBars::ownWindowAllowed(QWindow *handle, qreal ratio) const
{
    // Only over a known opaque backdrop does the glyph's rectangle stand on its own, and only
    // whole device pixels map it onto a window of its own.
    return m_backdrop && m_backdrop->alpha() == 255 && handle && ratio == std::round(ratio) && ratio >= 1
        && wholeRectShown();
}

bool AudioBars::queueOnOwnWindow()
{
    QWindow *handle = window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 0;
    // Availability is asked only until m_queue exists; from then on the result of start() decides.
    if (!ownWindowAllowed(handle, ratio) || (!m_queue && !X11FrameQueue::available())) {
        stopQueue();
        return false;
    }
    if (!m_queue) {
        // 33,333,333 nanoseconds a frame, slightly shorter than the timer's 34 milliseconds.
        m_queue = new X11FrameQueue(m_scheduler, std::chrono::nanoseconds(std::chrono::seconds(1)) / 30, this);
        // From then on the frames go one by one.
        connect(m_queue, &X11FrameQueue::lost, this, &AudioBars::present);
    }
    const int scale = int(ratio);
    // Called on a running queue too, with the current place and size in device pixels.
    // placeChanged() counts on this to move the frames' window.
    const bool started = m_queue->start(
        handle, mapTo(window(), QPoint(0, 0)) * scale, size() * scale, ratio,
        [this](QImage &frame, std::chrono::nanoseconds ahead) { renderAhead(frame, ahead); });
    followPlace(started);
    // The strip goes only after the queue has taken over.
    if (started)
        leaveOwnWindow();
    return started;
}

void AudioBars::stopQueue()
{
    if (!queuesFrames())
        return;
    m_queue->stop();
    followPlace(false);
    // What Qt keeps beneath may be frames old.
    update();
}

// Renders the moment the frame will be shown: 2 s into the pulse with 0.5 s ahead gives the
// heights at 2.5 s. m_backdrop is set here because ownWindowAllowed() passed before the start and
// setBackdrop() stops the queue on a change.
void AudioBars::renderAhead(QImage &frame, std::chrono::nanoseconds ahead)
{
    const double seconds = std::chrono::duration<double>(m_clock.uptime() - m_pulseStart + ahead).count();
    frame.fill(*m_backdrop);
    m_sprites.blend(frame, QRectF(rect()), pulseHeights(seconds), m_color, m_playing);
}

void AudioBars::followPlace(bool follow)
{
    // The queued frames' window moves with the glyph: every view up to the window may move it.
    QList<QPointer<QWidget>> chain;
    // The glyph is left out because moveEvent() covers it, and the window because the place is
    // measured from it.
    if (follow) {
        for (QWidget *view = parentWidget(); view && view != window(); view = view->parentWidget())
            chain.append(view);
    }
    if (chain == m_followed)
        return;
    // A view may have been destroyed since it was followed; its QPointer is then null.
    for (const QPointer<QWidget> &view : std::as_const(m_followed)) {
        if (view)
            view->removeEventFilter(this);
    }
    m_followed = chain;
    for (const QPointer<QWidget> &view : std::as_const(m_followed))
        view->installEventFilter(this);
}

// Only observes: the event still goes on to the watched view. After a change of parent, the next
// successful start builds the chain anew.
bool AudioBars::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::ParentChange)
        placeChanged();
    return QWidget::eventFilter(watched, event);
}

void AudioBars::moveEvent(QMoveEvent *event)
{
    placeChanged();
    QWidget::moveEvent(event);
}

void AudioBars::placeChanged()
{
    if (m_placePending || !queuesFrames())
        return;
    // Once the layout has settled: a relayout moves several views in one turn.
    m_placePending = true;
    // The glyph may be deleted before the posted call runs, hence the QPointer.
    m_scheduler.post([bars = QPointer<AudioBars>(this)] {
        if (!bars)
            return;
        // Cleared before present(), so a move from here on posts a new call.
        bars->m_placePending = false;
        bars->present();
    });
}

// Returns false when the strip did not take the frame, and tick() then paints it through Qt.
bool AudioBars::drawOnOwnWindow()
{
    QWindow *handle = window()->windowHandle();
    const qreal ratio = handle ? handle->devicePixelRatio() : 0;
    if (!ownWindowAllowed(handle, ratio) || (!m_strip && !X11Strip::available())) {
        leaveOwnWindow();
        return false;
    }
    const int scale = int(ratio);
    // The frame is reused until its pixel size changes; 23 by 20 at ratio 2 makes 46 by 40.
    if (m_frame.size() != size() * scale) {
        m_frame = QImage(size() * scale, QImage::Format_ARGB32_Premultiplied);
        m_frame.setDevicePixelRatio(ratio);
    }
    // blend() draws over what is there, so without this fill the previous frame's bars would show
    // through.
    m_frame.fill(*m_backdrop);
    m_sprites.blend(m_frame, QRectF(rect()), shownHeights(), m_color, m_playing);
    if (!m_strip)
        m_strip = new X11Strip(this);
    if (m_strip->show(handle, mapTo(window(), QPoint(0, 0)) * scale, m_frame))
        return true;
    // Qt's picture beneath may be frames old.
    update();
    return false;
}

bool AudioBars::wholeRectShown() const { return mask().isEmpty() && ViewTree::showsWhole(*this, rect()); }

void AudioBars::leaveOwnWindow()
{
    if (!m_strip || !m_strip->isShown())
        return;
    m_strip->hide();
    // What Qt keeps beneath is the frame it last drew.
    update();
}

AudioBars::Heights AudioBars::shownHeights() const
{
    if (m_pulsing)
        return pulseHeights(pulseSeconds());
    // Playing without a pulse happens under reduced motion, or while nobody can see the glyph.
    if (m_playing)
        return restHeights();
    // Drawing ignores these heights while paused and uses PausedHeight itself; motionSnapshot()
    // reports them.
    Heights flat{};
    flat.fill(PausedHeight);
    return flat;
}

void AudioBars::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With this attribute Qt no longer clears what lies beneath, so the whole rectangle is filled
    // before the translucent bars go on.
    if (testAttribute(Qt::WA_OpaquePaintEvent)) {
        painter.fillRect(rect(), *m_backdrop);
    }
    m_sprites.paint(painter, QRectF(rect()), shownHeights(), m_color, m_playing);
}

QJsonObject AudioBars::motionSnapshot() const
{
    QJsonArray heights;
    for (const double height : shownHeights())
        heights.append(height);
    QColor fill = m_color.toRgb();
    // Repeats the factors of audioBarFill(); change both together or the snapshot will differ from
    // what is drawn.
    fill.setAlphaF(fill.alphaF() * (m_playing ? 0.95f : 0.5f));
    return QJsonObject{
        {QStringLiteral("visible"), m_presence->isPresented()},
        {QStringLiteral("playing"), m_playing},
        {QStringLiteral("reduceMotion"), m_reduceMotion},
        {QStringLiteral("animationCount"), isAnimating() ? BarCount : 0},
        {QStringLiteral("heights"), heights},
        {QStringLiteral("accessibilityLabel"), accessibleName()},
        {QStringLiteral("rgba"),
         QJsonArray{double(fill.redF()), double(fill.greenF()), double(fill.blueF()), double(fill.alphaF())}},
    };
}

QJsonArray AudioBars::motionSnapshots(QObject *root)
{
    QJsonArray snapshots;
    for (const AudioBars *bars : ViewTree::collect<AudioBars>(root))
        snapshots.append(bars->motionSnapshot());
    return snapshots;
}
