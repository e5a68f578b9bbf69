/*
 * Runs the application's start-up, menus, settings window and shutdown inside the test process,
 * without a program of its own. A Shell builds a TessarynDelegate whose outside effects are
 * replaced by recorders; applicationDidFinishLaunching then takes the lock and builds the store,
 * the panels and the menu. Links and files enter through openURLs or the hand-off socket, wait
 * until start-up is over and then go to the activity controller, whose failures bring up the
 * settings window. Two Shells on the same data directory compete for one lock, so a test ends the
 * first before the next may run, or keeps it to provoke the failure.
 */
#include "App/TessarynDelegate.h"

#include "App/Handoff.h"
#include "Base/PrivateFile.h"
#include "Control/DevelopmentControl.h"
#include "Control/DevelopmentServer.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Updates/Updater.h"
#include "Store/Store.h"
#include "TestSupport/LoopbackPorts.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/UpdaterLaunches.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/LockScreen/LockScreenController.h"
#include "Ui/Notch/NotchPanelController.h"
#include "Ui/Settings/SettingsPage.h"
#include "Ui/Settings/SettingsView.h"
#include "Ui/Settings/SettingsWindowFrame.h"
#include "Ui/Settings/TessarynSettingsRoot.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

namespace {

// One launch of the shell inside the test process, with its standard error, alerts and
// termination requests recorded instead of acted on.
struct Shell
{
    QByteArray standardError;
    QStringList alerts;
    // Counts requests to quit. The application goes on running afterwards, so a test can ask more
    // than once.
    int terminations = 0;
    // Declared last and therefore destroyed first: the delegate's callbacks write to the members
    // above, which must still exist while it shuts down.
    std::unique_ptr<TessarynDelegate> delegate;

    // Callers pass just the options and what differs from a plain development launch. The delegate
    // is built here but not started, so that a test can open files before start-up.
    Shell(VirtualTime &time, QMap<QByteArray, QByteArray> variables, const QString &userData,
          QStringList arguments = {QStringLiteral("--no-onboarding")}, BundleInfo bundle = BundleInfo::fromBuild(),
          bool tray = false)
    {
        TessarynDelegate::Launch launch;
        // The program's name comes first, as in a real argument list.
        arguments.prepend(QStringLiteral("tessaryn"));
        launch.arguments = LaunchArguments(arguments, QStringLiteral("/"));
        launch.bundle = std::move(bundle);
        launch.environment = PrivateFiles::environment(variables, userData);
        // Starts out empty, so that variables set on the machine running the tests cannot change
        // which host is chosen.
        launch.processEnvironment = QProcessEnvironment();
        // The host is chosen from the process's environment.
        if (const auto host = variables.constFind("TESSARYN_HOST"); host != variables.cend())
            launch.processEnvironment.insert(QStringLiteral("TESSARYN_HOST"), QString::fromUtf8(*host));
        // The recorders capture this, so a Shell must stay where it was built while its delegate
        // lives.
        launch.standardError = [this](const QByteArray &text) { standardError += text; };
        launch.alert = [this](const QString &details) { alerts.append(details); };
        launch.systemTrayAvailable = [tray] { return tray; };
        launch.terminate = [this] { ++terminations; };
        delegate = std::make_unique<TessarynDelegate>(std::move(launch), time, time);
    }
};

// The virtual time belongs to the fixture and so outlives the Shells made in a test body, which
// are handed references to it.
class TessarynDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Only the path is set. Start-up makes the directory itself, and a test that needs files
        // there beforehand creates it first.
        m_data = m_root.path() + QStringLiteral("/data");
    }

    QMap<QByteArray, QByteArray> development() const { return {{"TESSARYN_DATA_DIR", QFile::encodeName(m_data)}}; }

    QTemporaryDir m_root;
    QString m_data;
    VirtualTime m_time;
};

// Separators become dashes, so one comparison covers the texts, their order and their grouping.
QStringList menuRows(const QMenu *menu)
{
    QStringList rows;
    for (const QAction *action : menu->actions())
        rows.append(action->isSeparator() ? QStringLiteral("—") : action->text());
    return rows;
}

} // namespace

TEST_F(TessarynDelegateTest, ALockFailureBuildsNothingAndAlertsOnlyAnInstalledCopyAPersonStarted)
{
    // A release bundle inside an application folder, started without options: the alert shows.
    BundleInfo installed = BundleInfo::fromBuild();
    installed.set(BundleInfo::BundleIdentifierKey, QStringLiteral("app.tessaryn.Tessaryn"));
    installed.setBundlePath(QStringLiteral("/opt/Tessaryn.app"));
    // This test gives no data directory override, so the place of the data follows from the user
    // data folder, which both launches share.
    const QString userData = m_root.path() + QStringLiteral("/share");

    Shell first(m_time, {}, userData, {QStringLiteral("--no-onboarding")}, installed);
    ASSERT_EQ(first.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    // A copy that does not answer (this one never runs its event loop) is met as the lock it holds.
    first.delegate->handoff()->close();

    const struct
    {
        QStringList arguments;
        int alerts;
    } cases[] = {
        {{}, 1},
        {{QStringLiteral("--no-onboarding")}, 0},
        {{QStringLiteral("--control-port"), QStringLiteral("4100")}, 0},
    };
    // The first Shell holds the lock throughout, so the three launches fail for the same reason
    // and differ just in their arguments: with none, the alert shows; with either option, it does
    // not.
    for (const auto &c : cases) {
        Shell second(m_time, {}, userData, c.arguments, installed);
        EXPECT_EQ(second.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Failed);
        EXPECT_EQ(second.alerts.size(), c.alerts);
        EXPECT_TRUE(second.standardError.startsWith("Tessaryn could not start.\nThe data-directory lock"));
        if (c.alerts) {
            // The alert has the details without the heading and the final newline. Adding both
            // must give the standard error text exactly, so the two reports cannot drift apart.
            EXPECT_EQ(QStringLiteral("Tessaryn could not start.\n") + second.alerts.first() + u'\n',
                      QString::fromUtf8(second.standardError));
        }
        // A launch without the lock must not leave half an application behind; these accessors
        // return null, and code that uses them has to expect that.
        EXPECT_EQ(second.delegate->statusMenu(), nullptr);
        EXPECT_EQ(second.delegate->updater(), nullptr);
        EXPECT_EQ(second.delegate->control(), nullptr);
        EXPECT_EQ(second.delegate->handoff(), nullptr);
        // Whatever arrives afterwards is dropped.
        second.delegate->openURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/x"))});
        EXPECT_TRUE(second.delegate->incoming().pending().isEmpty());
    }
}

TEST_F(TessarynDelegateTest, TheStatusMenuHasItsRowsWithOrWithoutATray)
{
    // The Linux host leaves updates to the package manager and offers no check of its own; the
    // simulated host keeps the updater's item, off in a development launch.
    for (const bool simulated : {false, true}) {
        // The four combinations use one data directory in turn. The Shell is destroyed at the end
        // of each round and gives up the lock for the next.
        for (const bool tray : {false, true}) {
            QMap<QByteArray, QByteArray> variables = development();
            if (simulated)
                variables.insert("TESSARYN_HOST", "simulated");
            Shell shell(m_time, variables, {}, {QStringLiteral("--no-onboarding")}, BundleInfo::fromBuild(), tray);
            ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
            QMenu *menu = shell.delegate->statusMenu();
            ASSERT_NE(menu, nullptr);
            QStringList expected{QStringLiteral("Open Tessaryn"),
                                 QStringLiteral("Settings\u2026"),
                                 QStringLiteral("—"),
                                 QStringLiteral("Refresh Activities"),
                                 QStringLiteral("—"),
                                 QStringLiteral("Quit Tessaryn")};
            // Index 2 puts the item after Settings and before the first separator.
            if (simulated)
                expected.insert(2, QStringLiteral("Check for Updates\u2026"));
            EXPECT_EQ(menuRows(menu), expected);
            const auto actions = menu->actions();
            // Rows behind the inserted item move down by one: Refresh Activities goes from 3 to 4
            // and Quit from 5 to 6, while the first two keep their places.
            const qsizetype shift = simulated ? 1 : 0;
            EXPECT_EQ(actions.at(0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
            EXPECT_EQ(actions.at(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
            EXPECT_EQ(actions.at(3 + shift)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
            EXPECT_EQ(actions.at(5 + shift)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
            // A development launch never updates.
            if (simulated) {
                EXPECT_FALSE(actions.at(2)->isEnabled());
            }
            // Without a tray the panel's menu offers Quit instead.
            Store *store = shell.delegate->store();
            // Both callbacks are called below, so they must have been set by start-up.
            ASSERT_TRUE(store->offersQuit && store->onQuit);
            EXPECT_EQ(store->offersQuit(), !tray);

            // Quit in the tray menu and Quit in the panel reach the same termination request, so
            // the count goes from 1 to 2.
            actions.at(5 + shift)->trigger();
            EXPECT_EQ(shell.terminations, 1);
            store->onQuit();
            EXPECT_EQ(shell.terminations, 2);
        }
    }
}

TEST_F(TessarynDelegateTest, TheSettingsWindowIsMadeOnceAndClosingItOnlyHidesIt)
{
    // Bringing a window forward is a no-op off screen.
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    // Made after the message guard and therefore destroyed before it, so the guard still covers
    // what the windows do while they are torn down.
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    // The window is built on first demand; a launch without onboarding has none.
    EXPECT_EQ(shell.delegate->settingsWindow(), nullptr);

    shell.delegate->statusMenu()->actions().at(1)->trigger();
    QWidget *window = shell.delegate->settingsWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tessaryn"));
    EXPECT_EQ(window->objectName(), QStringLiteral("Tessaryn.Settings"));
    // Sized for the available area of its screen.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->size(), SettingsWindowFrame::fitted(available).size());
    EXPECT_LE(window->width(), available.width());
    EXPECT_LE(window->height(), available.height());
    EXPECT_EQ(window->minimumSize(), SettingsWindowFrame::minimum(available));

    // A size and a place chosen by the user, unlike those given at first, so that reopening shows
    // whether they were kept. The size must not be below the window's minimum, or Qt would enlarge
    // it and the later comparison would fail.
    window->resize(760, 540);
    window->move(40, 30);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    // Closing the settings must not count as quitting, although no other window was opened by the
    // test.
    EXPECT_EQ(shell.terminations, 0);

    shell.delegate->showSettings();
    // The same pointer shows that the window was hidden and shown again, not rebuilt; this is also
    // why its size and position survive.
    EXPECT_EQ(shell.delegate->settingsWindow(), window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->size(), QSize(760, 540));
    EXPECT_EQ(window->pos(), QPoint(40, 30));
}

TEST_F(TessarynDelegateTest, ARefusedControlPortIsReportedAndTheApplicationRunsOn)
{
    // The option once without a value and once with a value that is no number.
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("--no-onboarding"), QStringLiteral("--control-port")},
          QStringList{QStringLiteral("--no-onboarding"), QStringLiteral("--control-port"), QStringLiteral("abc")}}) {
        Shell shell(m_time, development(), {}, arguments);
        ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
        // The control object exists even though it could not start, so code that finds one still
        // has to ask isStarted.
        ASSERT_NE(shell.delegate->control(), nullptr);
        EXPECT_FALSE(shell.delegate->control()->isStarted());
        // The beginning and the advice at the end are fixed; the reason between them is left open,
        // so it may differ between the two cases.
        EXPECT_TRUE(shell.standardError.startsWith("Tessaryn: Development controls are unavailable: "))
            << shell.standardError.toStdString();
        EXPECT_TRUE(shell.standardError.endsWith(
            "Check --control-port and the private data directory, then restart Tessaryn.\n"));
        EXPECT_NE(shell.delegate->statusMenu(), nullptr);
        // The store's error carries it to the settings window.
        ASSERT_TRUE(shell.delegate->store()->lastError().has_value());
        EXPECT_TRUE(
            shell.delegate->store()->lastError()->startsWith(QStringLiteral("Development controls are unavailable: ")));
        shell.delegate.reset(); // releases the directory for the next case
    }
}

TEST_F(TessarynDelegateTest, ShutdownClosesTheHandoffAndDropsLaterItems)
{
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    const QString socket = m_data + u'/' + Handoff::socketFileName();
    EXPECT_TRUE(PrivateFiles::exists(socket));

    shell.delegate->applicationWillTerminate();
    // Without the socket, a later launch cannot hand its items to a copy that is about to end.
    EXPECT_FALSE(PrivateFiles::exists(socket));
    shell.delegate->openURLs({QUrl::fromLocalFile(QStringLiteral("/tmp/late"))});
    // Items that arrive after the shutdown are dropped rather than queued, since nothing would
    // take them out again.
    EXPECT_TRUE(shell.delegate->incoming().pending().isEmpty());
    EXPECT_TRUE(shell.delegate->incoming().isStopped());
    // The lock is held until the process (here: the delegate) ends.
    EXPECT_TRUE(shell.delegate->hasInstanceLock());
}

namespace {

// The paths are made up and no files are created. That is enough for tests in which the file tray
// is off or the number of items is what counts.
QList<QUrl> someFiles(int count)
{
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/file-%1.txt").arg(i)));
    return urls;
}

// Null while no settings window has been made, so callers assert the result before they use it.
TessarynSettingsRoot *settingsRoot(const TessarynDelegate &delegate)
{
    return delegate.settingsWindow() ? delegate.settingsWindow()->findChild<TessarynSettingsRoot *>() : nullptr;
}

} // namespace

TEST_F(TessarynDelegateTest, StartUpBuildsTheStoreThePanelsAndTheirCallbacksInOrder)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    Store *store = shell.delegate->store();
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(store->isStarted());
    ASSERT_NE(shell.delegate->notch(), nullptr);
    EXPECT_TRUE(shell.delegate->notch()->isStarted());
    ASSERT_NE(shell.delegate->lockWidgets(), nullptr);
    EXPECT_TRUE(shell.delegate->lockWidgets()->isStarted());
    // The data directory holds no saved preferences, so this is the layout that the defaults give.
    EXPECT_EQ(shell.delegate->lockWidgets()->layout(), (LockScreenController::Layout{460, 250, 0.55}));
    EXPECT_TRUE(shell.delegate->incoming().isReady());
    // Both callbacks are called directly below, and an empty one cannot be called, so they are
    // asserted first.
    ASSERT_TRUE(store->onOpenSettings);
    ASSERT_TRUE(store->onPreferencesChange);
    store->onPreferencesChange(); // reaches the panels without a fault

    // The store's request for settings opens the window.
    store->onOpenSettings();
    EXPECT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(store->settingsVisible());

    // Termination stops the store and the panels but does not destroy them, so the pointers taken
    // earlier can still be used in the checks below.
    shell.delegate->applicationWillTerminate();
    EXPECT_FALSE(store->isStarted());
    EXPECT_FALSE(shell.delegate->notch()->isStarted());
    EXPECT_FALSE(shell.delegate->lockWidgets()->isStarted());
}

TEST_F(TessarynDelegateTest, StartUpRemovesItsOwnStaleTemporariesOnlyOnceItHoldsTheLock)
{
    using namespace PrivateFiles;
    makeDirectory(m_data, 0700);
    // The stated return type turns the concatenation into a finished string. With Qt's string
    // builder in use, a deduced type could refer to temporaries that no longer exist.
    const auto at = [this](const QString &name) -> QString { return m_data + u'/' + name; };
    // What saves killed half-way leave behind.
    const QStringList stale = {QStringLiteral("preferences.json.QwErTy"),
                               PrivateFile::temporaryFileName(QStringLiteral("activity-timer.json"))};
    const auto plant = [&] {
        for (const QString &name : stale)
            writeFile(at(name), "stale");
    };
    // And what only looks like it.
    writeFile(at(QStringLiteral("notes.json.QwErTy")), "keep");
    // Seven characters after the dot instead of six, so the name does not match; "notes.json"
    // above has the right ending but is not a file the program saves.
    writeFile(at(QStringLiteral("preferences.json.QwErTy1")), "keep");
    // The name inside the folder would match at the top level. It must survive, because the
    // clean-up does not go into subfolders.
    makeDirectory(at(QStringLiteral("sub")), 0700);
    writeFile(at(QStringLiteral("sub/preferences.json.QwErTy")), "keep");
    writeFile(at(QStringLiteral("target.json")), "keep");
    // The link's name matches in full, so it is kept purely because it is a symbolic link. The
    // target is checked as well, in case the link were followed.
    ASSERT_TRUE(QFile::link(at(QStringLiteral("target.json")), at(QStringLiteral("preferences.json.LiNkEd"))));
    const QStringList kept = {QStringLiteral("notes.json.QwErTy"), QStringLiteral("preferences.json.QwErTy1"),
                              QStringLiteral("sub/preferences.json.QwErTy"), QStringLiteral("target.json")};

    plant();
    Shell first(m_time, development(), {});
    ASSERT_EQ(first.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    for (const QString &name : stale)
        EXPECT_FALSE(exists(at(name))) << name.toStdString();
    for (const QString &name : kept)
        EXPECT_EQ(readFile(at(name)), QByteArray("keep")) << name.toStdString();
    EXPECT_TRUE(isSymbolicLink(at(QStringLiteral("preferences.json.LiNkEd"))));

    // A launch that finds the directory locked touches nothing: the files may be the running
    // copy's writes under way.
    plant();
    // With the hand-off closed, the second launch cannot pass itself on to the first and runs into
    // the lock instead.
    first.delegate->handoff()->close();
    Shell second(m_time, development(), {});
    ASSERT_EQ(second.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Failed);
    // The contents are compared too, so a file that had been removed and written again would be
    // noticed.
    for (const QString &name : stale)
        EXPECT_EQ(readFile(at(name)), QByteArray("stale")) << name.toStdString();
}

TEST_F(TessarynDelegateTest, TheFirstLaunchShowsTheOnboardingUnlessAskedNotTo)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    {
        // The empty list replaces the default "--no-onboarding". The block ends this Shell before
        // the next one needs the directory.
        Shell shell(m_time, development(), {}, {});
        ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
        ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
        EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
        EXPECT_TRUE(shell.delegate->store()->settingsVisible());
        ASSERT_NE(settingsRoot(*shell.delegate), nullptr);
        EXPECT_EQ(settingsRoot(*shell.delegate)->page(), TessarynSettingsRoot::Page::onboarding);
    }
    {
        // The first launch showed the onboarding without completing it, so here it is the option
        // alone that keeps the window away.
        Shell shell(m_time, development(), {}, {QStringLiteral("--no-onboarding")});
        ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
        EXPECT_EQ(shell.delegate->settingsWindow(), nullptr);
        EXPECT_FALSE(shell.delegate->store()->settingsVisible());
    }
    // Completed once: no window at launch, and the settings show their pages.
    PrivateFiles::writeFile(m_data + QStringLiteral("/preferences.json"), R"({"completedOnboarding": true})");
    Shell shell(m_time, development(), {}, {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    // Makes sure that the file was read; otherwise the missing window below could have another
    // cause.
    ASSERT_TRUE(shell.delegate->store()->preferences().completedOnboarding);
    EXPECT_EQ(shell.delegate->settingsWindow(), nullptr);
    shell.delegate->showSettings();
    ASSERT_NE(settingsRoot(*shell.delegate), nullptr);
    EXPECT_EQ(settingsRoot(*shell.delegate)->page(), TessarynSettingsRoot::Page::settings);
}

TEST_F(TessarynDelegateTest, TwentyFiveFilesBeforeStartUpEndsShowTheOverflowInSettings)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {});
    // Comes before start-up on purpose: items opened this early have to wait in the queue.
    shell.delegate->openURLs(someFiles(25));
    // The queue holds 20 items, so 5 of the 25 are dropped and must be reported later.
    EXPECT_EQ(shell.delegate->incoming().pending().size(), 20);
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);

    Store *store = shell.delegate->store();
    // The file tray is off in this launch and has a failure text of its own, as the next test
    // shows. The overflow is the message that must remain in the end.
    EXPECT_EQ(store->activities().lastError(), IncomingURLs::overflowText());
    EXPECT_TRUE(store->settingsVisible());
    ASSERT_NE(settingsRoot(*shell.delegate), nullptr);
    // The settings show the overflow once and nothing else next to it.
    EXPECT_EQ(settingsRoot(*shell.delegate)->messages(), QStringList{IncomingURLs::overflowText()});
    EXPECT_TRUE(shell.delegate->incoming().pending().isEmpty());
}

TEST_F(TessarynDelegateTest, LinksAndFilesAfterStartUpReportTheirOwnFailure)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    ActivityController &activities = shell.delegate->store()->activities();

    shell.delegate->openURLs(someFiles(2));
    // No preferences were written and the tray is off by default, so opening files gives this
    // message instead of adding them.
    EXPECT_EQ(activities.lastError(), IncomingURLs::fileTrayOffText());
    EXPECT_TRUE(shell.delegate->store()->settingsVisible());

    // The file-tray message is still showing: a foreign link is reported all the same.
    shell.delegate->settingsWindow()->close();
    EXPECT_FALSE(shell.delegate->store()->settingsVisible());
    // The revision counts failures, so a new one can be told from a message that was already
    // there, whatever its text. The link below must raise it by exactly one.
    const quint64 before = activities.failureRevision();
    shell.delegate->openURLs({QUrl(QStringLiteral("https://example.com/notify?token=a"))});
    EXPECT_EQ(activities.lastError(), IncomingURLs::unsupportedLinkText());
    EXPECT_EQ(activities.failureRevision(), before + 1);
    EXPECT_TRUE(shell.delegate->store()->settingsVisible());
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());

    // A link of ours that the activity controller refuses keeps the controller's own message.
    shell.delegate->openURLs({QUrl(QStringLiteral("tessaryn://notify?token=a&title=b&body=c"))});
    // The scheme and the form are right, but the token is not accepted. The controller's reason
    // must reach the user and not be replaced by the text for unsupported links.
    EXPECT_EQ(activities.lastError(), ActivityNotifications::notificationLinkAuthorizationText());
}

TEST_F(TessarynDelegateTest, AHandedOverLinkReachesTheActivityController)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    ActivityController &activities = shell.delegate->store()->activities();
    const quint64 before = activities.failureRevision();

    // Copied into the lambda by value, so the sending thread does not touch the delegate, which
    // belongs to this thread.
    const QString directory = shell.delegate->paths().dataDirectory();
    // Sending waits for an answer, and the delegate answers from this thread's event loop. A call
    // on this thread would wait for itself until its time ran out, so it runs on another.
    auto sent = std::async(std::launch::async, [directory] {
        return Handoff::send(directory, {QUrl(QStringLiteral("tessaryn://notify?token=t&title=a&body=b"))},
                             TessarynDelegate::HandoffTimeout)
            .delivered;
    });
    // Runs the event loop while it waits, which is what lets the delegate receive the link and
    // answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return activities.failureRevision() != before; }, 10000));
    // The wait is limited before get is called, since get itself would block for as long as the
    // sender does.
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_TRUE(sent.get());
    EXPECT_EQ(activities.lastError(), ActivityNotifications::notificationLinkAuthorizationText());
    EXPECT_TRUE(shell.delegate->store()->settingsVisible());
}

TEST_F(TessarynDelegateTest, TheMenuOpensThePanelAndTheSettings)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    Store *store = shell.delegate->store();
    const auto actions = shell.delegate->statusMenu()->actions();

    EXPECT_FALSE(store->isExpanded());
    // The first item is a toggle: triggered once it expands the panel, and once more it collapses
    // it.
    actions.at(0)->trigger();
    EXPECT_TRUE(store->isExpanded());
    actions.at(0)->trigger();
    EXPECT_FALSE(store->isExpanded());

    actions.at(1)->trigger();
    EXPECT_TRUE(store->settingsVisible());
    ASSERT_NE(shell.delegate->settingsWindow(), nullptr);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());

    // Refreshing runs against the stopped and running controllers alike.
    const auto refresh = std::find_if(actions.cbegin(), actions.cend(), [](const QAction *action) {
        return action->text() == QStringLiteral("Refresh Activities");
    });
    ASSERT_NE(refresh, actions.cend());
    (*refresh)->trigger();
    EXPECT_TRUE(store->isStarted());
}

TEST_F(TessarynDelegateTest, WithTheTrayOnOpenedFilesReachTheTrayAndItsTabOpens)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    // The preferences have to be in place before start-up reads them, so the directory is made
    // here, private as the program requires.
    PrivateFiles::makeDirectory(m_data, 0700);
    PrivateFiles::writeFile(m_data + QStringLiteral("/preferences.json"),
                            R"({"completedOnboarding": true, "enableFileTray": true})");
    const QString folder = m_root.path() + QStringLiteral("/files");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/folder")));
    QList<QUrl> files;
    // Files 0 to 24 are opened early to overflow the queue; file 25 is kept for the time after
    // start-up.
    for (int i = 0; i < 26; ++i) {
        const QString path = folder + QStringLiteral("/file-%1.txt").arg(i);
        PrivateFiles::writeFile(path, "content");
        files.append(QUrl::fromLocalFile(path));
    }

    // Opened before start-up ends: the first 20 wait, reach the tray, and the rest is reported.
    Shell shell(m_time, development(), {});
    shell.delegate->openURLs(files.mid(0, 25));
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    Store *store = shell.delegate->store();
    ActivityController &activities = store->activities();
    // The tray checks opened files away from the main thread and shows them a turn later.
    const auto applied = [&] { return QTest::qWaitFor([&] { return !activities.tray().isAddingFiles(); }, 10000); };
    // Counting before the tray has finished its checks would see too few files.
    ASSERT_TRUE(applied());
    ASSERT_EQ(activities.tray().files().size(), 20);
    EXPECT_EQ(activities.tray().files().first().url, files.first());
    // File 19 is the twentieth. First and last together show that the earliest files were kept, in
    // their order, and that files 20 to 24 were the ones dropped.
    EXPECT_EQ(activities.tray().files().last().url, files[19]);
    EXPECT_EQ(store->selectedTab(), Tab::files);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_EQ(activities.lastError(), IncomingURLs::overflowText());
    // Here the settings do open, because the overflow is a failure of the queue and not of the
    // tray.
    EXPECT_TRUE(store->settingsVisible());
    EXPECT_TRUE(PrivateFiles::exists(m_data + QStringLiteral("/activity-tray.json")));

    // Once running: what the tray refuses shows in the tray's own error row, not in settings.
    shell.delegate->settingsWindow()->close();
    store->collapse();
    // The panel is collapsed and moved to another tab first, so the checks below show that opening
    // files brought it back.
    store->selectTab(Tab::media, false);
    // One file the tray takes and one folder it refuses, in a single call: the refusal must not
    // cost the file its place, so the count goes from 20 to 21.
    shell.delegate->openURLs({files[25], QUrl::fromLocalFile(folder + QStringLiteral("/folder"))});
    ASSERT_TRUE(applied());
    EXPECT_EQ(activities.tray().files().size(), 21);
    EXPECT_EQ(activities.tray().files().last().url, files[25]);
    // The message begins with the name of the refused item, so the user can tell which of several
    // it was.
    EXPECT_EQ(activities.lastError(),
              QStringLiteral("folder: Choose an existing regular file, rather than a folder or device."));
    EXPECT_EQ(store->selectedTab(), Tab::files);
    EXPECT_TRUE(store->isExpanded());
    EXPECT_FALSE(store->settingsVisible());
}

TEST_F(TessarynDelegateTest, GetStartedCompletesTheOnboardingAndShowsTheSettingsOnlyWhenTheSaveSucceeds)
{
    ExpectQtMessage raise(QStringLiteral("This plugin does not support raise\\(\\)"), 0);
    Shell shell(m_time, development(), {}, {});
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    TessarynSettingsRoot *root = settingsRoot(*shell.delegate);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->page(), TessarynSettingsRoot::Page::onboarding);
    Store *store = shell.delegate->store();

    // The save cannot write while a file stands where "preferences.json" would be replaced.
    const QString preferences = m_data + QStringLiteral("/preferences.json");
    // A directory with something in it takes the name of the preferences file, and a file cannot
    // be renamed over a directory, so the save fails.
    ASSERT_TRUE(QDir().mkpath(preferences + QStringLiteral("/blocked")));
    root->getStarted();
    // A failed save must leave the preference in memory unchanged too, or the window would move on
    // although the next launch would show the onboarding again.
    EXPECT_FALSE(store->preferences().completedOnboarding);
    EXPECT_TRUE(store->lastError().has_value());
    EXPECT_EQ(root->page(), TessarynSettingsRoot::Page::onboarding);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_TRUE(root->messages().contains(*store->lastError()));

    // With the obstacle gone, the same button on the same page succeeds, so a user can try again
    // without restarting.
    ASSERT_TRUE(QDir(preferences).removeRecursively());
    root->getStarted();
    EXPECT_TRUE(store->preferences().completedOnboarding);
    // The same window goes on with the settings, on General.
    EXPECT_EQ(root->page(), TessarynSettingsRoot::Page::settings);
    EXPECT_EQ(root->settings()->selection(), SettingsPage::general);
    EXPECT_TRUE(shell.delegate->settingsWindow()->isVisible());
    EXPECT_TRUE(store->settingsVisible());
}

TEST_F(TessarynDelegateTest, AnIsolatedTestBuildStartsTheUpdaterAndStateShowsItsFlags)
{
    BundleInfo bundle = BundleInfo::fromBuild();
    // This mode, the keys set below and the "--enable-isolated-updater" option together describe a
    // launch in which the updater may run, unlike the development launches above, where its menu
    // item is off.
    bundle.set(BundleInfo::UpdaterModeKey, QStringLiteral("isolated-test"));
    bundle.set(BundleInfo::UpdaterDefaultsDomainKey, QStringLiteral("app.tessaryn.Tessaryn.updater-test.delegate"));
    // A loopback address, so a check for updates does not leave the machine.
    bundle.set(BundleInfo::UpdateFeedURLKey, QStringLiteral("http://127.0.0.1:9/appcast.xml"));
    bundle.set(BundleInfo::UpdatePublicKeyKey, UpdaterLaunches::validKey());
    bundle.set(BundleInfo::VersionKey, QStringLiteral("12"));
    bundle.set(BundleInfo::UpdateVerifyBeforeExtractionKey, true);
    bundle.setBundlePath(m_root.path() + QStringLiteral("/Tessaryn.app"));
    const quint16 port = LoopbackPorts::pick();
    Shell shell(m_time, development(), {},
                {QStringLiteral("--no-onboarding"), QStringLiteral("--enable-isolated-updater"),
                 QStringLiteral("--control-port"), QString::number(port)},
                bundle);
    ASSERT_EQ(shell.delegate->applicationDidFinishLaunching(), TessarynDelegate::Outcome::Running);
    Updater *updater = shell.delegate->updater();
    ASSERT_NE(updater, nullptr);
    // Asserted with the updater's status as the message, since the flags below mean little when
    // the updater did not start.
    ASSERT_TRUE(updater->hasController()) << updater->status().toStdString();
    ASSERT_TRUE(shell.delegate->control()->isStarted()) << shell.standardError.toStdString();
    // Switched on here so that the state below has a flag to show that was set while running;
    // automatic downloads are left alone and must still read false.
    updater->setAutomaticChecks(true);

    // What "/state" answers with.
    ASSERT_NE(shell.delegate->controlRoutes(), nullptr);
    // Asks the routes directly for the state, without a request over the port, so a failure here
    // points to the contents and not to the connection.
    const std::optional<QJsonObject> state = shell.delegate->controlRoutes()->snapshot();
    ASSERT_TRUE(state.has_value());
    const QJsonObject updates = state->value(QStringLiteral("updates")).toObject();
    EXPECT_TRUE(updates.value(QStringLiteral("available")).toBool());
    EXPECT_TRUE(updates.value(QStringLiteral("canCheckForUpdates")).toBool());
    EXPECT_TRUE(updates.value(QStringLiteral("automaticChecks")).toBool());
    EXPECT_FALSE(updates.value(QStringLiteral("automaticDownloads")).toBool());
    EXPECT_TRUE(updates.value(QStringLiteral("allowsAutomaticUpdates")).toBool());
    // Compared with the updater's own text, not a fixed one, because the wording may change as
    // long as both agree.
    EXPECT_EQ(updates.value(QStringLiteral("status")).toString(), updater->status());
}
