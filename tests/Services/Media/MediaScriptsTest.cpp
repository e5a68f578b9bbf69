#include "Services/Media/MediaScripts.h"

#include "Platform/Automation.h"
#include "Platform/MediaPrograms.h"
#include "Platform/PropertyList.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

// The script runner against real children: a shell stands in for the interpreter and receives
// the runner's command line as its arguments.

namespace {

using Failure = MediaScripts::Failure;
using ScriptResult = MediaScripts::Result;

class FixedAutomation final : public Automation
{
public:
    bool canScriptPlayers() const override { return true; }
    int determinePermission(qint32, bool prompt) override
    {
        prompted = prompted || prompt;
        return status;
    }
    std::atomic<int> status{Granted};
    std::atomic<bool> prompted{false};
};

BundleInfo bundleWithUsage()
{
    return BundleInfo(
        QVariantMap{{QStringLiteral("NSAppleEventsUsageDescription"), QStringLiteral("To read players.")}});
}

class MediaScriptsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void interpreter(const QString &script)
    {
        programs.osascript = {
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("cd '%1'; ").arg(dir.path()) + script, QStringLiteral("fake")}};
    }

    std::unique_ptr<MediaScripts> runner(BundleInfo bundle = bundleWithUsage())
    {
        return std::make_unique<MediaScripts>(programs, &automation, std::move(bundle));
    }
    // A runner whose deadlines are `deadline`; a loaded machine needs time to move 25 MiB.
    std::unique_ptr<MediaScripts> runner(std::chrono::milliseconds deadline)
    {
        return std::make_unique<MediaScripts>(programs, &automation, bundleWithUsage(),
                                              MediaScripts::Timing{deadline, deadline});
    }

    // Runs one player script and waits for its answer.
    std::optional<ScriptResult> script(MediaScripts &scripts, const std::optional<QString> &expected = std::nullopt,
                                       int wait = 15'000)
    {
        std::optional<ScriptResult> answer;
        scripts.run(501, QStringLiteral("app.playpause()"), QStringLiteral("JavaScript"), expected,
                    [&answer](const ScriptResult &result) { answer = result; });
        (void)QTest::qWaitFor([&answer] { return answer.has_value(); }, wait);
        return answer;
    }

    QTemporaryDir dir;
    MediaPrograms programs;
    FixedAutomation automation;
};

QString failure(const std::optional<ScriptResult> &result)
{
    if (!result)
        return QStringLiteral("<no answer>");
    const auto *failed = std::get_if<Failure>(&*result);
    return failed ? failed->message : QStringLiteral("<success>");
}

} // namespace

TEST_F(MediaScriptsTest, AScriptRunsWithItsCommandLineAndAnswersWithItsOutput)
{
    interpreter(QStringLiteral("printf '%s|' \"$@\" > args; printf 'out'"));
    auto scripts = runner();
    const std::optional<ScriptResult> answer = script(*scripts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::get<QByteArray>(*answer), QByteArray("out"));
    EXPECT_EQ(read(QStringLiteral("args")), QByteArray("-l|JavaScript|-e|app.playpause()|"));

    interpreter(QStringLiteral("exit 0"));
    const std::optional<ScriptResult> empty = script(*scripts);
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::get<QByteArray>(*empty), QByteArray()) << "no output and status 0 is a success";
}

TEST_F(MediaScriptsTest, FailuresSayWhatWentWrong)
{
    const QString longMessage(600, QLatin1Char('m'));
    const struct
    {
        QString script;
        QString message;
    } cases[] = {
        {QStringLiteral("printf '  Error: The player has quit.\\n' >&2; exit 1"),
         QStringLiteral("The player rejected the AppleScript request: Error: The player has quit.")},
        {QStringLiteral("printf '%1' >&2; exit 1").arg(longMessage),
         QStringLiteral("The player rejected the AppleScript request: ") + longMessage.left(500)},
        {QStringLiteral("printf '\\377\\376' >&2; exit 1"),
         QStringLiteral("The player rejected the AppleScript request: ")},
        {QStringLiteral("kill -9 $$"), QStringLiteral("The media AppleScript request timed out or was cancelled.")},
        {QStringLiteral("head -c 26214401 /dev/zero"), QStringLiteral("The player exceeded the media output limit.")},
        {QStringLiteral("head -c 65537 /dev/zero >&2"),
         QStringLiteral("The player exceeded the media error output limit.")},
    };
    auto scripts = runner(std::chrono::milliseconds(60'000));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        interpreter(c.script);
        EXPECT_EQ(failure(script(*scripts, std::nullopt, 90'000)), c.message);
    }

    // The caps themselves are accepted.
    interpreter(QStringLiteral("head -c 26214400 /dev/zero; head -c 65536 /dev/zero >&2"));
    const std::optional<ScriptResult> largest = script(*scripts, std::nullopt, 90'000);
    ASSERT_TRUE(largest);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(*largest)) << failure(largest).toStdString();
    EXPECT_EQ(std::get<QByteArray>(*largest).size(), MediaScripts::OutputLimit);

    // A script still running at its deadline is killed.
    interpreter(QStringLiteral("echo $$ > pid; exec sleep 30"));
    auto quick = runner(std::chrono::milliseconds(1000));
    EXPECT_EQ(failure(script(*quick)), QStringLiteral("The media request timed out."));
    const pid_t pid = read(QStringLiteral("pid")).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0);
}

TEST_F(MediaScriptsTest, TheAutomationCheckComesFirst)
{
    interpreter(QStringLiteral("echo ran >> ran"));
    const struct
    {
        int status;
        QString message;
    } cases[] = {
        {Automation::ProcessNotFound, QStringLiteral("The media application has quit.")},
        {Automation::NotPermitted,
         QStringLiteral("Automation access was denied. Allow Tessaryn in System Settings > "
                        "Privacy & Security > Automation.")},
        {Automation::WouldRequireConsent,
         QStringLiteral("Automation access is not granted. Use Enable Automation to "
                        "request access to Music or Spotify.")},
        {-50, QStringLiteral("Could not check Automation permission (macOS error -50).")},
    };
    auto scripts = runner();
    for (const auto &c : cases) {
        automation.status = c.status;
        EXPECT_EQ(failure(script(*scripts)), c.message);
    }
    EXPECT_FALSE(automation.prompted) << "reads never ask the user";

    automation.status = Automation::Granted;
    auto unnamed = runner(BundleInfo());
    EXPECT_EQ(failure(script(*unnamed)),
              QStringLiteral("The app bundle needs NSAppleEventsUsageDescription before it "
                             "can use the AppleScript fallback."));
    EXPECT_TRUE(read(QStringLiteral("ran")).isEmpty()) << "no refused script starts a process";

    std::optional<std::optional<QString>> answer;
    automation.status = Automation::NotPermitted;
    scripts->authorize(501, [&](const std::optional<QString> &message) { answer = message; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(automation.prompted) << "the request may ask the user";
    EXPECT_EQ(*answer, cases[1].message);
}

TEST_F(MediaScriptsTest, RequestsBoundToAnotherItemOrCancelledAreNeverAnswered)
{
    interpreter(QStringLiteral("echo ran >> ran; printf ok"));
    auto scripts = runner();
    EXPECT_FALSE(script(*scripts, QStringLiteral("song"), 500)) << "no item is selected";
    scripts->selectItem(QStringLiteral("song"));
    EXPECT_FALSE(script(*scripts, QStringLiteral("other"), 500));
    EXPECT_TRUE(read(QStringLiteral("ran")).isEmpty());

    // The same item twice changes nothing: a request issued in between survives.
    const std::optional<MediaScripts::Token> before = scripts->token(QStringLiteral("song"));
    scripts->selectItem(QStringLiteral("song"));
    EXPECT_EQ(scripts->token(QStringLiteral("song")), before);
    EXPECT_TRUE(script(*scripts, QStringLiteral("song")));

    // cancelAll kills the child in flight, and its answer never comes.
    interpreter(QStringLiteral("echo $$ > pid; exec sleep 30"));
    bool answered = false;
    scripts->run(501, QStringLiteral("x"), QStringLiteral("JavaScript"), std::nullopt,
                 [&answered](const ScriptResult &) { answered = true; });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !read(QStringLiteral("pid")).isEmpty(); }));
    const pid_t pid = read(QStringLiteral("pid")).trimmed().toInt();
    QElapsedTimer timer;
    timer.start();
    scripts->cancelAll();
    EXPECT_TRUE(QTest::qWaitFor([pid] { return ::kill(pid, 0) != 0; }, 3000));
    QTest::qWait(300);
    EXPECT_FALSE(answered);

    // An item change drops a request bound to the old item while its child runs.
    scripts->selectItem(QStringLiteral("first"));
    interpreter(QStringLiteral("sleep 0.5; printf late"));
    std::optional<ScriptResult> late;
    scripts->run(501, QStringLiteral("x"), QStringLiteral("JavaScript"), QStringLiteral("first"),
                 [&late](const ScriptResult &result) { late = result; });
    scripts->selectItem(QStringLiteral("second"));
    QTest::qWait(1200);
    EXPECT_FALSE(late);
}

TEST_F(MediaScriptsTest, AdapterOneShotsReportTheAdaptersOwnError)
{
    const QString adapter = path(QStringLiteral("TessarynMediaAdapter.js"));
    QFile(adapter).open(QIODevice::WriteOnly);
    // The adapter's reply when it refuses.
    const QByteArray list = PropertyList::writeBinary(
                                QVariantMap{{QStringLiteral("error"), QStringLiteral("The current item changed.")}})
                                .value();
    const QByteArray reply = "{\"snapshot\":\"" + list.toBase64() + "\"}";
    const struct
    {
        QString script;
        std::optional<QString> message;
    } cases[] = {
        {QStringLiteral("printf '%s|' \"$@\" > args; pwd > cwd; printf '%1\\n'").arg(QString::fromLatin1(reply)),
         std::nullopt},
        {QStringLiteral("printf '%1\\n'; exit 1").arg(QString::fromLatin1(reply)),
         QStringLiteral("The current item changed.")},
        {QStringLiteral("exit 1"),
         QStringLiteral("The optional Swift adapter requires a working Xcode or Command Line Tools installation.")},
    };
    auto scripts = runner();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.script.toStdString());
        interpreter(c.script);
        std::optional<ScriptResult> answer;
        scripts->runAdapter(adapter,
                            {QStringLiteral("--source"), QStringLiteral("com.apple.Music"), QStringLiteral("--next")},
                            std::nullopt, [&answer](const ScriptResult &result) { answer = result; });
        ASSERT_TRUE(QTest::qWaitFor([&answer] { return answer.has_value(); }));
        if (c.message)
            EXPECT_EQ(failure(answer), *c.message);
        else
            EXPECT_TRUE(std::holds_alternative<QByteArray>(*answer));
    }
    EXPECT_EQ(
        read(QStringLiteral("args")),
        (QStringLiteral("-l|JavaScript|") + adapter + QStringLiteral("|--source|com.apple.Music|--next|")).toUtf8());
}
