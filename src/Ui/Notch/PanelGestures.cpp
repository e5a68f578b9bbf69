/*
 * Turns input over a panel window into store actions: expanding, collapsing, changing tab or
 * dismissing the compact activity. Both entry points first check that the panels may act and that
 * this panel is visible. Escape aside, they then leave alone whatever happens below the top strip
 * of an expanded panel. Wheel events pass through the surface's own scroll state, which may or may
 * not yield a gesture, while swipes act at once.
 */
#include "Ui/Notch/PanelGestures.h"

#include "Store/Store.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/PanelSurface.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QApplication>

#include <cmath>

namespace {

// Where an input event happened in its window, when it has a place.
std::optional<QPointF> eventPosition(const QEvent *event)
{
    // The cast holds just for the listed types, which all derive from QSinglePointEvent; other
    // events, such as key presses, have no position.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        return static_cast<const QSinglePointEvent *>(event)->position();
    default:
        return std::nullopt;
    }
}

} // namespace

PanelGestures::PanelGestures(Store &store, Hooks hooks) : m_store(store), m_hooks(std::move(hooks)) { }

bool PanelGestures::handleSwipe(PanelSurface &surface, QPointF delta, QPointF position)
{
    if (!m_hooks.mayAct() || !surface.isPanelVisible()) {
        return false;
    }
    // Window coordinates grow downwards from the top edge, unlike those of PanelGeometry, so a
    // larger y lies below the strip.
    if (m_store.isExpanded() && position.y() > surface.gestureStripHeight) {
        surface.scroll.reset();
        return false;
    }
    swipe(delta);
    return true;
}

void PanelGestures::swipe(QPointF delta)
{
    // The larger axis decides, and a tie counts as vertical. A delta of (-30, 10) moves to the
    // next tab, (5, -20) expands, and a zero delta does nothing.
    if (std::abs(delta.y()) < std::abs(delta.x())) {
        changeTab(delta.x() < 0);
    } else if (delta.y() < 0) {
        m_store.expand();
    } else if (delta.y() > 0) {
        collapseOrDismiss();
    }
}

bool PanelGestures::handleEvent(QEvent *event, PanelSurface &surface)
{
    if (!m_hooks.mayAct() || !surface.isPanelVisible()) {
        return false;
    }
    // Handled before the strip test, because a key press has no position and Escape should work
    // wherever the pointer is.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        // Typed into a menu or popover: a compositor may leave the keyboard with the panel's
        // surface while one is open (sway does), and Qt hands the key to the open popup.
        if (QApplication::activePopupWidget()) {
            return false;
        }
        // Cancelled first, so a pending hover expansion does not open the panel again after the
        // collapse.
        m_hooks.cancelHoverWork();
        m_store.collapse();
        // Without this a text field in the collapsed panel would keep the focus.
        if (NotchPanel *panel = surface.panel()) {
            if (QWidget *focus = panel->focusWidget()) {
                focus->clearFocus();
            }
        }
        return true;
    }
    // Below the top strip of an expanded panel, gestures belong to the content.
    const std::optional<QPointF> position = eventPosition(event);
    if (m_store.isExpanded() && position && position->y() > surface.gestureStripHeight) {
        // Drops the scroll state once the pointer is over the content, so movement begun in the
        // strip does not count towards a later gesture.
        surface.scroll.reset();
        return false;
    }
    switch (event->type()) {
    case QEvent::NativeGesture: {
        const auto *gesture = static_cast<const QNativeGestureEvent *>(event);
        if (gesture->gestureType() != Qt::SwipeNativeGesture) {
            return false;
        }
        swipe(gesture->delta());
        return true;
    }
    case QEvent::Wheel: {
        const auto *wheel = static_cast<const QWheelEvent *>(event);
        // A wheel turn with one of these keys held is passed on. Shift is not among them, so it
        // still scrolls here.
        if (wheel->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            surface.scroll.reset();
            return false;
        }
        const PanelScroll::Event input = PanelScroll::Event::fromWheelEvent(*wheel, QApplication::wheelScrollLines());
        // The event counts as taken even when consume() yields no gesture yet, and performScroll()
        // then does nothing.
        performScroll(surface.scroll.consume(input));
        return true;
    }
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        // Other buttons are not taken, so ordinary clicks can still reach the content.
        if (mouse->button() != Qt::RightButton) {
            return false;
        }
        m_hooks.showContextMenu(mouse->globalPosition().toPoint(), surface.content());
        return true;
    }
    default:
        return false;
    }
}

void PanelGestures::performScroll(std::optional<PanelScroll::Gesture> gesture)
{
    if (!gesture) {
        return;
    }
    switch (*gesture) {
    case PanelScroll::Gesture::nextTab:
        changeTab(true);
        break;
    case PanelScroll::Gesture::previousTab:
        changeTab(false);
        break;
    case PanelScroll::Gesture::expand:
        m_store.expand();
        break;
    case PanelScroll::Gesture::collapse:
        collapseOrDismiss();
        break;
    }
}

void PanelGestures::changeTab(bool forward)
{
    const QList<Tab> tabs = m_store.enabledTabs();
    if (tabs.isEmpty()) {
        return;
    }
    const qsizetype count = tabs.size();
    const qsizetype index = tabs.indexOf(m_store.selectedTab());
    qsizetype next = 0;
    // The selected tab may not be among the enabled ones: going forward then starts at the first
    // tab, going back at the last.
    if (index < 0) {
        next = forward ? 0 : count - 1;
    } else {
        // Adding count before subtracting keeps the operand from going negative, as % in C++ would
        // keep the sign. With 4 tabs, back from index 0 gives (0 + 4 - 1) % 4 = 3.
        next = forward ? (index + 1) % count : (index + count - 1) % count;
    }
    m_store.selectTab(tabs.at(next), true);
}

void PanelGestures::collapseOrDismiss()
{
    m_hooks.cancelHoverWork();
    // One gesture does one thing: a panel that was expanded only collapses, and dismissing its
    // compact activity takes a second gesture.
    if (m_store.isExpanded()) {
        m_store.collapse();
        return;
    }
    // With nothing to dismiss there is no token, and the gesture has no effect on the store.
    if (const std::optional<QString> token = m_store.compactDismissTarget()) {
        m_store.dismissCompactActivity(*token);
    }
}
