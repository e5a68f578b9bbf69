#pragma once

#include "App/Handoff.h"
#include "App/IncomingURLs.h"
#include "App/LaunchArguments.h"
#include "Base/BundleInfo.h"
#include "Base/CodedError.h"
#include "Base/Paths.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <memory>

class Clock;
class CompositorWatch;
class DevelopmentControl;
class DevelopmentServer;
class DevelopmentSurfaces;
class InstanceLock;
class LockScreenController;
class StatusItem;
class Store;
class Updater;
class SimulatedSoftwareUpdater;
class NotchPanelController;
class QMenu;
class QSystemTrayIcon;
class QWidget;
class Scheduler;
class SimulatedHost;
class LinuxHost;

// The application shell: takes the single-instance lock and, only when that succeeds, builds
// everything else in a fixed order; shows the status item with its menu and the settings
// window; accepts files and links opened with the application; stops everything in order.
// Main thread only.
class TessarynDelegate final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TessarynDelegate)
public:
    // What the launch is made of; every hook has a production default.
    struct Launch
    {
        LaunchArguments arguments;
        BundleInfo bundle;
        Paths::Environment environment = Paths::Environment::system();
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        // Standard error of the process.
        std::function<void(const QByteArray &)> standardError;
        // Shows the start-up failure alert modally.
        std::function<void(const QString &details)> alert;
        // Whether a tray shows the status item now; while none does, the panel's menu offers Quit.
        std::function<bool()> systemTrayAvailable;
        // Ends the event loop; the shutdown sequence runs on the way out.
        std::function<void()> terminate;
    };

    enum class Outcome {
        Running,   // built and running
        HandedOff, // another copy holds the directory and took this launch's files and links, or came forward
        Failed,    // reported; nothing was built
    };

    static constexpr std::chrono::milliseconds HandoffTimeout{5000};

    // `clock` and `scheduler` must outlive the delegate.
    TessarynDelegate(Launch launch, const Clock &clock, Scheduler &scheduler, QObject *parent = nullptr);
    ~TessarynDelegate() override;

    // The start-up sequence.
    Outcome applicationDidFinishLaunching();
    // Files and links opened with the application.
    void openURLs(const QList<QUrl> &urls);
    // The shutdown sequence; runs once.
    void applicationWillTerminate();
    // Creates the settings window on first use and brings it forward.
    void showSettings();

    // Status-menu actions.
    void toggleNotch();
    void settingsAction();
    void refresh();
    void quit();

    const Paths &paths() const { return m_paths; }
    const LaunchArguments &arguments() const { return m_launch.arguments; }
    const IncomingURLs &incoming() const { return m_incoming; }
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    // The tray's item, once the desktop can show one.
    QSystemTrayIcon *statusItem() const;
    QWidget *settingsWindow() const { return m_settingsWindow.get(); }
    DevelopmentServer *control() const { return m_control.get(); }
    Handoff *handoff() const { return m_handoff; }
    Updater *updater() const { return m_updater.get(); }
    // The control server's routes over the state, while the server was asked for.
    DevelopmentControl *controlRoutes() const { return m_controlRoutes.get(); }
    Store *store() const { return m_store.get(); }
    NotchPanelController *notch() const { return m_notch.get(); }
    LockScreenController *lockWidgets() const { return m_lockWidgets.get(); }
    // The simulated host, when this launch runs on it; null on the desktop's services.
    SimulatedHost *host() const { return m_host.get(); }
    // The desktop host, when this launch runs on it.
    LinuxHost *desktopHost() const { return m_desktopHost.get(); }
    bool hasInstanceLock() const { return m_instanceLock != nullptr; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureStatusItem();
    IncomingURLs::Target incomingTarget();
    void reportStartupFailure(const CodedError &error);
    // Says what a hand-off to the running copy could not deliver, and why.
    void reportHandoffFailure(const Handoff::Sent &sent);
    void settingsWindowWillClose();
    void writeStandardError(const QByteArray &text) const;

    Launch m_launch;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    Paths m_paths;

    // Released in the reverse order of creation: whatever holds the store goes before it.
    std::unique_ptr<InstanceLock> m_instanceLock;
    std::unique_ptr<SimulatedHost> m_host;
    std::unique_ptr<LinuxHost> m_desktopHost;
    std::unique_ptr<Store> m_store;
    // The update framework the updater starts; it outlives the updater.
    std::unique_ptr<SimulatedSoftwareUpdater> m_updateFramework;
    std::unique_ptr<Updater> m_updater;
    // The program's one watch of the compositor: the panels and every view hear it.
    std::unique_ptr<CompositorWatch> m_compositorWatch;
    std::unique_ptr<NotchPanelController> m_notch;
    std::unique_ptr<LockScreenController> m_lockWidgets;
    std::unique_ptr<QWidget> m_settingsWindow;
    std::unique_ptr<QMenu> m_statusMenu;
    StatusItem *m_statusItem = nullptr;
    std::unique_ptr<DevelopmentServer> m_control;
    // What the server answers with; goes before the server.
    std::unique_ptr<DevelopmentControl> m_controlRoutes;
    // What renders draw; goes after the server, whose closing cancels every render.
    std::unique_ptr<DevelopmentSurfaces> m_surfaces;
    Handoff *m_handoff = nullptr;
    IncomingURLs m_incoming;
    bool m_terminated = false;
};
