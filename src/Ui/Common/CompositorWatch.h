#pragma once

#include <QtCore/QAbstractNativeEventFilter>
#include <QtCore/QEvent>
#include <QtCore/QObject>

#include <cstdint>

// Tells when a compositing manager starts or stops on X11, after the program has started: a user
// turns the desktop's compositing on or off, or the compositor crashes. That is a change of the
// owner of the _NET_WM_CM_S<screen> selection, which the X server announces through XFixes, so
// nothing is polled. Compositor::shaping() gives the new answer once it is told.
// Where there is no X11 with XFixes it watches nothing and never tells.
//
// The application keeps one for the whole program. It tells its owner first (changed(), on which
// the panels are remade), then every view in one pass: each widget receives changeEvent(), so a
// popover or the lock-screen view cuts or clears itself anew without a watch of its own.
class CompositorWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompositorWatch)

public:
    explicit CompositorWatch(QObject *parent = nullptr);
    ~CompositorWatch() override;

    bool isWatching() const { return m_selection != 0; }

    // The type of the event every widget receives once the compositor has come or gone.
    static QEvent::Type changeEvent();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

signals:
    void changed();

private:
    void announce();

    std::uint32_t m_selection = 0;
    std::uint32_t m_root = 0;
    std::uint8_t m_notifyType = 0;
};
