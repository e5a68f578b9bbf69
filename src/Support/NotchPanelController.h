#pragma once

#include <QtCore/QObject>

class MivoStore;

// Keeps the notch panels of the displays the store selects. The application creates it once the
// store has started, starts it, forwards preference changes to refreshLayout() and stops it at
// termination. Main thread only.
class NotchPanelController final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanelController)
public:
    // The store must outlive the controller.
    explicit NotchPanelController(MivoStore &store, QObject *parent = nullptr);
    ~NotchPanelController() override;

    MivoStore &store() const { return m_store; }

    // Once; a second call while started does nothing.
    void start();
    // Ends everything start() began. Any state, more than once.
    void stop();
    // Lays the panels out again for the preferences in force.
    void refreshLayout();

    bool isStarted() const { return m_started; }
    // Raised by start() and stop(); work begun under an older value does nothing.
    quint64 lifecycleRevision() const { return m_lifecycleRevision; }

private:
    MivoStore &m_store;
    bool m_started = false;
    quint64 m_lifecycleRevision = 0;
};
