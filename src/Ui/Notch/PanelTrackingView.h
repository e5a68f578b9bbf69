#pragma once

#include "Ui/Notch/PointerPresence.h"

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class Store;
class NotchView;

// The content of a notch panel window: reports whether the pointer is over the panel and hosts
// the notch view, rebuilt whenever the measured notch of its display changes. A menu or popover
// opened from the panel counts as part of it: the pointer resting on one is over the panel, and
// opening one takes the pointer without it leaving; the panel hears where the pointer is once
// that popup closes.
class PanelTrackingView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PanelTrackingView)
public:
    // The store must outlive the view. `pointerSource`: how the window system tells where the
    // pointer is.
    explicit PanelTrackingView(Store &store, PointerPresence::Source pointerSource = PointerPresence::platformSource());
    ~PanelTrackingView() override;

    // Called with true when the pointer enters or moves over the panel, false when it leaves.
    std::function<void(bool inside)> onHover;

    // The hosted notch view; replaced by updateCutout().
    NotchView *hosting() const { return m_hosting; }
    const std::optional<QSizeF> &cutout() const { return m_cutout; }
    // Rebuilds the notch view for the display's physical notch; nothing when it is unchanged.
    void updateCutout(const QSizeF &cutout, Store &store);

    // Whether the pointer at this global position is over the panel or over a menu or popover
    // opened from it.
    bool holdsPointer(const QPoint &global) const;
    // Whether the pointer is over the panel or such a popup now. Where the window system tells of
    // the pointer only over the program's own windows (Wayland), from the window it last reported
    // the pointer over and its last place there; elsewhere at the position `askedPosition` gives.
    bool holdsPointerNow(const std::function<QPoint()> &askedPosition) const;
    // The rule every hover report follows, asked after each change that can put the pointer on
    // the panel or take it off: an enter, move or leave, a resize or jump of the panel, a popup
    // closing. True while the pointer is over the panel or a popup opened from it; false once it
    // is elsewhere, and none while such a popup is still open: the panel hears where the pointer
    // is once that popup closed.
    std::optional<bool> askPointer(const std::function<QPoint()> &askedPosition);
    // Where the pointer is, as the window system tells it.
    PointerPresence &pointerPresence() const { return *m_pointer; }
    // What the view told its hover last (inside or not); none before its first report.
    std::optional<bool> lastReport() const { return m_reported; }

    // Shows or hides the hosted view (the panel keeps its window as an idle sliver).
    void setContentHidden(bool hidden);
    bool isContentHidden() const { return m_contentHidden; }

    // The part of the window the panel shows, in this view's coordinates, while it animates inside
    // a window sized for the whole animation (moving) or rests in one kept at that size; none: all
    // of it.
    void setShownRect(const std::optional<QRectF> &rect, bool moving = true);
    const std::optional<QRectF> &shownRect() const { return m_shownRect; }
    // What the panel covers of this view: where it rests inside a window kept larger than it,
    // else all of it (an animation's frames are shown as their whole window).
    QRect panelArea() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void host(NotchView *view);
    void report(bool inside);
    // Wayland: the window system reported an enter, move or leave on one of the program's windows.
    void pointerChanged();
    // Whether a popup opened from the panel is open; the first one is then watched, and the
    // pointer asked for again once it closed.
    bool waitForPopups();
    // The open popups opened from the panel, innermost first; empty when none is.
    QList<QWidget *> openPopups() const;
    void closePopups();

    PointerPresence *m_pointer;
    NotchView *m_hosting = nullptr;
    std::optional<QSizeF> m_cutout;
    bool m_contentHidden = false;
    std::optional<QRectF> m_shownRect;
    bool m_moving = false;
    std::optional<bool> m_reported;
};
