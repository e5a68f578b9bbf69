#include "Ui/Media/MediaTransport.h"

#include "Store/MediaPanel.h"
#include "Ui/Common/CompositorWatch.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Notch/WindowShaper.h"
#include "Ui/System/OutputControls.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <functional>

namespace {

constexpr int PopoverWidth = 330;
constexpr int PopoverPadding = 14;
constexpr int ArrowHeight = 8;
constexpr qreal PopoverRadius = 10;

// A dark popover hanging from the bottom edge of the button it opened from, its arrow pointing
// at the button.
// A click elsewhere closes it; that click is not replayed, so a click on the opening button
// closes the popover instead of reopening it.
class OutputPopover final : public QWidget
{
public:
    OutputPopover(SystemPanel &system, QWidget *anchor) : QWidget(anchor, Qt::Popup | Qt::FramelessWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_NoMouseReplay);
        setAttribute(Qt::WA_DeleteOnClose);
        setAccessibleName(QStringLiteral("Audio output and volume"));
        PanelMenu::darken(this);
        auto *column = LayoutRows::column(0, this);
        column->setContentsMargins(PopoverPadding, PopoverPadding + ArrowHeight, PopoverPadding, PopoverPadding);
        column->addWidget(new OutputControls(system, false, this));
        setFixedWidth(PopoverWidth);
        adjustSize();
    }

    // Below the anchor, centred on it, its arrow pointing up at it, kept on the anchor's screen.
    void place(const QWidget &anchor)
    {
        const QPoint tip = anchor.mapToGlobal(QPoint(anchor.width() / 2, anchor.height()));
        QPoint topLeft(tip.x() - width() / 2, tip.y());
        m_arrowX = width() / 2;
        if (const QScreen *screen = anchor.screen()) {
            const QRect area = screen->availableGeometry();
            const int left = std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width() + 1));
            m_arrowX += topLeft.x() - left;
            topLeft.setX(left);
        }
        move(topLeft);
        cutToOutline();
    }

    // Runs when the popover goes away, however it was dismissed.
    std::function<void()> onHidden;

protected:
    bool event(QEvent *event) override
    {
        // A compositor that starts or stops while the popover is open changes what its clear
        // corners show.
        if (event->type() == CompositorWatch::changeEvent()) {
            cutToOutline();
            update();
        }
        return QWidget::event(event);
    }

    void hideEvent(QHideEvent *event) override
    {
        QWidget::hideEvent(event);
        if (onHidden)
            onHidden();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.12f), 1));
        painter.setBrush(QColor(30, 30, 32));
        painter.drawPath(outline(0.5));
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        cutToOutline();
    }

private:
    // The rounded body with its arrow, drawn on the middle of the edge pixels (inset 0.5) and cut
    // around them (inset 0).
    QPainterPath outline(qreal inset) const
    {
        const QRectF body =
            QRectF(0, ArrowHeight, width(), height() - ArrowHeight).adjusted(inset, inset, -inset, -inset);
        QPainterPath shape;
        shape.addRoundedRect(body, PopoverRadius, PopoverRadius);
        QPainterPath arrow;
        const qreal x = std::clamp(qreal(m_arrowX), PopoverRadius + ArrowHeight, width() - PopoverRadius - ArrowHeight);
        arrow.moveTo(x - ArrowHeight, body.top());
        arrow.lineTo(x, body.top() - ArrowHeight);
        arrow.lineTo(x + ArrowHeight, body.top());
        arrow.closeSubpath();
        return shape.united(arrow);
    }

    // Where no compositor blends the clear pixels around the outline they show black: the window
    // is cut to the outline then.
    void cutToOutline() { m_shaper.apply(this, WindowShaper::region(outline(0))); }

    int m_arrowX = PopoverWidth / 2;
    WindowShaper m_shaper;
};

} // namespace

MediaTransport::MediaTransport(MediaPanel &media, SystemPanel &system, bool condensed, bool locked, QWidget *parent)
    : QWidget(parent),
      m_media(media),
      m_system(system),
      m_condensed(condensed),
      m_locked(locked)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addStretch(1);
    auto *group = LayoutRows::row(condensed ? 15 : 18);
    const bool focus = !locked;
    if (!condensed) {
        m_shuffle = new IconButton(QStringLiteral("shuffle"), QStringLiteral("Toggle shuffle"), 11, focus, this);
        connect(m_shuffle, &IconButton::clicked, this, [this] { m_media.toggleShuffle(); });
        group->addWidget(m_shuffle, 0, Qt::AlignVCenter);
    }
    m_previous = new IconButton(QStringLiteral("backward.fill"), QStringLiteral("Previous track"), 15, focus, this);
    connect(m_previous, &IconButton::clicked, this, [this] { m_media.previous(); });
    group->addWidget(m_previous, 0, Qt::AlignVCenter);
    m_playPause = new IconButton(QStringLiteral("play.fill"), QStringLiteral("Play"), condensed ? 19 : 25, focus, this);
    m_playPause->setFrameSize(QSize(44, 36));
    connect(m_playPause, &IconButton::clicked, this, [this] { m_media.playPause(); });
    group->addWidget(m_playPause, 0, Qt::AlignVCenter);
    m_next = new IconButton(QStringLiteral("forward.fill"), QStringLiteral("Next track"), 15, focus, this);
    connect(m_next, &IconButton::clicked, this, [this] { m_media.next(); });
    group->addWidget(m_next, 0, Qt::AlignVCenter);
    if (!condensed) {
        m_repeat = new IconButton(QStringLiteral("repeat"), QStringLiteral("Cycle repeat mode"), 11, focus, this);
        connect(m_repeat, &IconButton::clicked, this, [this] { m_media.cycleRepeat(); });
        group->addWidget(m_repeat, 0, Qt::AlignVCenter);
    }
    row->addLayout(group);
    row->addStretch(1);
    if (!condensed && !locked) {
        m_output = new IconButton(QStringLiteral("hifispeaker"), QStringLiteral("Audio output and volume"), 11, true,
                                  this);
        connect(m_output, &IconButton::clicked, this, [this] { setShowsOutput(!m_showsOutput); });
        row->addWidget(m_output, 0, Qt::AlignVCenter);
    }
    render(m_media.state());
}

MediaTransport::~MediaTransport()
{
    if (m_popover)
        delete m_popover;
}

QColor MediaTransport::toggleColor(bool on) { return on ? NotchStyle::systemMint() : QColor::fromRgbF(1, 1, 1, 0.5f); }

QString MediaTransport::repeatSymbol(const MediaState &state)
{
    return state.repeatMode == QStringLiteral("one") ? QStringLiteral("repeat.1") : QStringLiteral("repeat");
}

void MediaTransport::render(const MediaState &state)
{
    if (m_shuffle) {
        m_shuffle->setVisible(state.supportsShuffle);
        m_shuffle->setTint(toggleColor(state.isShuffling.value_or(false)));
    }
    m_previous->setEnabled(state.supportsPrevious);
    m_playPause->setSymbol(state.isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"));
    m_playPause->setLabel(state.isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    // The leading button carries its label for accessibility only.
    m_playPause->setToolTip(QString());
    m_playPause->setEnabled(state.supportsPlayPause);
    m_next->setEnabled(state.supportsNext);
    if (m_repeat) {
        m_repeat->setVisible(state.supportsRepeat);
        m_repeat->setSymbol(repeatSymbol(state));
        m_repeat->setTint(toggleColor(state.isRepeating.value_or(false)));
    }
}

void MediaTransport::setShowsOutput(bool shows)
{
    if (!m_output || shows == m_showsOutput)
        return;
    m_showsOutput = shows;
    if (!shows) {
        if (m_popover)
            m_popover->close();
        return;
    }
    auto *popover = new OutputPopover(m_system, m_output);
    m_popover = popover;
    // Closing it by a click elsewhere (or any other way) is the popover being dismissed.
    popover->onHidden = [this, popover] {
        if (m_popover == popover)
            m_showsOutput = false;
    };
    popover->place(*m_output);
    popover->show();
}
