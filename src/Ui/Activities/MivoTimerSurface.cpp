/*
 * Switches between two views of one timer: preset tiles while nothing remains, and a ring with
 * countdown and controls while time is left, running or paused. Signals from the timer lead to
 * render(), which calls build() when the view has to change and otherwise updates the widgets in
 * place. Clicks go the other way: they call the timer and leave the widgets alone, so the view
 * changes when the timer publishes its new state.
 */
#include "Ui/Activities/MivoTimerSurface.h"

#include "Store/TimerPanel.h"
#include "Ui/Activities/MivoTimerProgressView.h"
#include "Ui/Activities/MivoTimerText.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Common/MivoPillButton.h"
#include "Ui/Common/MivoPlainLabel.h"
#include "Ui/Common/MivoQuietButtonStyle.h"
#include "Ui/Common/MivoSymbolLabel.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Diameter of the circle: RingTrack insets the block by StrokeMargin on each side, which brings
// BlockSide back to 93.
constexpr int RingSide = 93;
// The ring block is widened by the stroke's outer half on every side (see the ring's arcRect),
// and the spacing around it shrinks by as much, so the circle sits where a 93-point block puts it.
constexpr int BlockSide = RingSide + 2 * MivoTimerProgressView::StrokeMargin;

// The faint full circle the ring runs over.
class RingTrack final : public QWidget
{
public:
    explicit RingTrack(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // The layers of the ring block lie over one another, so a decorative one must not take the
        // mouse.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.08f), MivoTimerProgressView::LineWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal m = MivoTimerProgressView::StrokeMargin;
        const QRectF area = QRectF(rect()).adjusted(m, m, -m, -m);
        // The shorter side is used and centred, so the track stays a circle even if the widget is
        // not square.
        const qreal side = std::min(area.width(), area.height());
        painter.drawEllipse(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
    }
};

// A preset tile: the whole minutes over "MIN", on the panel's surface fill, in the quiet style.
class PresetTile final : public QAbstractButton
{
public:
    // Part minutes are dropped, not rounded: 90 seconds would show as 1, 300 shows as 5.
    PresetTile(double seconds, QWidget *parent) : QAbstractButton(parent), m_minutes(int(std::trunc(seconds / 60)))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(63);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Focus comes by keyboard and not by click, so the outline drawn in paintEvent() does not
        // appear after a mouse press.
        setFocusPolicy(Qt::TabFocus);
        // The tile paints its texts itself and sets no button text, so assistive tools need the
        // name given here.
        setAccessibleName(MivoTimerSurface::presetLabel(seconds));
    }

    QSize sizeHint() const override { return QSize(60, 63); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(MivoNotchStyle::surface());
        painter.drawRoundedRect(area, 12, 12);
        // The fill is painted first and the texts are drawn inside the callback, with the painter
        // and colour the style hands over, so they follow the style's pressed and disabled look.
        MivoQuietButtonStyle::paint(painter, area, isDown(), isEnabled(), [&](QPainter &p, const QColor &colour) {
            const QFont number = MivoFont::system(22, QFont::Light, MivoFont::Option::Rounded);
            QFont unit = MivoFont::system(8, QFont::DemiBold);
            unit.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            const QFontMetricsF numberMetrics(number);
            const QFontMetricsF unitMetrics(unit);
            // Number, a 4 point gap and unit are centred as one group, not each on its own.
            const qreal height = numberMetrics.height() + 4 + unitMetrics.height();
            const qreal top = area.center().y() - height / 2;
            p.setFont(number);
            p.setPen(colour);
            p.drawText(QRectF(area.left(), top, area.width(), numberMetrics.height()), Qt::AlignCenter,
                       QLocale().toString(m_minutes));
            p.setFont(unit);
            QColor secondary = MivoNotchStyle::secondary();
            // The alphas are multiplied so the unit fades along with the number: if the style
            // passes a colour at half alpha, the unit is drawn at half its usual strength.
            secondary.setAlphaF(secondary.alphaF() * colour.alphaF());
            p.setPen(secondary);
            p.drawText(QRectF(area.left(), top + numberMetrics.height() + 4, area.width(), unitMetrics.height()),
                       Qt::AlignCenter, QStringLiteral("MIN"));
        });
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 1));
            painter.setBrush(Qt::NoBrush);
            // The half point inset keeps the 1 point outline wholly inside the widget, where it
            // would otherwise be cut at the edges.
            painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
    }

private:
    int m_minutes;
};

} // namespace

MivoTimerSurface::MivoTimerSurface(TimerPanel &timer, const Clock &clock, Scheduler &scheduler, const QColor &color,
                                   bool reduceMotion, QWidget *parent)
    : QWidget(parent),
      m_timer(timer),
      m_clock(clock),
      m_scheduler(scheduler),
      m_color(color),
      m_reduceMotion(reduceMotion)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&timer, &TimerPanel::timerChanged, this, &MivoTimerSurface::render);
    // The clock revision is not published on its own; any publication may carry a new one, and
    // it is read once the publication is done.
    connect(&timer, &TimerPanel::objectWillChange, this, &MivoTimerSurface::render, Qt::QueuedConnection);
    render();
}

const QList<double> &MivoTimerSurface::presets()
{
    // Seconds, giving tiles of 1, 5, 15 and 25 minutes in this order.
    static const QList<double> presets{60, 300, 900, 1500};
    return presets;
}

QString MivoTimerSurface::presetLabel(double seconds)
{
    // Truncates as the tile does, so the spoken and the painted number agree: 300 gives "Start 5
    // minute timer".
    return QStringLiteral("Start %1 minute timer").arg(QLocale().toString(int(std::trunc(seconds / 60))));
}

MivoTimerProgressView *MivoTimerSurface::ring() const { return m_ring; }
MivoTimerText *MivoTimerSurface::countdown() const { return m_countdown; }
MivoPillButton *MivoTimerSurface::pauseButton() const { return m_pause; }
MivoPillButton *MivoTimerSurface::cancelButton() const { return m_cancel; }

// The caption is made by buildActive(), so the null check covers a surface that has shown nothing
// but the presets.
QString MivoTimerSurface::caption() const { return m_caption ? m_caption->text() : QString(); }

QList<QAbstractButton *> MivoTimerSurface::presetTiles() const
{
    QList<QAbstractButton *> tiles;
    for (const QPointer<QAbstractButton> &tile : m_tiles) {
        // The list holds guarded pointers, which turn null when a tile is destroyed; those are
        // left out.
        if (tile)
            tiles.append(tile);
    }
    return tiles;
}

void MivoTimerSurface::render()
{
    const MivoTimerState &timer = m_timer.state();
    // The stored value decides, so a countdown past its end stays until the timer ends it.
    const bool active = timer.remaining > 0;
    // m_built forces the first build, when m_active may already equal the wanted value although no
    // widgets exist. After that, pausing or resuming keeps the view, since the remaining time
    // stays above zero.
    if (!m_built || active != m_active)
        build(active);
    // The parts updated below belong to the active view; in the idle view they are gone or were
    // never made.
    if (!m_active)
        return;
    const bool running = timer.running;
    m_ring->push(timer, m_timer.clockRevision(), m_reduceMotion, m_color);
    m_countdown->setTimer(timer);
    m_caption->setText(running ? QStringLiteral("Time remaining") : QStringLiteral("Timer paused"));
    m_glyph->setSymbol(running ? QStringLiteral("timer") : QStringLiteral("pause.fill"));
    m_pause->setLabel(running ? QStringLiteral("Pause") : QStringLiteral("Resume"));
    m_pause->setSymbol(running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

void MivoTimerSurface::build(bool active)
{
    // A ring leaving the view is out of service at once, though deleted later.
    if (m_ring)
        m_ring->retire();
    MivoLayoutRows::clear(m_column);
    // Refilled by buildIdle() alone, so presetTiles() is empty while a timer is active.
    m_tiles.clear();
    m_built = true;
    m_active = active;
    if (active)
        buildActive();
    else
        buildIdle();
}

// Makes the widgets with provisional texts and symbols. render() carries on after build() and sets
// the caption, glyph, button and ring from the timer's state in the same call, so nothing here
// needs to look at whether it is running.
void MivoTimerSurface::buildActive()
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(9 - MivoTimerProgressView::StrokeMargin, 0, 9, 0);
    // Together with the block's own StrokeMargin this leaves 23 between the circle and the texts,
    // just as the left margin comes to 9 and matches the right one.
    row->setSpacing(23 - MivoTimerProgressView::StrokeMargin);

    auto *block = new QWidget(this);
    block->setFixedSize(BlockSide, BlockSide);
    auto *layers = new QStackedLayout(block);
    // The default mode shows one widget at a time; here track, ring and glyph must all be visible.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(new RingTrack(block));
    m_ring = new MivoTimerProgressView(m_clock, m_scheduler, block);
    layers->addWidget(m_ring);
    auto *glyphLayer = new QWidget(block);
    glyphLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *glyphBox = new QVBoxLayout(glyphLayer);
    glyphBox->setContentsMargins(0, 0, 0, 0);
    m_glyph = new MivoSymbolLabel(QStringLiteral("timer"), m_color, 28, glyphLayer);
    glyphBox->addWidget(m_glyph, 0, Qt::AlignCenter);
    layers->addWidget(glyphLayer);
    // The stacked layout keeps its current widget, the first one added, on top. That is the track,
    // so raising the ring and then the glyph gives the order track, ring, glyph from back to
    // front.
    m_ring->raise();
    glyphLayer->raise();
    row->addWidget(block, 0, Qt::AlignVCenter);

    auto *stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    m_caption = MivoPlainLabel::make(QString(), MivoFont::system(11, QFont::Medium), MivoNotchStyle::secondary(), this);
    stack->addWidget(m_caption);
    m_countdown = new MivoTimerText(m_timer.state(), m_clock, m_scheduler, this);
    m_countdown->setFont(
        MivoFont::system(36, QFont::Light, MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits));
    QPalette palette = m_countdown->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_countdown->setPalette(palette);
    stack->addWidget(m_countdown);
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_pause = new MivoPillButton(QStringLiteral("Pause"), this);
    // One button serves both pausing and resuming; render() changes its label and symbol, and
    // toggle() picks the action.
    connect(m_pause, &MivoPillButton::clicked, this, &MivoTimerSurface::toggle);
    controls->addWidget(m_pause);
    m_cancel = new MivoPillButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &MivoPillButton::clicked, this, [this] { m_timer.cancel(); });
    controls->addWidget(m_cancel);
    controls->addStretch(1);
    stack->addLayout(controls);

    row->addLayout(stack);
    row->addStretch(1);
    // Equal stretches above and below keep the row vertically centred in the surface.
    m_column->addStretch(1);
    m_column->addLayout(row);
    m_column->addStretch(1);
}

void MivoTimerSurface::buildIdle()
{
    // The old ring was retired in build(). Forgetting it makes ring() return null and keeps the
    // next build() from retiring it again.
    m_ring = nullptr;
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(new MivoSymbolLabel(QStringLiteral("timer"), m_color, 30, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(
        MivoPlainLabel::make(QStringLiteral("Start a timer"), MivoFont::system(15, QFont::DemiBold), Qt::white, this));
    texts->addWidget(MivoPlainLabel::make(QStringLiteral("A moment to focus. A reminder to pause."),
                                          MivoFont::system(10), MivoNotchStyle::secondary(), this));
    header->addLayout(texts);
    header->addStretch(1);

    auto *tiles = new QHBoxLayout;
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(8);
    for (const double seconds : presets()) {
        auto *tile = new PresetTile(seconds, this);
        // The seconds are captured by value, as the loop variable is gone by the time a tile is
        // clicked.
        connect(tile, &QAbstractButton::clicked, this, [this, seconds] { m_timer.start(seconds); });
        // The tiles share one expanding size policy and size hint, so the row's width is split
        // evenly between them.
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }

    m_column->addStretch(1);
    m_column->addLayout(header);
    m_column->addSpacing(13);
    m_column->addLayout(tiles);
    m_column->addStretch(1);
}

// If the timer was paused while the button still reads "Pause", a click resumes it.
void MivoTimerSurface::toggle()
{
    // Decided by the timer as it is now, not as it was drawn, so a stale view never pauses a
    // paused timer or resumes a running one.
    if (m_timer.state().running)
        m_timer.pause();
    else
        m_timer.resume();
}
