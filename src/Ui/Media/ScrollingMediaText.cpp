/*
 * Draws one line of text that slides back and forth when it is too wide for its widget, and is cut
 * with an ellipsis when it may not slide. configure() stores and measures the text, then
 * reconcile() compares what scrolls() allows with the animation that is running and starts, keeps
 * or drops it. The animation is just a distance and a start time: offsetAt() works out the
 * position from the elapsed time, and scheduleFrame() only decides when to repaint next. After
 * retire() the widget stays blank and ignores further configure() calls.
 */
#include "Ui/Media/ScrollingMediaText.h"

#include "Base/Clock.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/PresenceWatch.h"
#include "Ui/Common/ToolTip.h"
#include "Ui/Common/ViewTree.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QWindow>

#include <algorithm>
#include <cmath>

namespace {

double seconds(std::chrono::nanoseconds span) { return std::chrono::duration<double>(span).count(); }

} // namespace

ScrollingMediaText::ScrollingMediaText(const Clock &clock, Scheduler &scheduler, QWidget *parent)
    : QWidget(parent),
      m_clock(clock),
      m_scheduler(scheduler)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The column decides the width; the text never asks for its own.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_presence = new PresenceWatch(*this, [this] { reconcile(); });
}

ScrollingMediaText::~ScrollingMediaText() = default;

// Limits text to LongestText UTF-16 units plus an ellipsis. Text within the limit is returned as
// it is, without the surrogate pass below.
ScrollingMediaText::Bounded ScrollingMediaText::bounded(const QString &text)
{
    if (text.size() <= LongestText)
        return {text, false};
    qsizetype end = LongestText;
    // A cut through the middle of a surrogate pair would leave half a character, so the cut moves
    // back by one unit.
    if (text.at(end - 1).isHighSurrogate())
        --end;
    // Lone surrogates cannot be shown; each becomes the replacement character.
    QString shown;
    shown.reserve(end + 1);
    for (qsizetype i = 0; i < end; ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < end && text.at(i + 1).isLowSurrogate()) {
            shown.append(unit);
            shown.append(text.at(++i));
        } else if (unit.isSurrogate()) {
            shown.append(QChar::ReplacementCharacter);
        } else {
            shown.append(unit);
        }
    }
    shown.append(QChar(0x2026));
    return {shown, true};
}

// One loop is a pause, the slide out, a second pause and the slide back.
double ScrollingMediaText::loopSeconds(double overflow) { return 2 * (overflow / Speed + Pause); }

// The result runs from 0 to minus the overflow. If Speed were 20 and Pause 2, an overflow of 40
// would slide for 2 seconds each way in a loop of 8: the offset is 0 until second 2, -20 at 3, -40
// from 4 to 6 and -20 again at 7.
double ScrollingMediaText::offsetAt(double overflow, double seconds)
{
    // Written as a negation so that a NaN overflow also ends here.
    if (!(overflow > 0) || !std::isfinite(seconds) || seconds < 0)
        return 0;
    const double travel = overflow / Speed;
    const double t = std::fmod(seconds, loopSeconds(overflow));
    if (t < Pause)
        return 0;
    if (t < Pause + travel)
        return -(t - Pause) * Speed;
    if (t < 2 * Pause + travel)
        return -overflow;
    // The minimum keeps rounding at the end of the loop from pushing the text right of its start.
    return std::min(0.0, -overflow + (t - 2 * Pause - travel) * Speed);
}

void ScrollingMediaText::configure(const QString &text, qreal size, QFont::Weight weight, const QColor &color,
                                   bool reduceMotion, const std::optional<QString> &helpText)
{
    configure(text, Font::system(size, weight), color, !reduceMotion, helpText.value_or(text));
}

void ScrollingMediaText::configure(const QString &text, const QFont &font, const QColor &color, bool animate,
                                   const QString &help)
{
    if (m_presence->isStopped())
        return;
    // Measuring is done only when text or font changes. Dropping the animation makes new text
    // begin at its first character instead of partway through the old slide.
    if (text != m_sourceText || font != m_font) {
        removeAnimation();
        m_sourceText = text;
        const Bounded shown = bounded(text);
        m_displayText = shown.text;
        m_displayWasTruncated = shown.truncated;
        m_font = font;
        const QFontMetricsF metrics(font);
        // Rounded up so that the whole-number size hints do not cut off a fraction of a point.
        m_naturalSize = QSizeF(std::ceil(metrics.horizontalAdvance(m_displayText)), std::ceil(metrics.height()));
        // Accessibility gets the full text, even when the drawn text is bounded.
        setAccessibleName(text);
        updateGeometry();
    }
    const QString tip = ToolTip::plain(bounded(help).text);
    if (toolTip() != tip)
        setToolTip(tip);
    if (color != m_color)
        m_color = color;
    if (animate != m_allowsAnimation) {
        m_allowsAnimation = animate;
        removeAnimation();
    }
    reconcile();
    update();
}

void ScrollingMediaText::retire()
{
    // Cleared before the watch is stopped, so a reconcile() from here on cannot start a new slide.
    m_allowsAnimation = false;
    m_presence->stop();
    removeAnimation();
    m_sourceText.clear();
    m_displayText.clear();
    m_displayWasTruncated = false;
    setAccessibleName(QString());
    setToolTip(QString());
    update();
}

QString ScrollingMediaText::shownText() const
{
    return QFontMetricsF(m_font).elidedText(m_displayText, Qt::ElideRight, width());
}

double ScrollingMediaText::overflow() const { return std::max(m_naturalSize.width() - width(), 0.0); }

double ScrollingMediaText::offset() const
{
    if (!m_animation)
        return 0;
    // The position follows the clock, not a count of frames, so a late frame causes a jump but no
    // drift.
    return offsetAt(m_animation->distance, seconds(m_clock.uptime() - m_animation->start));
}

double ScrollingMediaText::backingScale() const
{
    const QWidget *top = window();
    // Before a native window exists, a scale of 2 is assumed.
    if (!top || !top->windowHandle())
        return 2;
    return std::max(top->windowHandle()->devicePixelRatio(), 1.0);
}

bool ScrollingMediaText::scrolls() const
{
    // Shortened text never slides, and neither does text wider than WidestPixels in device pixels.
    // An overflow of one point or less is not worth moving for.
    return m_allowsAnimation && !m_presence->isStopped() && m_presence->isPresented() && !m_displayWasTruncated
        && m_naturalSize.width() * backingScale() <= WidestPixels && width() > 1 && overflow() > 1;
}

void ScrollingMediaText::reconcile()
{
    if (!scrolls()) {
        if (m_animation) {
            removeAnimation();
            update();
        }
        return;
    }
    const double distance = overflow();
    // A running slide survives a layout that moves the overflow by less than half a point.
    if (m_animation && std::abs(m_animation->distance - distance) < 0.5)
        return;
    // A larger change, such as 40 to 41 points, starts over from the first pause. The pending
    // frame is cancelled first so that only one chain of frames runs.
    m_animation = Animation{distance, m_clock.uptime()};
    m_frame.cancel();
    scheduleFrame();
    update();
}

void ScrollingMediaText::removeAnimation()
{
    m_animation.reset();
    m_frame.cancel();
}

void ScrollingMediaText::scheduleFrame()
{
    if (!m_animation)
        return;
    const double distance = m_animation->distance;
    const double travel = distance / Speed;
    const double t = std::fmod(seconds(m_clock.uptime() - m_animation->start), loopSeconds(distance));
    // Nothing moves during a pause: wake at its end. While sliding, redraw about once a pixel.
    double wait = 1.0 / (Speed * backingScale());
    if (t < Pause)
        wait = Pause - t;
    else if (t >= Pause + travel && t < 2 * Pause + travel)
        wait = 2 * Pause + travel - t;
    // At least 16 ms apart: if Speed were 40 at a scale of 2, the 12.5 ms per pixel would become
    // 16.
    const auto delay = std::chrono::milliseconds(std::max<long long>(16, std::llround(wait * 1000)));
    // Each frame books the next one; the chain ends once removeAnimation() has run.
    m_frame = m_scheduler.after(delay, [this] {
        update();
        scheduleFrame();
    });
}

QSize ScrollingMediaText::sizeHint() const { return QSize(int(m_naturalSize.width()), int(m_naturalSize.height())); }

// A minimum width of 0 lets the column squeeze the text to any width.
QSize ScrollingMediaText::minimumSizeHint() const { return QSize(0, int(m_naturalSize.height())); }

void ScrollingMediaText::paintEvent(QPaintEvent *)
{
    if (m_displayText.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setClipRect(rect());
    painter.setFont(m_font);
    painter.setPen(m_color);
    const QFontMetricsF metrics(m_font);
    // Centres the line vertically; a widget lower than the line keeps its top edge visible.
    const double top = std::max((height() - m_naturalSize.height()) / 2, 0.0);
    const double baseline = top + metrics.ascent();
    if (m_animation) {
        // While sliding, the whole text is drawn at its offset and the clip trims it; at rest the
        // elided form is drawn.
        painter.drawText(QPointF(offset(), baseline), m_displayText);
        return;
    }
    painter.drawText(QPointF(0, baseline), shownText());
}

QJsonObject ScrollingMediaText::motionSnapshot() const
{
    const double scale = backingScale();
    const double labelWidth = m_animation ? m_naturalSize.width() : std::max(width(), 0);
    return QJsonObject{
        {QStringLiteral("overflowPoints"), overflow()},
        {QStringLiteral("viewportWidth"), double(width())},
        {QStringLiteral("visible"), m_presence->isPresented()},
        {QStringLiteral("allowed"), m_allowsAnimation},
        {QStringLiteral("animating"), m_animation.has_value()},
        {QStringLiteral("displayUTF16Units"), qint64(m_displayText.size())},
        {QStringLiteral("accessibilityUTF16Units"), qint64(m_sourceText.size())},
        {QStringLiteral("layerPixelWidth"), labelWidth * scale},
        {QStringLiteral("offsetPoints"), offset()},
    };
}

QJsonArray ScrollingMediaText::motionSnapshots(QObject *root)
{
    QJsonArray snapshots;
    for (const ScrollingMediaText *text : ViewTree::collect<ScrollingMediaText>(root))
        snapshots.append(text->motionSnapshot());
    return snapshots;
}
