#include "DesktopPeers.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

// The built program's status item on an X display of the test's own, with a real tray (trayer,
// an XEmbed system tray) that starts only after the program did, as a desktop's panel may.

namespace {

class Tray final
{
public:
    Tray(const QString &display, const char *tint)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("trayer"),
                        {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                         QStringLiteral("right"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                         QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                         QStringLiteral("true"), QStringLiteral("--transparent"), QStringLiteral("true"),
                         QStringLiteral("--alpha"), QStringLiteral("0"), QStringLiteral("--tint"),
                         QString::fromLatin1(tint)});
    }
    ~Tray()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    Tray(const Tray &) = delete;
    Tray &operator=(const Tray &) = delete;

    bool started() { return m_process.waitForStarted(10000); }

private:
    QProcess m_process;
};

// The symbol's strokes in a docked icon: how many pixels are nearly white and how many nearly
// black, and how light the panel right beside the icon is.
struct Ink
{
    int light = 0;
    int dark = 0;
    int panel = -1;
};

Ink inkIn(const QImage &screen, const QRect &icon)
{
    Ink ink;
    const QRect area = icon.intersected(screen.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int grey = qGray(screen.pixel(x, y));
            ink.light += grey > 0xd8;
            ink.dark += grey < 0x50;
        }
    }
    const QPoint beside(area.left() - 1, area.center().y());
    if (screen.rect().contains(beside))
        ink.panel = qGray(screen.pixel(beside));
    return ink;
}

class StatusItemAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        TESSARYN_NEED_PEER_PROGRAM(!QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(), "trayer");
        ASSERT_TRUE(m_root.isValid());
        QString why;
        ASSERT_TRUE(m_server.start(&why, QStringLiteral("1280x800x24"))) << why.toStdString();
        m_desktop = std::make_unique<X11Desktop>(m_server.display());
        ASSERT_TRUE(m_desktop->isConnected());
        m_seen.watch("the desktop", [this] { return m_desktop->describe(); });
        m_seen.watchProgram([this] { return m_session.get(); }, {QStringLiteral("nativeWindows")});
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("simulated"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<ControlSession> m_session;
    SeenOnFailure m_seen;
};

} // namespace

TEST_F(StatusItemAppTest, ATrayStartedLaterGetsTheItemDrawnToStandOutOnItsPanel)
{
    // The program's windows are of the class "tessaryn", its name.
    const auto docked = [this] { return m_desktop->dockedWindows("tessaryn"); };
    // No tray yet: nothing is docked, and the program runs on.
    ASSERT_FALSE(m_session->state().isEmpty());
    EXPECT_TRUE(docked().isEmpty());

    // A dark panel, then (the first tray gone) a light one.
    for (const auto &[tint, darkPanel] : {std::pair{"0x202124", true}, std::pair{"0xe8e8ea", false}}) {
        Tray tray(m_server.display(), tint);
        ASSERT_TRUE(tray.started());
        Ink ink;
        QList<QRect> icons;
        // Light strokes on the dark panel, dark strokes on the light one: a symbol's worth of them.
        const bool shown = AppProcess::waitUntil(
            [&] {
                icons = docked();
                if (icons.size() != 1)
                    return false;
                ink = inkIn(m_desktop->screenshot(), icons.first());
                // The tray paints its panel after it docks the item: until then the item's square
                // may show black, which is no answer for a light panel.
                return darkPanel ? ink.light >= 20 && ink.panel < 0x50 : ink.dark >= 20 && ink.panel > 0xd8;
            },
            15000);
        EXPECT_TRUE(shown) << tint << ": " << icons.size() << " docked, " << ink.light << " light and " << ink.dark
                           << " dark pixels, panel " << ink.panel;
        if (darkPanel)
            EXPECT_LT(ink.panel, 0x50);
        else
            EXPECT_GT(ink.panel, 0xd8);
    }
    EXPECT_TRUE(m_session->process().isRunning());
}
