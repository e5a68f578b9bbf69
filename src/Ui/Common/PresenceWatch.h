#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>

class QWidget;
class QWindow;
class Scheduler;

// Whether a view can be seen now, and a call whenever that may have changed, for views that
// animate only while somebody can see them. The call follows the view's own show, hide, resize
// and move to another window, and its window's mapping and exposure (a window that is covered
// or minimised is not exposed). A hide or resize is reported at once; a show and window changes
// on a later turn of the event loop, once the window has taken its new state.
class PresenceWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PresenceWatch)

public:
    // Owned by `view`; `changed` runs on the main thread while the watch is not stopped. The
    // later calls go through `scheduler` when given (it must outlive the view), else through
    // the event loop's queue.
    PresenceWatch(QWidget &view, std::function<void()> changed, Scheduler *scheduler = nullptr);
    ~PresenceWatch() override;

    // The view, its ancestors and its window are shown, and the window is exposed.
    bool isPresented() const;
    // No further calls: the view is being retired.
    void stop();
    bool isStopped() const { return m_stopped; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followWindow();
    void notifyLater();

    QWidget &m_view;
    std::function<void()> m_changed;
    Scheduler *m_scheduler = nullptr;
    QPointer<QWindow> m_window;
    bool m_stopped = false;
};
