#pragma once

#include "Ui/Notch/PanelScroll.h"

#include <QtCore/QPoint>
#include <QtCore/QPointF>

#include <functional>
#include <optional>

class PanelSurface;
class Store;
class QEvent;
class QWidget;

// Input over a panel window that the panel itself takes rather than its content: Escape,
// swipes, wheel scrolling in the top strip (tab changes, expand and collapse) and the right
// click that opens the context menu. Below the top strip of an expanded panel, gestures are
// left to the content.
class PanelGestures final
{
    Q_DISABLE_COPY_MOVE(PanelGestures)
public:
    struct Hooks
    {
        // Whether the panels may act now.
        std::function<bool()> mayAct;
        // Drops a pending hover expand or collapse.
        std::function<void()> cancelHoverWork;
        // Shows the context menu at a global position, from a view.
        std::function<void(const QPoint &globalPosition, QWidget *view)> showContextMenu;
    };

    PanelGestures(Store &store, Hooks hooks);

    // An input event in the panel window's coordinates; true when taken.
    bool handleEvent(QEvent *event, PanelSurface &surface);
    // A swipe at a position in the window; true when taken.
    bool handleSwipe(PanelSurface &surface, QPointF delta, QPointF position);
    // The next or previous enabled tab, wrapping around, and expand.
    void changeTab(bool forward);
    // Collapses an expanded panel; on a collapsed one dismisses what the compact panel shows.
    void collapseOrDismiss();

private:
    void swipe(QPointF delta);
    void performScroll(std::optional<PanelScroll::Gesture> gesture);

    Store &m_store;
    Hooks m_hooks;
};
