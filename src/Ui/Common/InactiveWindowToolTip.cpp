#include "Ui/Common/InactiveWindowToolTip.h"

#include <QtCore/QEvent>
#include <QtGui/QCursor>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QWidget>

#include <optional>
#include <utility>

InactiveWindowToolTip::InactiveWindowToolTip(QWidget *widget) : QObject(widget), m_widget(widget)
{
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &InactiveWindowToolTip::show);
    widget->installEventFilter(this);
}

InactiveWindowToolTip::~InactiveWindowToolTip() { hide(); }

bool InactiveWindowToolTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        wake();
        break;
    case QEvent::ToolTipChange:
        // A tip no longer the widget's own would speak of what has gone; the new one shows once
        // the pointer has rested again.
        hide();
        if (m_widget->underMouse())
            wake();
        break;
    case QEvent::Leave:
    case QEvent::Hide:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        hide();
        break;
    case QEvent::ToolTip:
        // Qt sends it only where it shows the tip itself: the window is active.
        m_wake.stop();
        break;
    default:
        break;
    }
    return false;
}

void InactiveWindowToolTip::wake()
{
    m_wake.start(m_widget->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, m_widget));
}

void InactiveWindowToolTip::show()
{
    // In the active window Qt shows the tip itself.
    if (m_widget->isActiveWindow() || !m_widget->isVisible() || !m_widget->underMouse() || m_widget->toolTip().isEmpty()
        || (wanted && !wanted()))
        return;
    // Within the widget's rectangle only: the tip goes once the pointer leaves it.
    QToolTip::showText(QCursor::pos(), m_widget->toolTip(), m_widget, m_widget->rect());
    if (QToolTip::isVisible())
        m_shown = m_widget->toolTip();
}

void InactiveWindowToolTip::hide()
{
    m_wake.stop();
    const std::optional<QString> shown = std::exchange(m_shown, std::nullopt);
    // Another widget's tip, shown since, stays.
    if (shown && QToolTip::isVisible() && QToolTip::text() == *shown)
        QToolTip::hideText();
}
