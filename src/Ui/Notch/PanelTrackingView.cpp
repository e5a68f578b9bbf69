#include "Ui/Notch/PanelTrackingView.h"

#include "Store/Store.h"
#include "Ui/Notch/NotchView.h"

#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <algorithm>

PanelTrackingView::PanelTrackingView(Store &store, PointerPresence::Source pointerSource)
    : m_pointer(new PointerPresence(pointerSource, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    host(new NotchView(store, std::nullopt, this));
    // Where the window system reports the pointer only over the program's own windows, every
    // report comes from what it reported there; the widgets' own enter and leave are not heard,
    // as widgets shown, hidden or replaced under a pointer that left make them up from a stale
    // position.
    connect(m_pointer, &PointerPresence::changed, this, &PanelTrackingView::pointerChanged);
    // What opened from the open panel closes with it: a popup left open would take the next
    // click on the panel, opened again, to close itself.
    connect(&store, &Store::isExpandedChanged, this, [this, &store] {
        if (!store.isExpanded())
            closePopups();
    });
}

PanelTrackingView::~PanelTrackingView() { onHover = nullptr; }

void PanelTrackingView::updateCutout(const QSizeF &cutout, Store &store)
{
    if (m_cutout == cutout) {
        return;
    }
    m_cutout = cutout;
    NotchView *old = m_hosting;
    host(new NotchView(store, cutout, this));
    delete old;
}

void PanelTrackingView::host(NotchView *view)
{
    m_hosting = view;
    m_hosting->setGeometry(rect());
    m_hosting->setShownRect(m_shownRect, m_moving);
    m_hosting->setVisible(!m_contentHidden);
}

void PanelTrackingView::setShownRect(const std::optional<QRectF> &rect, bool moving)
{
    m_shownRect = rect;
    m_moving = moving;
    m_hosting->setShownRect(rect, moving);
}

QRect PanelTrackingView::panelArea() const
{
    return m_shownRect && !m_moving ? m_shownRect->toAlignedRect() & rect() : rect();
}

void PanelTrackingView::setContentHidden(bool hidden)
{
    m_contentHidden = hidden;
    m_hosting->setVisible(!hidden);
}

void PanelTrackingView::report(bool inside)
{
    m_reported = inside;
    if (onHover) {
        // Copied: the callback may clear or replace itself.
        const auto callback = onHover;
        callback(inside);
    }
}

QList<QWidget *> PanelTrackingView::openPopups() const
{
    // A popup opens from a widget of the panel, from the panel's window itself, or from another
    // popup that did; each such popup lies on the chain of parents of the active one.
    QList<QWidget *> popups;
    const QWidget *panel = window();
    for (QWidget *widget = QApplication::activePopupWidget(); widget; widget = widget->parentWidget()) {
        if (widget == panel)
            return popups;
        if (widget->isWindow() && widget->windowType() == Qt::Popup && widget->isVisible())
            popups.append(widget);
    }
    return {};
}

void PanelTrackingView::closePopups()
{
    // Innermost first, each closing before the one it opened from.
    const QList<QWidget *> open = openPopups();
    QList<QPointer<QWidget>> popups(open.cbegin(), open.cend());
    for (const QPointer<QWidget> &popup : popups) {
        if (popup)
            popup->close();
    }
}

bool PanelTrackingView::holdsPointer(const QPoint &global) const
{
    const QRect shown = m_shownRect ? m_shownRect->toAlignedRect() : rect();
    if (shown.contains(mapFromGlobal(global)))
        return true;
    const QList<QWidget *> popups = openPopups();
    return std::any_of(popups.cbegin(), popups.cend(),
                       [&global](const QWidget *popup) { return popup->geometry().contains(global); });
}

bool PanelTrackingView::holdsPointerNow(const std::function<QPoint()> &askedPosition) const
{
    if (!m_pointer->followsWindowEvents())
        return holdsPointer(askedPosition ? askedPosition() : QCursor::pos());
    const QWindow *over = m_pointer->window();
    if (!over)
        return false;
    if (over == window()->windowHandle()) {
        // The panel may have shrunk away from where the pointer rests since it was last told.
        const QRect shown = m_shownRect ? m_shownRect->toAlignedRect() : rect();
        return shown.contains(mapFromGlobal(m_pointer->globalPosition()));
    }
    const QList<QWidget *> popups = openPopups();
    return std::any_of(popups.cbegin(), popups.cend(),
                       [over](const QWidget *popup) { return popup->windowHandle() == over; });
}

std::optional<bool> PanelTrackingView::askPointer(const std::function<QPoint()> &askedPosition)
{
    if (holdsPointerNow(askedPosition))
        return true;
    if (waitForPopups())
        return std::nullopt;
    return false;
}

bool PanelTrackingView::waitForPopups()
{
    // The first popup opened from the panel closes last, with every popup opened from it.
    const QList<QWidget *> popups = openPopups();
    if (popups.isEmpty())
        return false;
    popups.last()->installEventFilter(this);
    return true;
}

void PanelTrackingView::pointerChanged()
{
    if (const std::optional<bool> inside = askPointer([] { return QCursor::pos(); }))
        report(*inside);
}

void PanelTrackingView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (!m_pointer->followsWindowEvents())
        report(true);
}

void PanelTrackingView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (!m_pointer->followsWindowEvents() && !waitForPopups())
        report(false);
}

bool PanelTrackingView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        watched->removeEventFilter(this);
        if (const std::optional<bool> inside = askPointer([] { return QCursor::pos(); }))
            report(*inside);
    }
    return QWidget::eventFilter(watched, event);
}

void PanelTrackingView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    if (!m_pointer->followsWindowEvents())
        report(true);
}

void PanelTrackingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_hosting->setGeometry(rect());
}
