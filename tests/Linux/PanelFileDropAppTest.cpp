#include "DesktopPeers.h"
#include "FileDragSource.h"
#include "PanelOnScreen.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11Desktop.h"
#include "X11TestDesktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

// Files brought to the panel's tray by the user on an X desktop with a real window manager
// (openbox): dragged from another program's window with the pointer, and chosen in the dialog the
// panel opens, seen from outside as the user sees them.

namespace {

const QString TrayPanelTitle = QStringLiteral("Tessaryn");
const QString FileManagerTitle = QStringLiteral("Files");

class PanelFileDropAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_X11_DESKTOP();
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(X11TestDesktop::start(m_server, m_windowManager, m_desktop, QStringLiteral("1280x800x24"), m_seen));
        m_source = std::make_unique<FileDragSource>(*m_desktop, m_server.display());
        m_seen.watch("the file manager", [this] { return m_source->output().simplified().toStdString(); });
        m_seen.watchProgram([this] { return m_session.get(); },
                            {QStringLiteral("expanded"), QStringLiteral("tab"), QStringLiteral("nativeWindows")});
    }

    void TearDown() override
    {
        if (m_source)
            m_source->end();
        m_session.reset();
    }

    // The program on the display, on the simulated host, with still motion and a panel that
    // stays when idle.
    // `tray`: the saved file tray it starts with.
    void startApp(const QJsonObject &preferences, const QByteArray &tray = {})
    {
        // Each run with a home and data of its own.
        const QString root = m_root.filePath(QStringLiteral("run-") + QString::number(++m_runs));
        ASSERT_TRUE(QDir().mkpath(root));
        m_session = std::make_unique<ControlSession>(root);
        QProcessEnvironment &environment = m_session->process().environment();
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        const QString scenario = m_root.filePath(QStringLiteral("scenario.json"));
        QSaveFile file(scenario);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        ASSERT_TRUE(file.commit());
        environment.insert(QStringLiteral("TESSARYN_SIMULATION"), scenario);
        if (!tray.isEmpty()) {
            // The data folder as the program makes it: private.
            const QString data = m_session->dataDirectory();
            ASSERT_TRUE(QDir().mkpath(data));
            ASSERT_TRUE(QFile::setPermissions(data, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QFile saved(data + QStringLiteral("/activity-tray.json"));
            ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
            saved.write(tray);
            saved.close();
            ASSERT_TRUE(QFile::setPermissions(saved.fileName(), QFile::ReadOwner | QFile::WriteOwner));
        }
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
        QJsonObject values{{QStringLiteral("hideWhenIdle"), false},
                           {QStringLiteral("reduceMotion"), true},
                           {QStringLiteral("enableFileTray"), true}};
        for (auto it = preferences.begin(); it != preferences.end(); ++it)
            values.insert(it.key(), it.value());
        run(QStringLiteral("preferences"), {{QStringLiteral("values"), values}});
    }

    // Ends the program and the file manager, for the next case on the same desktop.
    void endApp()
    {
        m_session.reset();
        m_source->end();
        m_desktop->movePointer(QPoint(5, 700));
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }

    std::optional<X11Desktop::Window> waitForWindow(const QString &title)
    {
        std::optional<X11Desktop::Window> window;
        AppProcess::waitUntil([&] {
            window = m_desktop->client(title);
            return window && m_desktop->isViewable(*window);
        });
        return window && m_desktop->isViewable(*window) ? window : std::nullopt;
    }

    QRect shownPanel(X11Desktop::Window panel) { return PanelOnScreen::shownPanel(*m_desktop, *m_session, panel); }

    QJsonObject state() { return m_session->state(); }
    bool expanded() { return state().value(QStringLiteral("expanded")).toBool(); }
    QStringList trayNames()
    {
        QStringList names;
        for (const QJsonValue &entry : state().value(QStringLiteral("files")).toArray())
            names.append(entry.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    QString makeFile(const QString &name)
    {
        const QString path = m_root.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("report");
        return path;
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<ControlSession> m_session;
    std::unique_ptr<FileDragSource> m_source;
    int m_runs = 0;
    SeenOnFailure m_seen;
};

} // namespace

TEST_F(PanelFileDropAppTest, AFileDraggedFromAnotherProgramOntoThePanelEndsInItsTray)
{
    const struct
    {
        const char *what;
        QJsonObject preferences;
        bool openFirst;
        // Let go on the strip at the top of the open panel, where the pill was, rather than on
        // the tray's own frame.
        bool releaseOnTop;
    } cases[] = {
        // A drag cannot click: it opens the closed panel even where hovering does not.
        {"closed, opening on hover off", {{QStringLiteral("expandOnHover"), false}}, false, false},
        {"open on another tab", {}, true, false},
        {"let go where the pill was", {}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        startApp(c.preferences);
        const std::optional<X11Desktop::Window> panel = waitForWindow(TrayPanelTitle);
        ASSERT_TRUE(panel);
        const QRect closed = shownPanel(*panel);
        ASSERT_FALSE(closed.isEmpty());
        if (c.openFirst) {
            run(QStringLiteral("expand"));
            ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }));
        }
        ASSERT_EQ(expanded(), c.openFirst);
        ASSERT_NE(state().value(QStringLiteral("tab")).toString(), QStringLiteral("files"));
        const QRect before = shownPanel(*panel);

        const QString report = makeFile(QStringLiteral("Quarterly report.pdf"));
        const QRect source = m_source->open({report});
        ASSERT_FALSE(source.isEmpty()) << "the file manager's window did not show";
        ASSERT_FALSE(source.intersects(before));

        // Pressed in the file manager and moved: the drag starts there, then goes to the panel.
        const QPoint start = source.center();
        m_desktop->movePointer(start);
        m_desktop->setButton(true);
        m_source->glide(start, start + QPoint(40, 0), 4);
        ASSERT_TRUE(m_source->said("drag")) << "the drag did not start";
        const QPoint onPanel(before.center().x(), before.top() + closed.height() / 2);
        m_source->glide(start + QPoint(40, 0), onPanel);

        ASSERT_TRUE(m_source->hoverUntil(onPanel, [&] {
            return expanded() && state().value(QStringLiteral("tab")).toString() == QStringLiteral("files");
        })) << "the drag over the panel did not bring up its tray";
        const QRect open = shownPanel(*panel);
        ASSERT_GT(open.height(), closed.height() + 40);

        // Held over the open tray for longer than the panel waits before it closes, then let go.
        // The top strip: 10 pixels into the open panel, in the upper half of where the pill was.
        const QPoint top(onPanel.x(), open.top() + 10);
        const QPoint tray = c.releaseOnTop ? top : open.center() + QPoint(0, open.height() / 6);
        m_source->glide(onPanel, tray, 6);
        for (int i = 0; i < 20; ++i) {
            m_desktop->movePointer(tray + QPoint(i % 2 == 0 ? 2 : -2, 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        EXPECT_TRUE(expanded()) << "the panel closed under the drag";
        m_desktop->setButton(false);

        EXPECT_TRUE(m_source->said("dropped copy")) << m_source->output().toStdString();
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            return trayNames() == QStringList{QStringLiteral("Quarterly report.pdf")};
        })) << trayNames().join(u',').toStdString();
        const QJsonArray files = state().value(QStringLiteral("files")).toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files.at(0).toObject().value(QStringLiteral("url")).toString(),
                  QUrl::fromLocalFile(report).toString(QUrl::FullyEncoded));
        // Longer than the panel waits before it closes once the pointer has left.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(expanded()) << "the panel closed with the pointer resting on it";

        endApp();
    }
}

TEST_F(PanelFileDropAppTest, TheFileDialogOpenedFromThePanelIsStackedAboveIt)
{
    startApp({});
    const std::optional<X11Desktop::Window> panel = waitForWindow(TrayPanelTitle);
    ASSERT_TRUE(panel);
    run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("files")}});
    ASSERT_TRUE(AppProcess::waitUntil([&] { return expanded(); }));
    const QRect open = shownPanel(*panel);
    ASSERT_GT(open.height(), 200);

    // "Choose Files…" in the empty tray, clicked.
    m_desktop->movePointer(open.center());
    m_desktop->click(QPoint(open.center().x(), open.top() + 162));
    const std::optional<X11Desktop::Window> dialog = waitForWindow(QStringLiteral("Add to File Tray"));
    ASSERT_TRUE(dialog) << "the file dialog did not open";
    EXPECT_TRUE(expanded()) << "the panel closed under its dialog";
    const auto above = [&] {
        const QList<X11Desktop::Window> order = m_desktop->stacking();
        return order.contains(*panel) && order.indexOf(*dialog) > order.indexOf(*panel);
    };
    EXPECT_TRUE(AppProcess::waitUntil(above, 3000))
        << "stacking bottom to top: " << ::testing::PrintToString(m_desktop->stacking());

    // What the user sees where the two meet is the dialog (light), not the panel (near black).
    const QRect shared = m_desktop->geometry(*dialog) & open;
    ASSERT_GT(shared.height(), 40) << "the dialog opened away from the panel; nothing to compare";
    const auto lightShare = [&] {
        const QImage screen = m_desktop->screenshot();
        int light = 0;
        int all = 0;
        for (int y = shared.top(); y <= shared.bottom(); y += 4) {
            for (int x = shared.left(); x <= shared.right(); x += 4) {
                ++all;
                light += qGray(screen.pixel(x, y)) > 120 ? 1 : 0;
            }
        }
        return double(light) / all;
    };
    EXPECT_TRUE(AppProcess::waitUntil([&] { return lightShare() > 0.6; }, 3000))
        << "the panel covers the dialog: " << lightShare() << " of the shared part is light";

    // The user turns to a file manager to look for the file, with a click on a part of it that
    // neither the dialog nor the panel covers: it comes above both.
    const QRect screen = m_desktop->screen();
    const X11Desktop::Window files = m_desktop->openWindow(FileManagerTitle,
                                                           QRect(20, 20, screen.width() - 40, screen.height() - 40));
    const auto stackedAbove = [&](X11Desktop::Window upper, X11Desktop::Window lower) {
        const QList<X11Desktop::Window> order = m_desktop->stacking();
        return order.contains(upper) && order.contains(lower) && order.indexOf(upper) > order.indexOf(lower);
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->isViewable(files); }));
    m_desktop->activate(*dialog);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return stackedAbove(*dialog, files); }))
        << "the dialog did not come back above the file manager";
    const QRect dialogPlace = m_desktop->geometry(*dialog);
    const QPoint onFiles(screen.width() - 60, screen.height() - 60);
    ASSERT_FALSE(dialogPlace.contains(onFiles) || open.contains(onFiles));
    m_desktop->click(onFiles);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return stackedAbove(files, *dialog) && stackedAbove(files, *panel); }))
        << "the file manager stays under the dialog or the panel: " << ::testing::PrintToString(m_desktop->stacking());

    // Back to the dialog, which Escape closes once it has the keyboard: the panel is above other
    // windows again.
    m_desktop->activate(*dialog);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->holdsKeyboard(*dialog); }))
        << "the dialog did not get the keyboard";
    X11TestClient keyboard(m_server.display());
    ASSERT_TRUE(keyboard.isConnected());
    constexpr std::uint32_t Escape = 0xFF1B;
    keyboard.tap(Escape);
    ASSERT_TRUE(AppProcess::waitUntil([&] { return !m_desktop->isViewable(*dialog); })) << "the dialog stays open";
    EXPECT_TRUE(AppProcess::waitUntil([&] { return stackedAbove(*panel, files); }))
        << "the panel stays under the file manager: " << ::testing::PrintToString(m_desktop->stacking());
}

TEST_F(PanelFileDropAppTest, ThePanelAnswersAndDrawsAtOnceWhileAHundredFilesDropIntoAFullTray)
{
    // A tray of 900 files kept from before, as the program saves it.
    const QString folder = m_root.filePath(QStringLiteral("documents"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QJsonArray saved;
    for (int i = 0; i < 900; ++i)
        saved.append(
            QJsonObject{{QStringLiteral("url"),
                         QUrl::fromLocalFile(makeFile(QStringLiteral("documents/held-%1.txt").arg(i))).toString()}});
    QStringList dropped;
    for (int i = 0; i < 100; ++i)
        dropped.append(makeFile(QStringLiteral("documents/new-%1.txt").arg(i)));
    startApp({{QStringLiteral("expandOnHover"), false}}, QJsonDocument(saved).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(AppProcess::waitUntil([&] { return state().value(QStringLiteral("files")).toArray().size() == 900; }));
    const std::optional<X11Desktop::Window> panel = waitForWindow(TrayPanelTitle);
    ASSERT_TRUE(panel);
    const QRect closed = shownPanel(*panel);
    ASSERT_FALSE(closed.isEmpty());

    const QRect source = m_source->open(dropped);
    ASSERT_FALSE(source.isEmpty());
    const QPoint start = source.center();
    m_desktop->movePointer(start);
    m_desktop->setButton(true);
    m_source->glide(start, start + QPoint(40, 0), 4);
    ASSERT_TRUE(m_source->said("drag"));
    m_source->glide(start + QPoint(40, 0), closed.center());
    ASSERT_TRUE(m_source->hoverUntil(closed.center(), [&] { return expanded(); }));
    const QRect open = shownPanel(*panel);
    const QPoint tray = open.center() + QPoint(0, open.height() / 6);
    m_source->glide(closed.center(), tray, 6);
    // Held there until the file manager has heard that the tray takes the files: let go before,
    // it keeps them.
    ASSERT_TRUE(m_source->hoverUntil(tray, [&] { return m_source->lastLine("over ") == "over copy"; }))
        << "the tray never took the files being dragged";

    // Let go, and once the drop has reached the program, closed and opened again from outside:
    // each change reaches the screen while the drop is taken in, and the program's main thread
    // spends on all of it no more than the drawing takes, since the files are looked at
    // elsewhere. Its processor time, unlike the wall clock, does not grow with the machine's load;
    // how fast the drop is, TrayDropBench measures. Closed any earlier, a busy file manager's last
    // report of the pointer may reach the program after the tray has gone from under it, and the
    // program rightly refuses a drop there.
    const double mainThreadBefore = m_session->process().processorSeconds(true);
    ASSERT_GE(mainThreadBefore, 0);
    m_desktop->setButton(false);
    ASSERT_TRUE(m_source->said("dropped copy"));
    ASSERT_TRUE(m_source->said("finished")) << "the program never answered the drop";
    const auto drawn = [&](const QString &action, const QRect &frame) {
        run(action);
        return AppProcess::waitUntil([&] { return m_desktop->shownGeometry(*panel) == frame; });
    };
    EXPECT_TRUE(drawn(QStringLiteral("collapse"), closed)) << "the collapse never reached the screen";
    EXPECT_TRUE(drawn(QStringLiteral("expand"), open)) << "the expansion never reached the screen";
    const double mainThread = m_session->process().processorSeconds(true) - mainThreadBefore;
    RecordProperty("main_thread_ms", int(mainThread * 1000));
#ifdef __SANITIZE_ADDRESS__
    // The sanitizers multiply every instruction several times over.
    constexpr double bound = 1.5;
#else
    constexpr double bound = 0.25;
#endif
    EXPECT_LT(mainThread, bound);

    EXPECT_TRUE(AppProcess::waitUntil([&] { return state().value(QStringLiteral("files")).toArray().size() == 1000; }));
}
