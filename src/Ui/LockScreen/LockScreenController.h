#pragma once

#include "Ui/LockScreen/LockScreenRules.h"

#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <optional>

class LockScreenView;
class Store;
struct DisplayDescription;
struct Preferences;

// A lock-screen widget window: frameless, above other windows on every workspace
// (DesktopWindowRole), never taking keyboard focus, so clicks reach the widget without
// activating the application.
class LockPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockPanel)

public:
    LockPanel();
    ~LockPanel() override;

    // The hosted view, or null once it was removed.
    LockScreenView *content() const;
    // Puts the view into the panel; the panel owns it.
    void setContent(LockScreenView *view);
    // Orders the panel out, removes its view and closes it.
    void retire();

private:
    LockScreenView *m_content = nullptr;
};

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
    using Layout = LockScreenLayout;

    // The store must outlive the controller. No panels until started.
    LockScreenController(Layout layout, Store &store, QObject *parent = nullptr);
    ~LockScreenController() override;

    const Layout &layout() const { return m_layout; }
    Store &store() const { return m_store; }

    // Once; a second call while started does nothing.
    void start();
    // Removes everything start() made. Any state, more than once.
    void stop();
    // Places the panels again for the preferences and lock state in force.
    void refreshLayout();

    bool isStarted() const { return m_started; }
    // The store's session gate, as this controller sees it: no session while stopped.
    bool screensAsleep() const;
    bool sessionActive() const;

    // The panels by display id.
    const QMap<quint32, LockPanel *> &panels() const { return m_panels; }

    // A display's widget frame in Qt's global coordinates, or none when it has no room.
    // primaryScreenFrame is the frame of the screen at the global origin, about which the
    // bottom-up coordinates of the frame rules are flipped.
    static std::optional<QRectF> widgetFrame(const Layout &layout, const DisplayDescription &screen,
                                             const QRectF &primaryScreenFrame);

private:
    void reconcile(const Preferences &preferences, const CompactPresence::System &system);
    LockPanel *makePanel();
    void removePanel(quint32 displayId);
    void removePanels();
    // Connects a platform notice to an action that runs only while started.
    template<class Sender, class Signal, class Action> void observe(Sender *sender, Signal signal, Action action);

    Layout m_layout;
    Store &m_store;
    QMap<quint32, LockPanel *> m_panels;
    QList<QMetaObject::Connection> m_subscriptions;
    QList<QMetaObject::Connection> m_observations;
    bool m_started = false;
};
