/*
 * Fills the widget with a NotchView and tells the onHover callback whether the pointer is inside.
 * Enter, leave and move events end in report(), but a popup opened from within holds back the
 * outside report until it hides. A changed cutout replaces the hosted view.
 */
#include "Ui/Notch/MivoPanelTrackingView.h"

#include "Ui/Notch/NotchView.h"

#include <QtGui/QCursor>
#include <QtGui/QEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>

MivoPanelTrackingView::MivoPanelTrackingView(MivoStore &store)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    host(new NotchView(store, std::nullopt, this));
}

MivoPanelTrackingView::~MivoPanelTrackingView() { onHover = nullptr; }

void MivoPanelTrackingView::updateCutout(const QSizeF &cutout, MivoStore &store)
{
    if (m_cutout == cutout) {
        return;
    }
    m_cutout = cutout;
    NotchView *old = m_hosting;
    // host() moves m_hosting to the new view first, so the pointer never refers to the deleted
    // one.
    host(new NotchView(store, cutout, this));
    delete old;
}

void MivoPanelTrackingView::host(NotchView *view)
{
    m_hosting = view;
    m_hosting->setGeometry(rect());
    // A child created after its parent was shown stays hidden until shown itself, and a swapped
    // view must keep the hidden state.
    m_hosting->setVisible(!m_contentHidden);
}

void MivoPanelTrackingView::setContentHidden(bool hidden)
{
    m_contentHidden = hidden;
    m_hosting->setVisible(!hidden);
}

void MivoPanelTrackingView::report(bool inside)
{
    if (onHover) {
        // Copied: the callback may clear or replace itself.
        const auto callback = onHover;
        callback(inside);
    }
}

void MivoPanelTrackingView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    report(true);
}

void MivoPanelTrackingView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A popup is a window of its own, so it is ours when the widget that opened it is.
    QWidget *popup = QApplication::activePopupWidget();
    QWidget *opener = popup ? popup->parentWidget() : nullptr;
    if (opener && (opener == this || isAncestorOf(opener))) {
        // Installing the filter again on the same popup does not double it.
        popup->installEventFilter(this);
        return;
    }
    report(false);
}

bool MivoPanelTrackingView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched->isWidgetType()) {
        watched->removeEventFilter(this);
        // The pointer may have moved anywhere while the popup was open, so its present position
        // decides.
        report(rect().contains(mapFromGlobal(QCursor::pos())));
    }
    return QWidget::eventFilter(watched, event);
}

void MivoPanelTrackingView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    report(true);
}

void MivoPanelTrackingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_hosting->setGeometry(rect());
}
