#include "StoppableShare.h"
#include "StoppedShareAppTest.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <sys/stat.h>

// The built program on the desktop host with a file of its tray and an application entry on a
// share that stops answering: a folder mounted through FUSE (bindfs, without attribute caching),
// whose server is then stopped (SIGSTOP), as an NFS, SMB or sshfs share is when its server goes
// away. Every file-system call that reaches the mount waits until the server comes back; the
// program starts, opens the Files tab, takes a hand-off and quits all the same, its control
// server answering throughout, and the tray file stays as it was.

namespace {

class StalledShareAppTest : public StoppedShareAppTest
{
protected:
    void SetUp() override
    {
        StoppedShareAppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        PrivateFiles::writeFile(m_folder + QStringLiteral("/report.txt"), "the report");
        PrivateFiles::writeFile(m_folder + QStringLiteral("/shared.desktop"),
                                "[Desktop Entry]\nType=Application\nName=Shared\nExec=shared\nCategories=Calendar;\n");
        ASSERT_TRUE(m_share->mount(m_folder, m_mount));
    }

    // The server is stopped: every call into the mount waits from now on. The tests' own bounds
    // tell a program held by the mount; the server is woken only once all of them have passed.
    ::testing::AssertionResult stopServer() { return m_share->stop(std::chrono::minutes(5)); }

    // /state answered, and within `withinMs` when given: a program held by the mount never answers
    // at all.
    ::testing::AssertionResult answers(const char *when, std::optional<qint64> withinMs = std::nullopt)
    {
        QElapsedTimer took;
        took.start();
        const QJsonObject state = m_session->state();
        std::printf("/state %s: %lld ms\n", when, static_cast<long long>(took.elapsed()));
        if (state.isEmpty())
            return ::testing::AssertionFailure() << "/state went unanswered " << when;
        if (withinMs && took.elapsed() > *withinMs)
            return ::testing::AssertionFailure() << "/state took " << took.elapsed() << " ms " << when;
        return ::testing::AssertionSuccess();
    }
    static constexpr qint64 AtOnceMs = 1000;

    // A command sent without waiting for its answer, which the client keeps open.
    std::unique_ptr<LoopbackClient> sendCommand(const QString &action, const QJsonObject &parameters)
    {
        QJsonObject body = parameters;
        body.insert(QStringLiteral("action"), action);
        const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        auto client = std::make_unique<LoopbackClient>(m_session->port(), [] { QCoreApplication::processEvents(); });
        const QByteArray request = "POST /command HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_session->port())
            + "\r\nX-Tessaryn-Token: " + m_session->token().toLatin1()
            + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n\r\n"
            + bytes;
        EXPECT_TRUE(client->send(request));
        return client;
    }

    // The tray entry of that name in /state, once it is there and `accepted` by the test; the last
    // one seen otherwise.
    QJsonObject trayEntry(const QString &name, const std::function<bool(const QJsonObject &)> &accepted, int ms)
    {
        QJsonObject last;
        AppProcess::waitUntil(
            [&] {
                const QJsonArray files = m_session->state().value(QStringLiteral("files")).toArray();
                for (const QJsonValue &file : files) {
                    if (file.toObject().value(QStringLiteral("name")).toString() == name) {
                        last = file.toObject();
                        return accepted(last);
                    }
                }
                return false;
            },
            ms);
        return last;
    }
    static bool available(const QJsonObject &entry)
    {
        return entry.value(QStringLiteral("isAvailable")).toBool() && !entry.contains(QStringLiteral("pending"));
    }

    // Quits by SIGTERM and says how long that took; false when it did not end within `ms`.
    bool quits(int ms)
    {
        QElapsedTimer quit;
        quit.start();
        if (!m_session->process().sendSignal(SIGTERM) || !m_session->process().waitForFinished(ms))
            return false;
        std::printf("quit: %lld ms\n", static_cast<long long>(quit.elapsed()));
        return m_session->process().exitStatus() == QProcess::NormalExit && m_session->process().exitCode() == 0;
    }
};

} // namespace

TEST_F(StalledShareAppTest, ATrayFileAndAnApplicationEntryOnAStoppedShareHoldNothingUp)
{
    const QString report = m_mount + QStringLiteral("/report.txt");
    // A first run turns the tray on and puts the shared file in it while the share answers.
    ASSERT_TRUE(startOnDesktopHost());
    const LoopbackClient::Reply on = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("enableFileTray"), true}}}});
    ASSERT_EQ(on.status, 200) << on.describe();
    const LoopbackClient::Reply added = m_session->command(QStringLiteral("files.add"),
                                                           {{QStringLiteral("paths"), QJsonArray{report}}});
    ASSERT_EQ(added.status, 200) << added.describe();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(20000));
    const QString trayPath = m_session->dataDirectory() + QStringLiteral("/activity-tray.json");
    const QByteArray tray = PrivateFiles::readFile(trayPath);
    ASSERT_TRUE(tray.contains("report.txt")) << tray.toStdString();

    // An application entry of the user's that leads into the share.
    const QString applications = m_root.path() + QStringLiteral("/data/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(
        QFile::link(m_mount + QStringLiteral("/shared.desktop"), applications + QStringLiteral("/shared.desktop")));
    ASSERT_TRUE(stopServer());

    // The next start comes up and answers.
    ASSERT_TRUE(startOnDesktopHost());
    EXPECT_TRUE(answers("after the start"));

    // The Files tab opens on the shared file's row.
    const LoopbackClient::Reply tab = m_session->command(QStringLiteral("selectTab"),
                                                         {{QStringLiteral("tab"), QStringLiteral("files")}});
    EXPECT_EQ(tab.status, 200) << tab.describe();
    EXPECT_TRUE(answers("with the Files tab open"));

    // A second start hands a file over and ends; the running copy goes on answering.
    const QString handed = m_root.path() + QStringLiteral("/handed.txt");
    PrivateFiles::writeFile(handed, "handed over");
    AppProcess second(m_root.path());
    second.environment() = m_session->process().environment();
    ASSERT_TRUE(second.run({handed}, 30000)) << "the hand-off did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.standardError().toStdString();
    EXPECT_TRUE(answers("after the hand-off"));

    // Quit ends it, however long the mount keeps its workers.
    QElapsedTimer quit;
    quit.start();
    ASSERT_TRUE(m_session->process().sendSignal(SIGTERM));
    ASSERT_TRUE(m_session->process().waitForFinished(20000)) << "quit waited on the mount";
    std::printf("quit: %lld ms\n", static_cast<long long>(quit.elapsed()));
    EXPECT_EQ(m_session->process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_session->process().exitCode(), 0);
    // Nothing of the tray is lost (the handed file joins it once the share answers again).
    const QJsonArray before = QJsonDocument::fromJson(tray).array();
    const QJsonArray after = QJsonDocument::fromJson(PrivateFiles::readFile(trayPath)).array();
    ASSERT_FALSE(before.isEmpty());
    for (const QJsonValue &entry : before)
        EXPECT_TRUE(after.contains(entry)) << QJsonDocument(entry.toObject()).toJson().toStdString();
}

TEST_F(StalledShareAppTest, FilesOnAStoppedShareHoldUpOnlyThemselvesAndAHandedFileIsKeptAcrossAQuit)
{
    const QString report = m_mount + QStringLiteral("/report.txt");
    PrivateFiles::writeFile(m_folder + QStringLiteral("/later.txt"), "later");
    PrivateFiles::writeFile(m_folder + QStringLiteral("/handed-share.txt"), "handed from the share");
    ASSERT_TRUE(startOnDesktopHost());
    const LoopbackClient::Reply on = m_session->command(
        QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("enableFileTray"), true}}}});
    ASSERT_EQ(on.status, 200) << on.describe();
    ASSERT_EQ(m_session->command(QStringLiteral("files.add"), {{QStringLiteral("paths"), QJsonArray{report}}}).status,
              200);
    ASSERT_TRUE(quits(20000));
    ASSERT_TRUE(stopServer());

    // The tray's entry on the share is held from the start on; the program answers throughout.
    ASSERT_TRUE(startOnDesktopHost());
    EXPECT_TRUE(answers("after the start", AtOnceMs));

    // Adding a file of the share waits for the share, and nothing else does.
    const std::unique_ptr<LoopbackClient> waiting = sendCommand(
        QStringLiteral("files.add"),
        {{QStringLiteral("paths"), QJsonArray{QString(m_mount + QStringLiteral("/later.txt"))}}});
    EXPECT_TRUE(waiting->staysSilent());
    EXPECT_TRUE(answers("while a file of the share is being added", AtOnceMs));

    // A local file is added beside it, by the command and by a hand-off from a second start.
    const QString local = m_root.path() + QStringLiteral("/local.txt");
    PrivateFiles::writeFile(local, "local");
    const LoopbackClient::Reply added = m_session->command(QStringLiteral("files.add"),
                                                           {{QStringLiteral("paths"), QJsonArray{local}}});
    EXPECT_EQ(added.status, 200) << added.describe();
    EXPECT_TRUE(answers("after a local file was added", AtOnceMs));
    const QString handed = m_root.path() + QStringLiteral("/handed.txt");
    PrivateFiles::writeFile(handed, "handed over");
    const auto handOff = [&](const QString &path) {
        AppProcess second(m_root.path());
        second.environment() = m_session->process().environment();
        EXPECT_TRUE(second.run({path}, 30000)) << "the hand-off did not end";
        EXPECT_EQ(second.exitCode(), 0) << second.standardError().toStdString();
    };
    handOff(handed);
    // Generous bounds, only to tell a hang: these files wait for nothing.
    const QJsonObject handedEntry = trayEntry(QStringLiteral("handed.txt"), &available, 3000);
    EXPECT_TRUE(available(handedEntry)) << QJsonDocument(handedEntry).toJson().toStdString();
    const QJsonObject localEntry = trayEntry(QStringLiteral("local.txt"), &available, 3000);
    EXPECT_TRUE(available(localEntry)) << QJsonDocument(localEntry).toJson().toStdString();

    // A file of the share handed over is taken at once, as a row waiting for its check.
    handOff(m_mount + QStringLiteral("/handed-share.txt"));
    const QJsonObject taken = trayEntry(
        QStringLiteral("handed-share.txt"),
        [](const QJsonObject &entry) { return entry.contains(QStringLiteral("pending")); }, 3000);
    EXPECT_EQ(taken.value(QStringLiteral("pending")), QJsonValue(true)) << QJsonDocument(taken).toJson().toStdString();
    EXPECT_TRUE(answers("with a handed file waiting for the share", AtOnceMs));

    // Quitting leaves the waits behind, and keeps what the program said it took.
    ASSERT_TRUE(quits(2000)) << "quit waited on the mount";
    const QJsonArray saved = QJsonDocument::fromJson(PrivateFiles::readFile(m_session->dataDirectory()
                                                                            + QStringLiteral("/activity-tray.json")))
                                 .array();
    QStringList names;
    for (const QJsonValue &entry : saved)
        names.append(entry.toObject().value(QStringLiteral("name")).toString());
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("report.txt"), QStringLiteral("local.txt"), QStringLiteral("handed.txt"),
                           QStringLiteral("handed-share.txt")}));

    // With the share back, the next start adds the handed file.
    ASSERT_TRUE(m_share->resume());
    ASSERT_TRUE(startOnDesktopHost());
    const QJsonObject restored = trayEntry(QStringLiteral("handed-share.txt"), &available, 10000);
    EXPECT_TRUE(available(restored)) << QJsonDocument(restored).toJson().toStdString();
    EXPECT_EQ(restored.value(QStringLiteral("url")).toString(),
              QUrl::fromLocalFile(m_share->mountPoint() + QStringLiteral("/handed-share.txt")).toString());
    EXPECT_TRUE(quits(20000));
}
