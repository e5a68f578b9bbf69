#include "App/TessarynDelegate.h"

#include "App/Handoff.h"
#include "App/HostChoice.h"
#include "App/StartupFailure.h"
#include "App/StatusItem.h"
#include "Base/InstanceLock.h"
#include "Base/PrivateFile.h"
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentMotion.h"
#include "Control/DevelopmentServer.h"
#include "Platform/Linux/LinuxHost.h"
#include "Platform/Linux/LinuxWindowCapture.h"
#include "Platform/Simulated/SimulatedHost.h"
#include "Platform/Simulated/SimulatedSoftwareUpdater.h"
#include "Platform/Workspace.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Services/Updates/Updater.h"
#include "Services/Weather/WeatherController.h"
#include "Store/PreferencesFile.h"
#include "Store/Store.h"
#include "Store/StoreUpdatesPanel.h"
#include "Ui/Activities/TimerProgressView.h"
#include "Ui/Common/CompositorWatch.h"
#include "Ui/Control/DevelopmentSurfaces.h"
#include "Ui/Control/DevelopmentWindows.h"
#include "Ui/LockScreen/LockScreenController.h"
#include "Ui/Media/ArtworkTransitionView.h"
#include "Ui/Media/AudioBars.h"
#include "Ui/Media/ScrollingMediaText.h"
#include "Ui/Notch/NotchPanelController.h"
#include "Ui/Settings/SettingsWindowFrame.h"
#include "Ui/Settings/TessarynSettingsRoot.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

// What the window system says of the window in front, for the panels' full-screen hiding: the
// window counts on the normal layer while the window system shows it full-screen.
NotchPanelController::WindowServerSnapshot windowServer(const Workspace &workspace)
{
    NotchPanelController::WindowServerSnapshot snapshot;
    const std::optional<Workspace::FrontmostWindow> front = workspace.frontmostWindow();
    if (!front)
        return snapshot;
    snapshot.frontmostPid = front->pid;
    snapshot.windows.emplace();
    if (front->fullScreenBounds)
        snapshot.windows->append({front->pid, 0, std::nullopt, front->fullScreenBounds});
    return snapshot;
}

// The program's own drawing of one of its windows, where the window system gives no pixels.
QImage ownRendering(QWindow &window)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowHandle() == &window)
            return widget->grab().toImage();
    }
    return {};
}

void writeToStandardError(const QByteArray &text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}

void showFailureAlert(const QString &details)
{
    QMessageBox box(QMessageBox::Warning, StartupFailure::alertMessage(), StartupFailure::alertMessage());
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(details);
    // The details hold a path, which is never to be read as markup.
    if (auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        label->setTextFormat(Qt::PlainText);
    box.addButton(StartupFailure::alertButton(), QMessageBox::AcceptRole);
    box.show();
    box.raise();
    box.activateWindow();
    box.exec();
}

} // namespace

TessarynDelegate::TessarynDelegate(Launch launch, const Clock &clock, Scheduler &scheduler, QObject *parent)
    : QObject(parent),
      m_launch(std::move(launch)),
      m_clock(clock),
      m_scheduler(scheduler),
      m_paths(m_launch.bundle, m_launch.environment)
{
    if (!m_launch.standardError)
        m_launch.standardError = writeToStandardError;
    if (!m_launch.alert)
        m_launch.alert = showFailureAlert;
    if (!m_launch.systemTrayAvailable)
        m_launch.systemTrayAvailable = [this] { return m_statusItem && m_statusItem->isShown(); };
    if (!m_launch.terminate)
        m_launch.terminate = [] { QCoreApplication::quit(); };
}

TessarynDelegate::~TessarynDelegate()
{
    applicationWillTerminate();
    if (m_settingsWindow)
        m_settingsWindow->removeEventFilter(this);
    if (m_store) {
        m_store->onOpenSettings = nullptr;
        m_store->onPreferencesChange = nullptr;
        m_store->onQuit = nullptr;
        m_store->offersQuit = nullptr;
    }
    m_controlRoutes.reset();
    m_control.reset();
    m_surfaces.reset();
    m_lockWidgets.reset();
    m_notch.reset();
    m_compositorWatch.reset();
    m_settingsWindow.reset();
    delete m_statusItem;
    m_statusItem = nullptr;
    m_statusMenu.reset();
    m_updater.reset();
    m_updateFramework.reset();
    m_store.reset();
    m_host.reset();
    m_desktopHost.reset();
}

TessarynDelegate::Outcome TessarynDelegate::applicationDidFinishLaunching()
{
    // The lock, before anything else exists.
    CodedError error;
    m_instanceLock = InstanceLock::acquire(m_paths, m_paths.dataDirectory(), &error);
    if (!m_instanceLock) {
        m_incoming.stop();
        // Files and links go to the copy that holds the directory, as if opened with it; a launch
        // with nothing to open brings that copy forward instead.
        if (error.is(CodedError::fileDomain(), CodedError::FileLocking)) {
            const QList<QUrl> urls = m_launch.arguments.urls();
            const Handoff::Sent sent = Handoff::send(m_paths.dataDirectory(), urls, HandoffTimeout, urls.isEmpty());
            if (sent.delivered && sent.oversized.isEmpty())
                return Outcome::HandedOff;
            // With a copy there to take them, what failed is the hand-off, not the lock. A copy
            // that does not come forward is reported as the lock it holds.
            if (!urls.isEmpty() && (sent.listening || !sent.oversized.isEmpty())) {
                reportHandoffFailure(sent);
                return Outcome::Failed;
            }
        }
        reportStartupFailure(error);
        return Outcome::Failed;
    }

    // What writes killed half-way left behind; no write of ours can be under way here now.
    PrivateFile::removeStaleTemporaries(m_instanceLock->directory());
    PreferencesFile::removeStaleTemporaries(m_instanceLock->directory());

    // Later launches hand their files and links over from now on; they wait in the queue
    // until start-up is done. Without the socket they report the lock failure instead.
    m_handoff = new Handoff(m_scheduler, this);
    connect(m_handoff, &Handoff::received, this, &TessarynDelegate::openURLs);
    connect(m_handoff, &Handoff::activationRequested, this, &TessarynDelegate::settingsAction);
    m_handoff->listen(m_instanceLock->directory());

    // The host's services; a scenario file only seeds a development launch.
    QString scenarioError;
    const QString scenario = SimulatedHost::scenarioPath(m_launch.processEnvironment, m_paths.isDevelopment(),
                                                         &scenarioError)
                                 .value_or(QString());
    if (!scenarioError.isEmpty())
        writeStandardError(scenarioError.toUtf8() + '\n');
    QString hostError;
    const HostChoice::Host hostChoice = HostChoice::choose(m_launch.processEnvironment, m_paths.isDevelopment(),
                                                           !scenario.isEmpty(), &hostError);
    if (!hostError.isEmpty())
        writeStandardError(hostError.toUtf8() + '\n');
    Platform platform;
    if (hostChoice == HostChoice::Host::simulated) {
        SimulatedHost::Options hostOptions;
        hostOptions.scenarioPath = scenario;
        // A scripted run records links, files and the pasteboard and hands nothing to the
        // tester's desktop.
        hostOptions.useDesktopPasteboard = false;
        hostOptions.followApplicationState = true;
        m_host = std::make_unique<SimulatedHost>(m_scheduler, std::move(hostOptions));
        platform = m_host->platform();
    } else {
        QProcessEnvironment hostEnvironment = m_launch.processEnvironment;
        // Only a development launch may read another backlight tree or send its map requests to
        // another server (a test's).
        if (!m_paths.isDevelopment()) {
            hostEnvironment.remove(QStringLiteral("TESSARYN_BACKLIGHT_ROOT"));
            hostEnvironment.remove(QStringLiteral("TESSARYN_MAPS_BASE_URL"));
        }
        m_desktopHost = std::make_unique<LinuxHost>(m_clock, m_scheduler, hostEnvironment);
        m_desktopHost->windowCapture().setOwnRendering(&ownRendering);
        platform = m_desktopHost->platform();
    }

    // The store, which reads the saved preferences and makes the controllers.
    m_store = std::make_unique<Store>(platform, m_clock, m_scheduler, m_paths, m_launch.bundle);
    // Development launches may point the forecast at another server (a loopback stub in tests).
    if (m_paths.isDevelopment()) {
        if (const auto baseURL = m_launch.environment.variable("TESSARYN_WEATHER_BASE_URL"))
            m_store->weather().setBaseURL(QString::fromUtf8(*baseURL));
    }

    // The update controller, over the host's update framework.
    Updater::Launch updaterLaunch;
    updaterLaunch.bundle = m_launch.bundle;
    updaterLaunch.arguments = m_launch.arguments.arguments();
    updaterLaunch.dataDirectoryVariableSet = m_launch.environment.variable(Paths::DataDirectoryVariable).has_value();
    updaterLaunch.dataDirectoryConfigurationError = m_paths.dataDirectoryConfigurationError();
    updaterLaunch.isDevelopment = m_paths.isDevelopment();
    // The desktop's package manager updates the program on the Linux host; the simulated host,
    // and an isolated test build that opted in, keep the stand-in framework.
    if (m_desktopHost && !Updater::optsIntoIsolatedUpdates(updaterLaunch.arguments))
        updaterLaunch.updatedByPackageManager = true;
    else
        m_updateFramework = std::make_unique<SimulatedSoftwareUpdater>(m_scheduler);
    m_updater = std::make_unique<Updater>(updaterLaunch, m_updateFramework.get());

    // The store's callbacks hold the delegate weakly.
    const QPointer<TessarynDelegate> self(this);
    m_store->onOpenSettings = [self] {
        if (self)
            self->showSettings();
    };
    m_store->onQuit = [self] {
        if (self)
            self->quit();
    };
    m_store->offersQuit = [self] { return self && !self->m_launch.systemTrayAvailable(); };
    m_store->onPreferencesChange = [self] {
        if (!self)
            return;
        if (self->m_notch)
            self->m_notch->refreshLayout();
        if (self->m_lockWidgets)
            self->m_lockWidgets->refreshLayout();
    };

    // The status item.
    configureStatusItem();

    // The store starts the controllers its preferences enable.
    m_store->start();

    // The panels, then the lock-screen widgets.
    m_compositorWatch = std::make_unique<CompositorWatch>();
    m_notch = std::make_unique<NotchPanelController>(*m_store, m_compositorWatch.get());
    if (const Workspace *workspace = platform.workspace)
        m_notch->readWindowServer = [workspace] { return windowServer(*workspace); };
    m_notch->start();
    m_lockWidgets = std::make_unique<LockScreenController>(LockScreenController::Layout{460, 250, 0.55}, *m_store);
    m_lockWidgets->start();

    // The control server, only on request; a failure is reported and the application runs on.
    if (m_launch.arguments.hasControlPort()) {
        DevelopmentServer::Environment environment;
        environment.scheduler = &m_scheduler;
        environment.clock = &m_clock;
        environment.arguments = m_launch.arguments.arguments();
        environment.bundle = m_launch.bundle;
        environment.paths = &m_paths;
        environment.standardError = m_launch.standardError;
        environment.publishError = [store = QPointer<Store>(m_store.get())](const QString &message) {
            if (store)
                store->setLastError(message);
        };
        m_control = std::make_unique<DevelopmentServer>(std::move(environment), m_launch.arguments.controlPort());
        m_controlRoutes = std::make_unique<DevelopmentControl>(*m_control, *m_store, m_updater.get(), m_launch.bundle,
                                                               m_paths.dataDirectory());
        m_controlRoutes->setWindows(&DevelopmentWindows::visible);
        m_surfaces = std::make_unique<DevelopmentSurfaces>(*m_store, m_updater.get());
        m_controlRoutes->setRender(
            [surfaces = m_surfaces.get()](const QString &surface, DevelopmentTasks::RenderDone done) {
                return surfaces->render(surface, std::move(done));
            });
        m_controlRoutes->motion().setSearch(DevelopmentMotion::Kind::timerProgress,
                                            &TimerProgressView::motionSnapshots);
        m_controlRoutes->motion().setSearch(DevelopmentMotion::Kind::artworkTransition,
                                            &ArtworkTransitionView::motionSnapshots);
        m_controlRoutes->motion().setSearch(DevelopmentMotion::Kind::mediaText, &ScrollingMediaText::motionSnapshots);
        m_controlRoutes->motion().setSearch(DevelopmentMotion::Kind::playbackIndicator, &AudioBars::motionSnapshots);
        if (const auto refusal = m_control->start())
            m_control->reportFailure(*refusal);
    }

    // Files and links that came before now are handled; later ones at once.
    m_incoming.becomeReady(incomingTarget());

    // The first launch shows the onboarding.
    if (!m_store->preferences().completedOnboarding && !m_launch.arguments.noOnboarding())
        showSettings();

    return Outcome::Running;
}

IncomingURLs::Target TessarynDelegate::incomingTarget()
{
    const QPointer<Store> store(m_store.get());
    IncomingURLs::Target target;
    target.fileTrayEnabled = [store] { return store && store->preferences().enableFileTray; };
    // Kept in the saved tray at once, before the launch that handed them over is answered.
    target.addFiles = [store](const QList<QUrl> &files) {
        if (store)
            store->activities().tray().takeFiles(files);
    };
    // The tray shows what was added and, in its error row, what was not.
    target.showFiles = [store] {
        if (store)
            store->selectTab(Tab::files, true);
    };
    target.handleLink = [store](const QUrl &url) {
        return store && store->activities().notifications().handleIncomingURL(url);
    };
    target.failureRevision = [store] { return store ? store->activities().failureRevision() : quint64(0); };
    target.setError = [store](const QString &text) {
        if (store)
            store->activities().setLastError(text);
    };
    target.openSettings = [store] {
        if (!store)
            return;
        store->setSettingsVisible(true);
        if (store->onOpenSettings)
            store->onOpenSettings();
    };
    return target;
}

void TessarynDelegate::openURLs(const QList<QUrl> &urls) { m_incoming.receive(urls); }

void TessarynDelegate::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    m_incoming.stop();
    // A launch from now on reports the lock failure instead of handing its items to a copy
    // that would drop them.
    if (m_handoff)
        m_handoff->close();
    if (m_control)
        m_control->stop();
    if (m_notch)
        m_notch->stop();
    if (m_lockWidgets)
        m_lockWidgets->stop();
    if (m_store)
        m_store->stop();
    if (m_statusItem)
        m_statusItem->hide();
}

void TessarynDelegate::showSettings()
{
    if (!m_store)
        return;
    m_store->setSettingsVisible(true);
    if (m_settingsWindow) {
        m_settingsWindow->show();
        m_settingsWindow->raise();
        m_settingsWindow->activateWindow();
        return;
    }
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Tessaryn"));
    window->setObjectName(QStringLiteral("Tessaryn.Settings"));
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                           | Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    UpdatesPanel *updates = m_updater ? &StoreUpdatesPanel::of(*m_updater) : nullptr;
    layout->addWidget(new TessarynSettingsRoot(*m_store, updates, window.get()));
    SettingsWindowFrame::apply(*window, QGuiApplication::primaryScreen());
    window->installEventFilter(this);
    m_settingsWindow = std::move(window);
    // A window just shown is already on top; raising it again only warns where the platform cannot.
    m_settingsWindow->show();
    m_settingsWindow->activateWindow();
    m_store->setSettingsVisible(true);
}

bool TessarynDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (m_settingsWindow && watched == m_settingsWindow.get() && event->type() == QEvent::Close)
        settingsWindowWillClose();
    return QObject::eventFilter(watched, event);
}

void TessarynDelegate::settingsWindowWillClose()
{
    if (m_store)
        m_store->setSettingsVisible(false);
}

void TessarynDelegate::toggleNotch()
{
    if (!m_store)
        return;
    if (m_store->isExpanded())
        m_store->collapse();
    else
        m_store->expand();
}

void TessarynDelegate::settingsAction()
{
    if (!m_store)
        return;
    m_store->setSettingsVisible(true);
    if (m_store->onOpenSettings)
        m_store->onOpenSettings();
}

void TessarynDelegate::refresh()
{
    if (!m_store)
        return;
    m_store->media().refreshFromUser();
    m_store->system().refresh();
    m_store->activities().calendarActivity().refreshCalendar();
}

void TessarynDelegate::quit() { m_launch.terminate(); }

void TessarynDelegate::configureStatusItem()
{
    m_statusMenu = std::make_unique<QMenu>();
    m_statusMenu->setTitle(QStringLiteral("Tessaryn"));

    const auto add = [this](const QString &title, QKeyCombination key, void (TessarynDelegate::*action)()) {
        QAction *item = m_statusMenu->addAction(title);
        item->setShortcut(QKeySequence(key));
        item->setShortcutVisibleInContextMenu(true);
        connect(item, &QAction::triggered, this, action);
    };
    add(QStringLiteral("Open Tessaryn"), Qt::CTRL | Qt::Key_O, &TessarynDelegate::toggleNotch);
    add(QStringLiteral("Settings\u2026"), Qt::CTRL | Qt::Key_Comma, &TessarynDelegate::settingsAction);
    if (QAction *check = m_updater->makeMenuItem(m_statusMenu.get()))
        m_statusMenu->addAction(check);
    m_statusMenu->addSeparator();
    add(QStringLiteral("Refresh Activities"), Qt::CTRL | Qt::Key_R, &TessarynDelegate::refresh);
    m_statusMenu->addSeparator();
    add(QStringLiteral("Quit Tessaryn"), Qt::CTRL | Qt::Key_Q, &TessarynDelegate::quit);

    // Without a tray on this desktop the program runs on; the item shows once a tray comes.
    m_statusItem = new StatusItem(m_statusMenu.get(), this);
}

QSystemTrayIcon *TessarynDelegate::statusItem() const { return m_statusItem ? m_statusItem->trayIcon() : nullptr; }

void TessarynDelegate::reportStartupFailure(const CodedError &error)
{
    const StartupFailure failure(error, m_paths.dataDirectoryConfigurationError(), m_paths.dataDirectory());
    writeStandardError(failure.standardErrorText().toUtf8());
    if (StartupFailure::showsAlert(m_paths.isDevelopment(), m_launch.arguments.arguments(),
                                   m_launch.bundle.bundlePath()))
        m_launch.alert(failure.details());
}

void TessarynDelegate::reportHandoffFailure(const Handoff::Sent &sent)
{
    QStringList lines;
    for (qsizetype i = 0; i < sent.oversized.size(); ++i)
        lines.append(Handoff::oversizedLinkText());
    if (!sent.delivered)
        lines.append(sent.busy ? Handoff::busyText()
                               : Handoff::failedText(sent.failure.value_or(CodedError::posix(EIO))));
    writeStandardError((lines.join(u'\n') + u'\n').toUtf8());
}

void TessarynDelegate::writeStandardError(const QByteArray &text) const { m_launch.standardError(text); }
