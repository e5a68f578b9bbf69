/*
 * Drives IncomingURLs through its life: items received before the shell is ready are queued,
 * becomeReady hands the queue to a Target, later batches are handled at once, and stop ends
 * everything for good. FakeShell supplies the Target and records each effect, so the tests compare
 * what reached the tray, which links were posted, which error is showing and how often the
 * settings window opened. A batch is limited to twenty items, and a failure is expected to leave
 * its text showing and open the settings once per batch.
 */
#include "App/IncomingURLs.h"

#include <gtest/gtest.h>

namespace {

// Stands in for the store and its activity controller: an error text whose every non-empty
// assignment raises the failure counter, a link interface that accepts only good links and
// reports some refusals itself, and a record of what reached the tray and the settings window.
struct FakeShell
{
    bool fileTray = true;
    QList<QUrl> tray;
    int filesShown = 0;
    int settingsOpened = 0;
    QString lastError;
    // Lets a caller compare the count before and after a link to learn whether the refusal
    // reported itself. The text alone would not do, as an older error may still be showing.
    quint64 failureRevision = 0;
    QList<QUrl> posted;

    // Setting the same text twice counts as two failures, while clearing the text counts as none.
    void setError(const QString &text)
    {
        lastError = text;
        if (!text.isEmpty())
            ++failureRevision;
    }

    // Has three outcomes: false with no error for a foreign link, false with its own error for a
    // bad query, and true for a posted link. The query is compared as a whole, so its items must
    // come in exactly this order.
    bool handleLink(const QUrl &url)
    {
        if (url.scheme() != QLatin1StringView("tessaryn") || url.host() != QLatin1StringView("notify"))
            return false; // not ours: refused without a word
        if (url.query() != QLatin1StringView("token=good&title=T&body=B")) {
            setError(QStringLiteral("The notification link token is not valid."));
            return false;
        }
        posted.append(url);
        return true;
    }

    // The functions capture this shell by address, so it must outlive the IncomingURLs that holds
    // them. The tests declare the shell first for that reason of lifetime.
    IncomingURLs::Target target()
    {
        IncomingURLs::Target t;
        t.fileTrayEnabled = [this] { return fileTray; };
        t.addFiles = [this](const QList<QUrl> &urls) { tray += urls; };
        t.showFiles = [this] { ++filesShown; };
        t.handleLink = [this](const QUrl &url) { return handleLink(url); };
        t.failureRevision = [this] { return failureRevision; };
        t.setError = [this](const QString &text) { setError(text); };
        t.openSettings = [this] { ++settingsOpened; };
        return t;
    }
};

// Numbers the files from the given start, so batches can be told apart: files(2, 100) gives
// /tmp/f100.txt and /tmp/f101.txt.
QList<QUrl> files(int count, int from = 0)
{
    QList<QUrl> urls;
    for (int i = from; i < from + count; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/tmp/f%1.txt").arg(i)));
    return urls;
}

const QUrl GoodLink(QStringLiteral("tessaryn://notify?token=good&title=T&body=B"));
const QUrl BadTokenLink(QStringLiteral("tessaryn://notify?token=bad&title=T&body=B"));
const QUrl ForeignLink(QStringLiteral("https://example.com/notify"));

} // namespace

TEST(IncomingURLs, QueueKeepsTheFirstTwentyAndRemembersOverflow)
{
    // The limit applies to the queue's total and not to each batch: 15 and 5 fit exactly, while 15
    // and 10 keep 20 and drop 5.
    const struct
    {
        QList<int> batches;
        qsizetype queued;
        bool overflow;
    } cases[] = {
        {{25}, 20, true},     {{20}, 20, false},   {{15, 5}, 20, false},
        {{15, 10}, 20, true}, {{21, 0}, 20, true}, // once set it stays set
        {{0}, 0, false},
    };
    for (const auto &c : cases) {
        IncomingURLs incoming;
        // The numbering runs on across batches, so finding f0 at the front shows that the oldest
        // items are kept and the latest dropped.
        int from = 0;
        for (int count : c.batches) {
            incoming.receive(files(count, from));
            from += count;
        }
        EXPECT_EQ(incoming.pending().size(), c.queued);
        EXPECT_EQ(incoming.pendingOverflow(), c.overflow);
        if (!incoming.pending().isEmpty()) {
            EXPECT_EQ(incoming.pending().first(), files(1).first());
        }
    }
}

TEST(IncomingURLs, TwentyFiveBeforeReadyFillTheTrayWithTwentyAndReportOverflow)
{
    FakeShell shell;
    IncomingURLs incoming;
    incoming.receive(files(25));
    // Becoming ready empties the queue in one go: the files are shown once, the settings open
    // once, and the overflow mark is cleared with the queue.
    incoming.becomeReady(shell.target());

    EXPECT_EQ(shell.tray, files(20));
    EXPECT_EQ(shell.filesShown, 1);
    EXPECT_EQ(shell.lastError, IncomingURLs::overflowText());
    EXPECT_EQ(shell.settingsOpened, 1);
    EXPECT_TRUE(incoming.pending().isEmpty());
    EXPECT_FALSE(incoming.pendingOverflow());
}

TEST(IncomingURLs, OnceReadyEachBatchIsHandledAtOnceTwentyAtATime)
{
    FakeShell shell;
    IncomingURLs incoming;
    incoming.becomeReady(shell.target());
    EXPECT_EQ(shell.settingsOpened, 0); // an empty queue changes nothing

    incoming.receive(files(21));
    EXPECT_EQ(shell.tray, files(20));
    EXPECT_EQ(shell.lastError, IncomingURLs::overflowText());
    EXPECT_EQ(shell.settingsOpened, 1);

    // The limit starts afresh with each batch, so the tray grows from 20 to 22. Nothing failed
    // this time, so the settings stay at one opening.
    incoming.receive(files(2, 100));
    EXPECT_EQ(shell.tray.size(), 22);
    EXPECT_EQ(shell.settingsOpened, 1);
    EXPECT_TRUE(incoming.pending().isEmpty());
}

TEST(IncomingURLs, FilesWhileTheTrayIsOffAreNeverAdded)
{
    FakeShell shell;
    shell.fileTray = false;
    IncomingURLs incoming;
    incoming.becomeReady(shell.target());
    incoming.receive(files(3));

    EXPECT_TRUE(shell.tray.isEmpty());
    EXPECT_EQ(shell.filesShown, 0);
    EXPECT_EQ(shell.lastError, IncomingURLs::fileTrayOffText());
    EXPECT_EQ(shell.settingsOpened, 1);

    // Over the limit the overflow text is the one left showing.
    incoming.receive(files(25));
    EXPECT_TRUE(shell.tray.isEmpty());
    EXPECT_EQ(shell.lastError, IncomingURLs::overflowText());
}

TEST(IncomingURLs, LinksFailOrPostByTheirOwnResult)
{
    // An empty error means the text must stay as it was, and settingsOpened tells whether the link
    // counted as a failure.
    const struct
    {
        const char *name;
        QString earlierError;
        QUrl link;
        QString error;
        int settingsOpened;
    } cases[] = {
        {"valid link opens nothing", {}, GoodLink, {}, 0},
        {"foreign link", {}, ForeignLink, IncomingURLs::unsupportedLinkText(), 1},
        // An earlier error showing must not swallow the refusal.
        {"foreign link after another error", QStringLiteral("Earlier."), ForeignLink,
         IncomingURLs::unsupportedLinkText(), 1},
        {"own refusal keeps its text", {}, BadTokenLink, QStringLiteral("The notification link token is not valid."), 1},
        {"own refusal after another error", QStringLiteral("Earlier."), BadTokenLink,
         QStringLiteral("The notification link token is not valid."), 1},
        {"unparsable item", {}, QUrl(), IncomingURLs::unsupportedLinkText(), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FakeShell shell;
        // Goes through setError, so the failure counter already stands at 1 when the link arrives.
        // Only a further rise may count as the link's own report.
        if (!c.earlierError.isEmpty())
            shell.setError(c.earlierError);
        IncomingURLs incoming;
        incoming.becomeReady(shell.target());
        incoming.receive({c.link});
        EXPECT_EQ(shell.lastError, c.error.isEmpty() ? c.earlierError : c.error);
        EXPECT_EQ(shell.settingsOpened, c.settingsOpened);
    }
}

TEST(IncomingURLs, AMixedBatchRoutesFilesTogetherThenEachLink)
{
    FakeShell shell;
    IncomingURLs incoming;
    // The files f0 and f1 are split by a foreign link but must reach the tray in order. The good
    // link after the foreign one must be posted too, without wiping the error.
    incoming.receive({GoodLink, files(1).first(), ForeignLink, files(1, 1).first(), GoodLink});
    incoming.becomeReady(shell.target());

    EXPECT_EQ(shell.tray, files(2));
    EXPECT_EQ(shell.posted, (QList<QUrl>{GoodLink, GoodLink}));
    EXPECT_EQ(shell.lastError, IncomingURLs::unsupportedLinkText());
    EXPECT_EQ(shell.settingsOpened, 1);
}

// One shell serves both objects, so the checks at the end cover the failed start as well as the
// termination. After stop, neither receive nor becomeReady may bring an object back to life.
TEST(IncomingURLs, NothingIsHandledAfterAFailedStartOrOnceTerminating)
{
    FakeShell shell;
    IncomingURLs failed;
    failed.receive(files(2));
    failed.stop(); // the start failed
    EXPECT_TRUE(failed.pending().isEmpty());
    failed.receive(files(2));
    failed.becomeReady(shell.target());
    EXPECT_TRUE(failed.pending().isEmpty());
    EXPECT_FALSE(failed.isReady());

    IncomingURLs terminating;
    terminating.becomeReady(shell.target());
    terminating.stop();
    terminating.receive(files(2));
    terminating.receive({ForeignLink});
    EXPECT_TRUE(shell.tray.isEmpty());
    EXPECT_EQ(shell.settingsOpened, 0);
    EXPECT_TRUE(shell.lastError.isEmpty());
}
