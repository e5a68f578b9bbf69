#pragma once

#include <QtCore/QObject>

class MivoStore;

// Keeps the lock-screen widget panels: one per selected display while the screen is locked and
// the user allows it. The application creates it right after the notch panels, starts it, asks
// it to refresh its layout when preferences change and stops it at termination. Main thread only.
class LockScreenController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockScreenController)
public:
    // The requested widget size (points) and its vertical centre as a fraction of the screen
    // height, measured from the bottom.
    struct Layout
    {
        double width = 0;
        double height = 0;
        double verticalCenterFraction = 0;
        bool operator==(const Layout &) const = default;
    };

    // The store must outlive the controller. No panels until started.
    LockScreenController(Layout layout, MivoStore &store, QObject *parent = nullptr);
    ~LockScreenController() override;

    const Layout &layout() const { return m_layout; }
    MivoStore &store() const { return m_store; }

    // Once; a second call while started does nothing.
    void start();
    // Removes everything start() made. Any state, more than once.
    void stop();
    // Places the panels again for the preferences and lock state in force.
    void refreshLayout();

    bool isStarted() const { return m_started; }
    bool screensAsleep() const { return m_screensAsleep; }
    bool sessionActive() const { return m_sessionActive; }

private:
    Layout m_layout;
    MivoStore &m_store;
    bool m_started = false;
    bool m_screensAsleep = false;
    bool m_sessionActive = false;
};
