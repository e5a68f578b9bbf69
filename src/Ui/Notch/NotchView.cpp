#include "Ui/Notch/NotchView.h"

#include "Models/Preferences.h"
#include "Store/Store.h"
#include "Ui/Notch/BarsBackdrop.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/Notch/NotchRegion.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QBackingStore>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

NotchView::NotchView(Store &store, std::optional<QSizeF> cutout, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_cutout(cutout),
      m_presentation(store),
      m_rows(store, cutout, m_presentation),
      m_content(*this, store, cutout, m_presentation, m_rows,
                NotchContentFactory::Hooks{[this] { updateBarsBackdrop(); },
                                           [this](const QRect &area) { repaintArea(area); }}),
      m_pieces(*this,
               NotchContentPieces::Hooks{[this](const PanelMode &mode) { return m_content.make(mode); },
                                         [this](Piece &piece) { m_content.update(piece); },
                                         [this] { applyOpacities(); }, [this] { updateBarsBackdrop(); }}),
      m_ticker(store, [this] { refresh(); }),
      m_outline(store, cutout),
      m_surface(*this,
                [this] {
                    applyOpacities();
                    update();
                }),
      m_frames(
          *this, [this] { return m_moving; }, [this] { return frameBody(); })
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    const auto refreshNow = [this] { refresh(); };
    connect(&m_store, &Store::preferencesChanged, this, refreshNow);
    connect(&m_store, &Store::selectedTabChanged, this, refreshNow);
    connect(&m_store, &Store::isExpandedChanged, this, refreshNow);
    connect(&m_store, &Store::physicalNotchWidthChanged, this, refreshNow);
    connect(&m_store, &Store::physicalNotchHeightChanged, this, refreshNow);
    // Media, the system readings, the timer, the calendar, the HUD, the peek and the compact
    // choice all arrive as one published value, once per change of what the panel shows.
    connect(&m_store, &Store::compactPresenceChanged, this, refreshNow);
    connect(&m_store, &Store::compactCountdownChanged, this, [this] { refreshCountdown(); });
    connect(&m_store, &Store::systemReducesMotionChanged, this, refreshNow);
    connect(&m_store, &Store::compactArtworkChanged, this, refreshNow);

    // A retired panel is deleted later, possibly after the store: nothing may read the store
    // from a fade once it is gone.
    connect(&m_store, &QObject::destroyed, this, [this] { stopAnimations(); });
    refresh();
}

NotchView::~NotchView()
{
    m_ticker.stop();
    stopAnimations();
}

// --- Geometry

NotchShape NotchView::surfaceShape() const { return m_outline.shape(); }

QPainterPath NotchView::surfacePath() const { return surface().path; }

QRegion NotchView::maskRegion(const NotchShape &shape, const QSize &size)
{
    return maskRegion(shape, QRectF(QPointF(0, 0), QSizeF(size)));
}

QRegion NotchView::maskRegion(const NotchShape &shape, const QRectF &rect)
{
    return NotchRegion().of(shape, rect.toAlignedRect());
}

QRectF NotchView::bodyRect() const
{
    // On whole pixels, as the window itself was while it was resized on every frame.
    return m_shownRect ? QRectF(m_shownRect->toRect()) : QRectF(rect());
}

void NotchView::setShownRect(const std::optional<QRectF> &rect, bool moving)
{
    moving = moving && rect;
    if (!moving) {
        m_frames.rested();
    }
    if (rect == m_shownRect && moving == m_moving) {
        return;
    }
    const QRectF before = bodyRect();
    const bool wasMoving = std::exchange(m_moving, moving);
    m_shownRect = rect;
    const QRectF after = bodyRect();
    // The body is drawn on whole pixels: a frame of the animation that moves it by less than a
    // pixel shows what is on screen already. (The end of the animation is drawn, from its path.)
    if (wasMoving && moving && after == before) {
        return;
    }
    if (m_frames.sendsFramesItself()) {
        // Content moved and clipped to the new body asks Qt to draw where it was and where it
        // is: the frame below draws that, so Qt is not asked.
        setAttribute(Qt::WA_UpdatesDisabled, true);
        placeContent();
        setAttribute(Qt::WA_UpdatesDisabled, false);
    } else {
        placeContent();
    }
    // The band repainted below sends the new cut with its pixels. Frames sent apart from Qt end
    // here, before Qt sends the window anything again.
    updateWindowShape(true);
    if (wasMoving && moving) {
        updateBarsBackdrop();
    } else {
        // Content leaving is held as the motion starts; held content paints itself again as it
        // ends.
        applyOpacities();
    }
    // Only what the change of outline touches is drawn again: the band between the old and the
    // new rectangle, with the corners and the edge of both.
    QRegion band = NotchLayout::changedBand(surfaceShape(), before, after, outline().width);
    // A window cut to the body shows nothing outside the new rectangle: what a shrinking body
    // leaves there is cut away, not painted black.
    if (inOpaquePanel()) {
        band &= after.toAlignedRect();
    }
    repaintArea(band);
}

const NotchView::Surface &NotchView::surface() const { return m_outline.surface(bodyRect()); }

NotchFrameSender::Body NotchView::frameBody()
{
    const QRectF body = bodyRect();
    return NotchFrameSender::Body{body.toAlignedRect(), m_outline.mask(body)};
}

// --- Surface

void NotchView::setContrast(Contrast contrast)
{
    if (m_outline.setContrast(contrast)) {
        update();
    }
}

NotchView::Outline NotchView::outline() const { return m_outline.edge(); }

// --- Content

CompactButton *NotchView::compactButton() const
{
    return m_pieces.current().mode.expanded ? nullptr : qobject_cast<CompactButton *>(m_pieces.current().widget.data());
}

ExpandedFrame *NotchView::expandedFrame() const
{
    return m_pieces.current().mode.expanded ? qobject_cast<ExpandedFrame *>(m_pieces.current().widget.data()) : nullptr;
}

CompactHUD *NotchView::compactHUD() const
{
    const CompactButton *button = compactButton();
    return button ? qobject_cast<CompactHUD *>(button->row()) : nullptr;
}

std::optional<double> NotchView::drawnOpacity(const QWidget *content) const
{
    const Piece *piece = m_pieces.find(content);
    if (!piece) {
        return std::nullopt;
    }
    return panelPresentation().fadeOpacity(piece->mode, piece->opacity) * m_surface.opacity();
}

bool NotchView::isDecodingArtwork() const { return m_store.isDecodingCompactArtwork(); }

QStringList NotchView::compactAccessibilityActionNames()
{
    QStringList names;
    if (CompactButton *button = compactButton()) {
        for (const CompactButton::Action &action : button->accessibilityActions()) {
            names.append(action.name);
        }
    }
    return names;
}

// --- Updates

void NotchView::refresh()
{
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    const PanelMode mode = panelMode();
    m_presentation.follow();

    // The foreground is white and controls take the accent.
    QPalette colours = palette();
    const QColor accent = tint();
    const QColor white(Qt::white);
    if (colours.color(QPalette::Highlight) != accent || colours.color(QPalette::WindowText) != white) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            colours.setColor(role, white);
        }
        colours.setColor(QPalette::Highlight, accent);
        setPalette(colours);
        // The content takes its colours from here: no still shows it any more.
        m_pieces.refreshStills();
    }

    Piece &current = m_pieces.current();
    if (!current.widget || !(current.mode == mode)) {
        m_pieces.replace(mode, motionRules());
    } else if (auto *frame = expandedFrame()) {
        m_content.updateExpandedFrame(*frame);
        // Content drawn as a still shows what it holds now; settled content redraws itself.
        if (current.still.isActive()) {
            current.still.refresh();
        }
    } else if (auto *button = qobject_cast<CompactButton *>(current.widget.data())) {
        m_rows.updateCompactButton(*button, &current.still);
    }
    for (Piece &piece : m_pieces.outgoing()) {
        if (auto *button = qobject_cast<CompactButton *>(piece.widget.data())) {
            m_rows.updateCompactButton(*button, &piece.still);
        } else if (auto *leaving = qobject_cast<ExpandedFrame *>(piece.widget.data())) {
            m_content.updateExpandedFrame(*leaving);
            if (piece.still.isActive()) {
                piece.still.refresh();
            }
        }
    }
    animateSurface(m_store.compactPresence().hidesWhenIdle ? 0.0 : 1.0);
    placeContent();
    applyOpacities();
    updateWindowShape();
    updateTicks();
    // The pieces repaint what changes in them; the body only when its own look changed.
    const Drawn drawn{surfaceShape(), outline(), m_surface.opacity(), bodyRect()};
    if (drawn != m_drawn) {
        m_drawn = drawn;
        update();
    }
    m_refreshing = false;
}

void NotchView::refreshCountdown()
{
    if (m_refreshing) {
        return;
    }
    const auto compact = [](const Piece &piece) { return qobject_cast<CompactButton *>(piece.widget.data()); };
    // Expanded content may show the countdown in its own way: it takes the whole refresh.
    std::vector<Piece> &outgoing = m_pieces.outgoing();
    if (!compact(m_pieces.current()) || std::any_of(outgoing.begin(), outgoing.end(), [&compact](const Piece &piece) {
            return piece.widget && !compact(piece);
        })) {
        refresh();
        return;
    }
    m_refreshing = true;
    m_rows.updateCompactButton(*compact(m_pieces.current()), &m_pieces.current().still);
    for (Piece &piece : outgoing) {
        if (CompactButton *button = compact(piece)) {
            m_rows.updateCompactButton(*button, &piece.still);
        }
    }
    m_refreshing = false;
}

QRect NotchView::contentRect(const PanelMode &mode) const
{
    // Hung from the top edge and centred on the body, at its own size while the panel animates.
    return NotchLayout::contentRect(desiredSize(m_store, m_cutout, mode.expanded), bodyRect());
}

void NotchView::placeContent()
{
    const Piece &current = m_pieces.current();
    if (current.widget) {
        current.widget->setGeometry(contentRect(current.mode));
        // A hidden view delivers resize events only once shown; the row must fit now.
        if (auto *button = qobject_cast<CompactButton *>(current.widget.data())) {
            button->placeRow();
        }
    }
    const QRectF body = bodyRect();
    for (const Piece &piece : m_pieces.outgoing()) {
        if (piece.widget) {
            const QSize size = piece.widget->size();
            piece.widget->move(int(std::floor((2 * body.left() + body.width() - size.width()) / 2)), 0);
        }
    }
    // The window clipped the content while it was resized on every frame; inside a window
    // sized for the whole animation the body's rectangle does.
    m_pieces.clipTo(bodyRect().toAlignedRect());
}

void NotchView::updateBarsBackdrop()
{
    BarsBackdrop::update(*this, m_pieces, surface().path, outline().width, m_surface.opacity());
}

void NotchView::applyOpacities()
{
    m_pieces.applyOpacities(panelPresentation(), m_surface.opacity(), m_moving);
    updateBarsBackdrop();
}

void NotchView::animateSurface(double target)
{
    if (target != m_surface.target()) {
        m_surface.fadeTo(target, motionRules().motion(), isVisible());
    }
}

void NotchView::settleAnimations()
{
    // Guarded: completing a fade deletes its runner and may complete no other.
    QList<QPointer<QVariantAnimation>> running;
    for (QVariantAnimation *animation : findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() != QAbstractAnimation::Stopped) {
            running.append(animation);
        }
    }
    // Jumping to the end runs the usual completion: leaving content goes, the rest is opaque.
    for (const QPointer<QVariantAnimation> &animation : std::as_const(running)) {
        if (animation && animation->state() != QAbstractAnimation::Stopped) {
            animation->setCurrentTime(animation->totalDuration());
        }
    }
}

void NotchView::stopAnimations()
{
    // Animations are children; stop them before the pieces they touch go.
    const QList<QVariantAnimation *> animations = findChildren<QVariantAnimation *>();
    for (QVariantAnimation *animation : animations) {
        animation->disconnect();
        animation->stop();
    }
}

void NotchView::updateTicks()
{
    m_ticker.update(isVisible() && !m_store.isExpanded() ? std::optional(compactMode()) : std::nullopt);
}

// --- Events

void NotchView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // On an opaque window this view draws every pixel of the body's rectangle, black beneath the
    // body wherever the body is not drawn whole. Nothing outside that rectangle is drawn: the
    // window is cut to the body there, and whatever a frame uncovers lies inside the rectangle it
    // draws. Rendered elsewhere (a capture of the panel) the view draws the body over nothing, as
    // before. It is not an opaque widget itself: Qt would draw such a widget's own changes apart
    // from those of the views inside it, and draw it again beneath them, twice over where both
    // change, as when its content settles after a frame.
    QBackingStore *store = inOpaquePanel() ? window()->backingStore() : nullptr;
    const bool opaque = m_frames.isDrawingFrame()
        || (store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice());
    const NotchBodyPainter::Look look{surfaceShape(), bodyRect(), outline(), m_surface.opacity(), opaque, m_moving};
    m_painter.paint(painter, event->region(), look, [this](QPainter &content) {
        for (const Piece &piece : m_pieces.outgoing()) {
            piece.still.paint(content, *this);
        }
        m_pieces.current().still.paint(content, *this);
    });
}

void NotchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_frames.resized();
    placeContent();
    updateWindowShape();
    updateBarsBackdrop();
}

void NotchView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateWindowShape();
}

void NotchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateWindowShape();
    updateTicks();
    // The rows place their children once shown.
    updateBarsBackdrop();
}

void NotchView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing ticks or fades for a panel no one sees; a retired panel is only hidden until it
    // is deleted.
    m_ticker.stop();
    settleAnimations();
    m_frames.settleFrames();
    m_painter.release();
}

void NotchView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_store.collapse();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
