/*
 * Filters the events of a view and of the native window it currently sits in, and turns them into
 * calls of one callback. The window can appear or change after construction, so followWindow()
 * moves the filter along, both on the view's events and again just before a delayed call. The
 * callback gets no state; its receiver asks isPresented().
 */
#include "Ui/Common/PresenceWatch.h"

#include "Base/Scheduler.h"

#include <QtCore/QEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

PresenceWatch::PresenceWatch(QWidget &view, std::function<void()> changed, Scheduler *scheduler)
    : QObject(&view),
      m_view(view),
      m_changed(std::move(changed)),
      m_scheduler(scheduler)
{
    m_view.installEventFilter(this);
    followWindow();
}

PresenceWatch::~PresenceWatch()
{
    // Only the window is released here: the view is the parent and may itself be in the middle of
    // destruction.
    if (m_window)
        m_window->removeEventFilter(this);
}

bool PresenceWatch::isPresented() const
{
    if (!m_view.isVisible())
        return false;
    const QWidget *top = m_view.window();
    const QWindow *handle = top ? top->windowHandle() : nullptr;
    return handle && handle->isVisible() && handle->isExposed();
}

void PresenceWatch::stop()
{
    // Also silences calls already posted, which check this flag when they run.
    m_stopped = true;
    m_view.removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
}

bool PresenceWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (m_stopped)
        return false;
    const QEvent::Type type = event->type();
    if (watched == &m_view) {
        switch (type) {
        case QEvent::Show:
            // The view is shown before its window is mapped: decide again once it is.
            followWindow();
            notifyLater();
            break;
        case QEvent::ParentChange:
            followWindow();
            notifyLater();
            break;
        case QEvent::Hide:
        case QEvent::Resize:
            if (m_changed)
                m_changed();
            break;
        default:
            break;
        }
    } else if (watched == m_window && (type == QEvent::Expose || type == QEvent::Show || type == QEvent::Hide)) {
        notifyLater();
    }
    // Events are only observed, so they go on to the view or window.
    return false;
}

void PresenceWatch::followWindow()
{
    QWidget *top = m_view.window();
    QWindow *handle = top ? top->windowHandle() : nullptr;
    if (handle == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = handle;
    if (m_window)
        m_window->installEventFilter(this);
}

void PresenceWatch::notifyLater()
{
    // A posted call can outlive the watch, hence the guarded pointer. Calls are not merged: three
    // events give three calls.
    const QPointer<PresenceWatch> self(this);
    const auto notify = [self] {
        if (!self || self->m_stopped)
            return;
        self->followWindow();
        if (self->m_changed)
            self->m_changed();
    };
    if (m_scheduler)
        m_scheduler->post(notify);
    else
        QMetaObject::invokeMethod(this, notify, Qt::QueuedConnection);
}
