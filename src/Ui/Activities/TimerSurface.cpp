/*
 * Shows the timer tab as one of two widget trees in a single column: preset tiles while no time is
 * stored, and ring, countdown and buttons otherwise. render() is the one way in for changes: it
 * reads the panel's record, has build() replace the tree when the kind of layout changes, then
 * writes the record into the widgets that stand. Clicks go the other way, as commands to the
 * panel, and nothing on screen changes until the panel signals back. The part pointers are guarded
 * because build() discards the widgets they point to.
 */
#include "Ui/Activities/TimerSurface.h"

#include "Store/TimerPanel.h"
#include "Ui/Activities/TimerProgressView.h"
#include "Ui/Activities/TimerText.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/QuietButtonStyle.h"
#include "Ui/Common/SymbolLabel.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// Diameter of the circle itself, not of the widget that holds it. With a StrokeMargin of 3 the
// block below comes to 93 + 2 * 3 = 99.
constexpr int RingSide = 93;
// The ring block is widened by the stroke's outer half on every side (see the ring's arcRect),
// and the spacing around it shrinks by as much, so the circle sits where a 93-point block puts it.
constexpr int BlockSide = RingSide + 2 * TimerProgressView::StrokeMargin;

// The faint full circle the ring runs over.
class RingTrack final : public QWidget
{
public:
    // Stacked in the same block as the ring and of the same size, so both circles coincide as long
    // as the two use the same margin and stroke width.
    explicit RingTrack(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1, 1, 1, 0.08f), TimerProgressView::LineWidth);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const qreal m = TimerProgressView::StrokeMargin;
        // Same inset as the ring's: a 99-wide block less 3 on each side leaves a 93-wide circle.
        // The 5-wide pen straddles it and reaches 2.5 outwards, which stays inside the margin of 3
        // and is not clipped.
        const QRectF area = QRectF(rect()).adjusted(m, m, -m, -m);
        const qreal side = std::min(area.width(), area.height());
        painter.drawEllipse(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
    }
};

// A preset tile: the whole minutes over "MIN", on the panel's surface fill, in the quiet style.
class PresetTile final : public QAbstractButton
{
public:
    // The minutes are cut, not rounded, in the same way as in presetLabel(), so the number drawn
    // and the accessible name agree: 1500 seconds gives 25, and 90 would give 1.
    PresetTile(double seconds, QWidget *parent) : QAbstractButton(parent), m_minutes(int(std::trunc(seconds / 60)))
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedHeight(63);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(TimerSurface::presetLabel(seconds));
    }

    QSize sizeHint() const override { return QSize(60, 63); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(NotchStyle::surface());
        painter.drawRoundedRect(area, 12, 12);
        // The fill is already down at this point; the style calls back with the colour to draw the
        // content in, so the text follows the button's state.
        QuietButtonStyle::paint(painter, area, isDown(), isEnabled(), [&](QPainter &p, const QColor &colour) {
            const QFont number = Font::system(22, QFont::Light, Font::Option::Rounded);
            QFont unit = Font::system(8, QFont::DemiBold);
            unit.setLetterSpacing(QFont::AbsoluteSpacing, 1);
            const QFontMetricsF numberMetrics(number);
            const QFontMetricsF unitMetrics(unit);
            // Both lines and the gap of 4 are centred as one block. The second line below is
            // offset by the same 4, so the two must change together.
            const qreal height = numberMetrics.height() + 4 + unitMetrics.height();
            const qreal top = area.center().y() - height / 2;
            p.setFont(number);
            p.setPen(colour);
            p.drawText(QRectF(area.left(), top, area.width(), numberMetrics.height()), Qt::AlignCenter,
                       QLocale().toString(m_minutes));
            p.setFont(unit);
            QColor secondary = NotchStyle::secondary();
            // The unit has its own colour, so it takes over the style's alpha by multiplication:
            // an alpha of 0.5 in the passed colour halves that of the unit too, and both lines
            // fade alike.
            secondary.setAlphaF(secondary.alphaF() * colour.alphaF());
            p.setPen(secondary);
            p.drawText(QRectF(area.left(), top + numberMetrics.height() + 4, area.width(), unitMetrics.height()),
                       Qt::AlignCenter, QStringLiteral("MIN"));
        });
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.5f), 1));
            painter.setBrush(Qt::NoBrush);
            // Half a pixel inwards on each side, so that the 1-wide outline lies wholly within the
            // widget instead of being cut at its edge.
            painter.drawRoundedRect(area.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        }
    }

private:
    int m_minutes;
};

} // namespace

TimerSurface::TimerSurface(TimerPanel &timer, const Clock &clock, Scheduler &scheduler, const QColor &color,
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
    connect(&timer, &TimerPanel::timerChanged, this, &TimerSurface::render);
    // The clock revision is not published on its own; any publication may carry a new one, and
    // it is read once the publication is done.
    connect(&timer, &TimerPanel::objectWillChange, this, &TimerSurface::render, Qt::QueuedConnection);
    // Builds the first layout, so the parts can be asked for as soon as the constructor returns.
    // It needs m_column, which is why the column is made first.
    render();
}

const QList<double> &TimerSurface::presets()
{
    static const QList<double> presets{60, 300, 900, 1500};
    return presets;
}

QString TimerSurface::presetLabel(double seconds)
{
    return QStringLiteral("Start %1 minute timer").arg(QLocale().toString(int(std::trunc(seconds / 60))));
}

TimerProgressView *TimerSurface::ring() const { return m_ring; }
TimerText *TimerSurface::countdown() const { return m_countdown; }
PillButton *TimerSurface::pauseButton() const { return m_pause; }
PillButton *TimerSurface::cancelButton() const { return m_cancel; }

QString TimerSurface::caption() const { return m_caption ? m_caption->text() : QString(); }

QList<QAbstractButton *> TimerSurface::presetTiles() const
{
    QList<QAbstractButton *> tiles;
    // Skips tiles that have been destroyed since they were listed; the order of presets() is kept.
    for (const QPointer<QAbstractButton> &tile : m_tiles) {
        if (tile)
            tiles.append(tile);
    }
    return tiles;
}

// Safe to call at any time and as often as signals arrive: while the kind of layout stays the same
// the widgets are kept and only updated, so a pause does not replace the ring or take the focus
// from a button.
void TimerSurface::render()
{
    const TimerState &timer = m_timer.state();
    // The stored value decides, so a countdown past its end stays until the timer ends it.
    const bool active = timer.remaining > 0;
    // m_active starts out false, so without m_built a surface created with no countdown would see
    // no change and stay empty.
    if (!m_built || active != m_active)
        build(active);
    if (!m_active)
        return;
    const bool running = timer.running;
    // Pushed on every render, even when only the clock revision may have moved; the ring itself
    // compares both and restarts its animation only when one differs.
    m_ring->push(timer, m_timer.clockRevision(), m_reduceMotion, m_color);
    m_countdown->setTimer(timer);
    m_caption->setText(running ? QStringLiteral("Time remaining") : QStringLiteral("Timer paused"));
    m_glyph->setSymbol(running ? QStringLiteral("timer") : QStringLiteral("pause.fill"));
    m_pause->setLabel(running ? QStringLiteral("Pause") : QStringLiteral("Resume"));
    m_pause->setSymbol(running ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
}

// Replaces the whole content of the column. The order matters: the ring is retired while m_ring
// still points to it, and the old rows are cleared before new ones are added to the same column.
void TimerSurface::build(bool active)
{
    // A ring leaving the view is out of service at once, though deleted later.
    if (m_ring)
        m_ring->retire();
    LayoutRows::clear(m_column);
    // The guards turn null only when a tile is really destroyed, so the list is emptied by hand;
    // otherwise presetTiles() could still return tiles of the layout just removed.
    m_tiles.clear();
    m_built = true;
    m_active = active;
    if (active)
        buildActive();
    else
        buildIdle();
}

// Lays out the countdown. Caption, glyph and button texts are only starting values here; render()
// sets them from the record right after build() returns.
void TimerSurface::buildActive()
{
    auto *row = new QHBoxLayout;
    // The ring's block carries 3 units of empty margin, which are taken off here: 6 + 3 puts the
    // circle 9 from the left edge, and 3 + 20 leaves 23 between circle and text. The right side
    // has no such block and keeps its 9.
    row->setContentsMargins(9 - TimerProgressView::StrokeMargin, 0, 9, 0);
    row->setSpacing(23 - TimerProgressView::StrokeMargin);

    auto *block = new QWidget(this);
    block->setFixedSize(BlockSide, BlockSide);
    auto *layers = new QStackedLayout(block);
    // Keeps track, ring and glyph visible together; the default mode would show just one of them.
    layers->setStackingMode(QStackedLayout::StackAll);
    layers->addWidget(new RingTrack(block));
    m_ring = new TimerProgressView(m_clock, m_scheduler, block);
    layers->addWidget(m_ring);
    auto *glyphLayer = new QWidget(block);
    glyphLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *glyphBox = new QVBoxLayout(glyphLayer);
    glyphBox->setContentsMargins(0, 0, 0, 0);
    m_glyph = new SymbolLabel(QStringLiteral("timer"), m_color, 28, glyphLayer);
    glyphBox->addWidget(m_glyph, 0, Qt::AlignCenter);
    layers->addWidget(glyphLayer);
    // Fixes the stacking order explicitly: track at the bottom, ring over it, glyph on top.
    m_ring->raise();
    glyphLayer->raise();
    row->addWidget(block, 0, Qt::AlignVCenter);

    auto *stack = new QVBoxLayout;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(9);
    m_caption = PlainLabel::make(QString(), Font::system(11, QFont::Medium), NotchStyle::secondary(), this);
    stack->addWidget(m_caption);
    // Starts from the current record, so the setTimer() call that follows in render() finds it
    // equal and returns. Its ticking begins when the label is shown.
    m_countdown = new TimerText(m_timer.state(), m_clock, m_scheduler, this);
    // Digits of equal width keep the text from shifting sideways as it counts down.
    m_countdown->setFont(Font::system(36, QFont::Light, Font::Option::Rounded | Font::Option::MonospacedDigits));
    QPalette palette = m_countdown->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_countdown->setPalette(palette);
    stack->addWidget(m_countdown);
    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_pause = new PillButton(QStringLiteral("Pause"), this);
    connect(m_pause, &PillButton::clicked, this, &TimerSurface::toggle);
    controls->addWidget(m_pause);
    m_cancel = new PillButton(QStringLiteral("Cancel"), this);
    connect(m_cancel, &PillButton::clicked, this, [this] { m_timer.cancel(); });
    controls->addWidget(m_cancel);
    controls->addStretch(1);
    stack->addLayout(controls);

    row->addLayout(stack);
    row->addStretch(1);
    // Equal stretches above and below centre the row vertically in whatever height the surface
    // gets.
    m_column->addStretch(1);
    m_column->addLayout(row);
    m_column->addStretch(1);
}

void TimerSurface::buildIdle()
{
    // The retired ring may still exist until its deletion runs; dropping it here makes ring() null
    // at once and keeps the next build() from retiring it again.
    m_ring = nullptr;
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(new SymbolLabel(QStringLiteral("timer"), m_color, 30, this), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    texts->addWidget(
        PlainLabel::make(QStringLiteral("Start a timer"), Font::system(15, QFont::DemiBold), Qt::white, this));
    texts->addWidget(PlainLabel::make(QStringLiteral("A moment to focus. A reminder to pause."), Font::system(10),
                                      NotchStyle::secondary(), this));
    header->addLayout(texts);
    header->addStretch(1);

    auto *tiles = new QHBoxLayout;
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(8);
    for (const double seconds : presets()) {
        auto *tile = new PresetTile(seconds, this);
        // Each tile captures its own duration by value. The click only starts the timer; the
        // change to the active layout comes through render() once the record shows time remaining.
        connect(tile, &QAbstractButton::clicked, this, [this, seconds] { m_timer.start(seconds); });
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }

    m_column->addStretch(1);
    m_column->addLayout(header);
    m_column->addSpacing(13);
    m_column->addLayout(tiles);
    m_column->addStretch(1);
}

void TimerSurface::toggle()
{
    // Decided by the timer as it is now, not as it was drawn, so a stale view never pauses a
    // paused timer or resumes a running one.
    if (m_timer.state().running)
        m_timer.pause();
    else
        m_timer.resume();
}
