#include "FileDragSource.h"
#include "PanelOnScreen.h"
#include "StoppableShare.h"
#include "StoppedShareDesktopAppTest.h"
#include "TestSupport/PrivateFiles.h"
#include "X11Desktop.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

// The file tray of the built program on the desktop host, on an X display of the test's own with
// a real window manager (openbox), while a share that holds some of its files stops answering: a
// folder mounted through FUSE (bindfs, without attribute caching) whose server is stopped
// (SIGSTOP), as an NFS, SMB or sshfs share is when its server goes away. Files reached through
// links in a local folder into the share wait for the share alone; a tool's files.add that waits
// is answered; clicks on a waiting Open ask once and the row says what it waits for; stopping the
// wait for a drop keeps its local files.

namespace {

// The share's folder name, which the tray names while it waits for it.
const QString ShareName = QStringLiteral("teamshare");

class StoppedShareTrayAppTest : public StoppedShareDesktopAppTest
{
protected:
    void SetUp() override
    {
        StoppedShareDesktopAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_source = std::make_unique<FileDragSource>(*m_desktop, m_server.display());
        m_seen.watch("the file manager", [this] { return m_source->output().simplified().toStdString(); });

        for (const char *name : {"report.txt", "photo.txt", "drawing.txt", "sketch.txt", "later.txt"})
            PrivateFiles::writeFile(m_folder + u'/' + QString::fromLatin1(name), name);
        m_shareMount = m_root.filePath(ShareName);
        ASSERT_TRUE(QDir().mkpath(m_shareMount));
        // A local folder beside the share, with links into it.
        m_desk = m_root.filePath(QStringLiteral("desk"));
        ASSERT_TRUE(QDir().mkpath(m_desk));
        for (const char *name : {"notes.txt", "todo.txt"})
            PrivateFiles::writeFile(m_desk + u'/' + QString::fromLatin1(name), name);
        ASSERT_TRUE(
            QFile::link(m_shareMount + QStringLiteral("/sketch.txt"), QString(m_desk + QStringLiteral("/sketch.txt"))));
        ASSERT_TRUE(
            QFile::link(m_shareMount + QStringLiteral("/later.txt"), QString(m_desk + QStringLiteral("/later.txt"))));
        ASSERT_NO_FATAL_FAILURE(noteOpens());
        ASSERT_TRUE(m_share->mount(m_folder, m_shareMount));
    }

    void TearDown() override
    {
        if (m_source)
            m_source->end();
        StoppedShareDesktopAppTest::TearDown();
    }

    QStringList trayNames()
    {
        QStringList names;
        for (const QJsonValue &entry : m_session->state().value(QStringLiteral("files")).toArray())
            names.append(entry.toObject().value(QStringLiteral("name")).toString());
        return names;
    }

    // The lines the opener was given for files named `name`.
    qsizetype opens(const QString &name)
    {
        const QList<QByteArray> lines = PrivateFiles::readFile(m_opened).split('\n');
        return std::count_if(lines.cbegin(), lines.cend(),
                             [&](const QByteArray &line) { return line.endsWith(QByteArray('/' + name.toUtf8())); });
    }

    // The button at the right end of the text line `line` inside `area`: its lit pixels nearest
    // the area's right edge.
    std::optional<QPoint> buttonRightOf(const QRect &line, const QRect &area)
    {
        const QImage shot = m_desktop->screenshot();
        for (int x = area.right() - 2; x > line.right(); --x) {
            for (int y = line.top() - 4; y <= line.bottom() + 4; ++y) {
                if (qGray(shot.pixel(x, y)) > 100)
                    return QPoint(x - 3, line.center().y());
            }
        }
        return std::nullopt;
    }

    std::unique_ptr<FileDragSource> m_source;
    QString m_shareMount;
    QString m_desk;
};

} // namespace

TEST_F(StoppedShareTrayAppTest, AStoppedShareHoldsUpOnlyItsOwnFilesAndEveryWaitIsToldWhereItWasAsked)
{
    ASSERT_TRUE(startOnDisplay());
    run(QStringLiteral("preferences"),
        {{QStringLiteral("values"),
          QJsonObject{{QStringLiteral("enableFileTray"), true},
                      {QStringLiteral("hideWhenIdle"), false},
                      {QStringLiteral("reduceMotion"), true}}}});
    // While the share answers, two of its files go into the tray.
    run(QStringLiteral("files.add"),
        {{QStringLiteral("paths"),
          QJsonArray{QString(m_shareMount + QStringLiteral("/report.txt")),
                     QString(m_shareMount + QStringLiteral("/photo.txt"))}}});
    const QRect open = m_screen->openOn(QStringLiteral("files"));
    ASSERT_FALSE(open.isEmpty()) << "the panel did not open on the tray";
    std::string seen;
    const std::optional<QRect> report = m_screen->find(QStringLiteral("report.txt"), open, &seen);
    ASSERT_TRUE(report) << "the tray showed no report.txt; the screen read: " << seen;
    const std::optional<QRect> photo = m_screen->find(QStringLiteral("photo.txt"), open, &seen);
    ASSERT_TRUE(photo) << "the tray showed no photo.txt; the screen read: " << seen;

    // --- Three clicks on a file's Open while its share is stopped: the row says it waits, and
    // the file opens once when the share answers.
    ASSERT_TRUE(m_share->stop(std::chrono::minutes(5)));
    for (int click = 0; click < 3; ++click)
        m_desktop->click(report->center());
    // The row's hint, under its name.
    const QRect reportRow(open.left(), report->top() - 4, open.width(), report->height() + 30);
    const std::optional<QRect> rowSays = m_screen->find(QStringLiteral("Waiting for ") + ShareName, reportRow, &seen,
                                                        PanelOnScreen::Brightened::yes);
    EXPECT_TRUE(rowSays) << "the row did not say that its open waits; the screen read: " << seen;
    std::printf("the waiting row is kept as %s\n",
                m_screen->keepGrab(m_desktop->screenshot(), QStringLiteral("open-waits")).c_str());
    EXPECT_EQ(opens(QStringLiteral("report.txt")), 0);
    ASSERT_TRUE(m_share->resume());
    ASSERT_TRUE(AppProcess::waitUntil([&] { return opens(QStringLiteral("report.txt")) >= 1; }))
        << "the file did not open once its share answered";
    // Another file of the share opened after them: once it has, the clicks before it have had
    // their turn on the share.
    m_desktop->click(photo->center());
    ASSERT_TRUE(AppProcess::waitUntil([&] { return opens(QStringLiteral("photo.txt")) == 1; }))
        << PrivateFiles::readFile(m_opened).toStdString();
    EXPECT_EQ(opens(QStringLiteral("report.txt")), 1)
        << "three clicks while the share was stopped opened " << PrivateFiles::readFile(m_opened).toStdString();
    EXPECT_TRUE(AppProcess::waitUntil([&] {
        return !m_screen->read(reportRow, PanelOnScreen::Brightened::yes).find(QStringLiteral("Waiting for"), reportRow);
    })) << "the row still says it waits once its file opened";

    // --- A drop of a file of the share, a link into the share and a local file: the tray names
    // the share, and stopping the wait keeps the local file.
    ASSERT_TRUE(m_share->stop(std::chrono::minutes(5)));
    const QRect source = m_source->open({QString(m_shareMount + QStringLiteral("/drawing.txt")),
                                         QString(m_desk + QStringLiteral("/sketch.txt")),
                                         QString(m_desk + QStringLiteral("/todo.txt"))});
    ASSERT_FALSE(source.isEmpty()) << "the file manager's window did not show";
    ASSERT_FALSE(source.intersects(open));
    const QPoint start = source.center();
    m_desktop->movePointer(start);
    m_desktop->setButton(true);
    m_source->glide(start, start + QPoint(40, 0), 4);
    ASSERT_TRUE(m_source->said("drag")) << "the drag did not start";
    // The panel closed once the pointer left it for the file manager: the drag opens it again,
    // held over where the closed panel shows, moving a little as a hand does.
    const QPoint onPanel(open.center().x(), open.top() + 10);
    m_source->glide(start + QPoint(40, 0), onPanel);
    ASSERT_TRUE(m_source->hoverUntil(onPanel, [&] {
        const QJsonObject state = m_session->state();
        return state.value(QStringLiteral("expanded")).toBool()
            && state.value(QStringLiteral("visibleTab")).toString() == QStringLiteral("files");
    })) << "the drag over the panel did not bring up its tray";
    // Held over the tray until the tray says it takes the files.
    const QPoint onTray = open.center() + QPoint(0, open.height() / 6);
    m_source->glide(onPanel, onTray, 6);
    EXPECT_TRUE(m_source->hoverUntil(onTray, [&] { return m_source->hasSaid("over copy"); }))
        << "the tray never took the files being dragged";
    m_desktop->setButton(false);
    ASSERT_TRUE(m_source->said("dropped copy")) << m_source->output().toStdString();
    const std::optional<QRect> waitLine = m_screen->find(QStringLiteral("Waiting for ") + ShareName, open, &seen,
                                                         PanelOnScreen::Brightened::yes);
    ASSERT_TRUE(waitLine) << "the tray did not name the share it waits for; the screen read: " << seen;
    const std::optional<QPoint> stop = buttonRightOf(*waitLine, open);
    ASSERT_TRUE(stop) << "no Stop waiting button beside the wait";
    m_desktop->click(*stop);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return trayNames().contains(QStringLiteral("todo.txt")); }))
        << "the local file of the drop was dropped with the wait; the tray holds "
        << trayNames().join(u',').toStdString();
    EXPECT_FALSE(trayNames().contains(QStringLiteral("drawing.txt")));
    EXPECT_FALSE(trayNames().contains(QStringLiteral("sketch.txt")));

    // --- files.add of a link into the stopped share, then of a local file beside the link: the
    // local one is added at once, and the waiting one gets a status and says why before the
    // connection's time runs out.
    QElapsedTimer sent;
    sent.start();
    const std::unique_ptr<LoopbackClient> waiting = sendCommand(
        QStringLiteral("files.add"),
        {{QStringLiteral("paths"), QJsonArray{QString(m_desk + QStringLiteral("/later.txt"))}}});
    QElapsedTimer took;
    took.start();
    const LoopbackClient::Reply local = m_session->command(
        QStringLiteral("files.add"),
        {{QStringLiteral("paths"), QJsonArray{QString(m_desk + QStringLiteral("/notes.txt"))}}});
    RecordProperty("local_add_ms", int(took.elapsed()));
    std::printf("files.add of a local file beside a link into the stopped share: %d in %lld ms\n", local.status,
                static_cast<long long>(took.elapsed()));
    // The share stays stopped until after both answers: a local add that waited on it would get
    // no answer at all, so an answer is what shows it did not.
    EXPECT_EQ(local.status, 200) << local.body.toStdString();
    const LoopbackClient::Reply refused = LoopbackClient::parse(waiting->readReply(std::chrono::seconds(20)));
    RecordProperty("share_add_ms", int(sent.elapsed()));
    std::printf("files.add of a link into the stopped share: %d in %lld ms: %s\n", refused.status,
                static_cast<long long>(sent.elapsed()), refused.body.constData());
    EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
    EXPECT_TRUE(refused.errorMessage().contains(ShareName)) << refused.body.toStdString();
    // A status at all means it came before the connection's lifetime ended: a cut one has none.
    EXPECT_TRUE(trayNames().contains(QStringLiteral("notes.txt")));
    // Refused, it is not added behind the caller's back once the share answers.
    ASSERT_TRUE(m_share->resume());
    run(QStringLiteral("files.add"),
        {{QStringLiteral("paths"), QJsonArray{QString(m_shareMount + QStringLiteral("/photo.txt"))}}});
    EXPECT_FALSE(trayNames().contains(QStringLiteral("later.txt"))) << trayNames().join(u',').toStdString();
    EXPECT_FALSE(m_share->wokenByWatchdog());
}
