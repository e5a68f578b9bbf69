/*
 * Keeps one frameless window on each selected display that has room for it while the lock-screen
 * rules allow widgets. Changes of preferences, lock state, screens or workspace lead to
 * reconcile(), which compares the wanted displays with m_panels and removes, creates or moves
 * panels to match. Sleep and loss of the session skip that comparison and remove the panels
 * directly. start() makes the connections and stop() undoes them; m_started is also an input to
 * the rules, so a stopped controller gets no panels.
 */
#include "Ui/LockScreen/LockScreenController.h"

#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Platform/Displays.h"
#include "Platform/Platform.h"
#include "Platform/SessionMonitor.h"
#include "Platform/Workspace.h"
#include "Store/PanelScreenChoice.h"
#include "Store/SessionPresence.h"
#include "Store/Store.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/LockScreen/LockScreenView.h"
#include "Ui/Notch/PanelGeometry.h"

#include <QtWidgets/QVBoxLayout>

// The panel has no parent widget, which makes it a window of its own and leaves its deletion to
// the controller.
LockPanel::LockPanel()
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                  | Qt::NoDropShadowWindowHint | DesktopWindowRole::platformWindowFlags())
{
    setWindowTitle(QStringLiteral("Tessaryn widgets"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tooltips only in the active window, which the widgets' panel never becomes.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // removePanel() deletes the panel after retire() has closed it, so closing must not delete it
    // as well.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    DesktopWindowRole::install(this, DesktopWindowRole::Keyboard::never);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

LockPanel::~LockPanel() = default;

LockScreenView *LockPanel::content() const { return m_content; }

void LockPanel::setContent(LockScreenView *view)
{
    // The old view is deleted before the new one is taken, so callers pass either a fresh view or
    // null. Null leaves the panel empty.
    delete m_content;
    m_content = view;
    if (view) {
        view->setParent(this);
        layout()->addWidget(view);
    }
}

void LockPanel::retire()
{
    // Hiding comes first, so the panel is off the screen before its view is destroyed.
    hide();
    setContent(nullptr);
    close();
}

LockScreenController::LockScreenController(Layout layout, Store &store, QObject *parent)
    : QObject(parent),
      m_layout(layout),
      m_store(store)
{
}

// The panels have no parent that would delete them, so they must be removed here.
LockScreenController::~LockScreenController() { stop(); }

template<class Sender, class Signal, class Action>
void LockScreenController::observe(Sender *sender, Signal signal, Action action)
{
    // A platform part may be absent, as with a null workspace; its notices are then simply not
    // connected.
    if (!sender)
        return;
    m_observations.append(connect(sender, signal, this, [this, action] {
        // The flag is read when the notice arrives, not when it is connected, so an action does
        // nothing once stop() has cleared the flag.
        if (m_started)
            action();
    }));
}

void LockScreenController::start()
{
    if (m_started)
        return;
    // Must be set before refreshLayout() below, because reconcile() passes the flag to the rules
    // and they refuse widgets while it is false.
    m_started = true;

    // Either half of the pair changing runs the whole reconciliation with the latest of both.
    auto deliver = [this] { reconcile(m_store.preferences(), m_store.compactPresence().system); };
    m_subscriptions.append(connect(&m_store, &Store::preferencesChanged, this, deliver));
    m_subscriptions.append(connect(&m_store, &Store::compactPresenceChanged, this, deliver));

    Workspace *workspace = m_store.platform().workspace;
    observe(workspace, &Workspace::screenParametersDidChange, [this] { refreshLayout(); });
    observe(workspace, &Workspace::activeSpaceDidChange, [this] { refreshLayout(); });
    // Sleep and a switch to another session take the widgets down at once; the gate has
    // already followed the notice when these run.
    const SessionPresence &presence = m_store.sessionPresence();
    observe(&presence, &SessionPresence::screensSlept, [this] { removePanels(); });
    observe(&presence, &SessionPresence::sessionResigned, [this] { removePanels(); });
    observe(&presence, &SessionPresence::screensWoke, [this] { refreshLayout(); });
    observe(&presence, &SessionPresence::sessionBecameActive, [this] { refreshLayout(); });

    refreshLayout();
}

void LockScreenController::stop()
{
    // Cleared first, so a notice that arrives during the teardown cannot bring panels back.
    m_started = false;
    for (const QMetaObject::Connection &connection : std::as_const(m_subscriptions))
        disconnect(connection);
    m_subscriptions.clear();
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
    m_observations.clear();
    removePanels();
}

void LockScreenController::refreshLayout() { reconcile(m_store.preferences(), m_store.compactPresence().system); }

bool LockScreenController::screensAsleep() const { return m_store.sessionPresence().screensAsleep(); }

bool LockScreenController::sessionActive() const { return m_started && m_store.sessionPresence().sessionActive(); }

std::optional<QRectF> LockScreenController::widgetFrame(const Layout &layout, const DisplayDescription &screen,
                                                        const QRectF &primaryScreenFrame)
{
    // The rules count y upwards and Qt counts it downwards, so the screen's frame is converted on
    // the way in and the result on the way out. Both conversions must use the same primary frame.
    const PanelGeometry::Space space(primaryScreenFrame);
    const std::optional<QRectF> frame = LockScreenRules::widgetFrame(layout, space.fromWindowCoordinates(screen.frame),
                                                                     screen.scale);
    if (!frame)
        return std::nullopt;
    return space.toWindowCoordinates(*frame);
}

void LockScreenController::reconcile(const Preferences &preferences, const CompactPresence::System &system)
{
    const SessionPresence &gate = m_store.sessionPresence();
    const SessionMonitor *session = m_store.platform().session;
    // The current session is asked about only when the gate already reports an active one. A
    // missing session monitor counts as a desktop that shows no windows above its lock screen,
    // which rules the widgets out.
    const LockScreenRules::Presence presence{
        .started = m_started,
        .sessionActive = gate.sessionActive(),
        .currentSessionActive = gate.sessionActive() && gate.currentSessionIsActive(),
        .screensAsleep = gate.screensAsleep(),
        .windowsAboveLockScreen = session && session->showsWindowsAboveLockScreen()};
    const Displays *displays = m_store.platform().displays;
    if (!displays || !LockScreenRules::showsWidgets(presence, preferences, system)) {
        removePanels();
        return;
    }

    // The same displays as the notch panels.
    const QList<DisplayDescription> screens = displays->screens();
    const PanelScreenChoice::Resolution resolution = PanelScreenChoice::resolve(preferences, screens,
                                                                                displays->mainDisplayId());
    // The primary screen is the one whose top-left corner is the global origin: with screens at
    // (-1920, 0) and (0, 0) it is the second. If no screen lies there, the first in the list
    // stands in.
    QRectF primary;
    for (const DisplayDescription &screen : screens) {
        if (screen.frame.topLeft() == QPointF(0, 0)) {
            primary = screen.frame;
            break;
        }
    }
    if (primary.isNull() && !screens.isEmpty())
        primary = screens.first().frame;

    // keys() returns a copy, so removePanel() can take entries out of the map during the loop.
    for (const quint32 id : m_panels.keys()) {
        if (!resolution.state.selectedDisplayIDs.contains(id))
            removePanel(id);
    }

    for (const PanelScreenChoice::Entry &entry : resolution.screens) {
        const std::optional<QRectF> frame = widgetFrame(m_layout, entry.screen, primary);
        // A selected display may have become too small since its panel was made, so an existing
        // panel is removed here too.
        if (!frame) {
            removePanel(entry.id);
            continue;
        }
        LockPanel *panel = m_panels.value(entry.id);
        if (!panel) {
            panel = makePanel();
            m_panels.insert(entry.id, panel);
        }
        // Window geometry is kept in whole logical pixels.
        const QRect geometry = frame->toAlignedRect();
        if (panel->geometry() != geometry)
            panel->setGeometry(geometry);
        // Only a panel that is not yet visible is shown and raised, so a refresh does not restack
        // the others.
        if (!panel->isVisible()) {
            panel->show();
            panel->raise();
        }
    }
}

LockPanel *LockScreenController::makePanel()
{
    auto *panel = new LockPanel;
    const Platform &platform = m_store.platform();
    // Each panel gets a view of its own and owns it, while the store and the services taken from
    // it are shared between the views.
    panel->setContent(new LockScreenView(m_store, m_store.weatherReadings(), m_store.clock(), m_store.scheduler(),
                                         platform.workspace));
    return panel;
}

void LockScreenController::removePanel(quint32 displayId)
{
    // The entry leaves the map before the panel is destroyed, so panels() never lists one that is
    // going away.
    LockPanel *panel = m_panels.take(displayId);
    if (!panel)
        return;
    panel->retire();
    delete panel;
}

void LockScreenController::removePanels()
{
    for (const quint32 id : m_panels.keys())
        removePanel(id);
}
