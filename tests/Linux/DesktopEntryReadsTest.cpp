#include "Platform/Linux/DesktopEntryReads.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

// Desktop entries read each with a deadline on a lane per mount: entries whose read never returns
// (their share stopped answering) are left out and hold up nothing on another mount, however many
// there are; what waits behind them on their own mount is read on a fresh lane; a read left
// behind that answers after all is handed on, and the threads held stay bounded across readings.

namespace {

// Reads that hold until the gate opens.
struct Gate
{
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    QStringList late;

    void release()
    {
        {
            const std::lock_guard guard(lock);
            open = true;
        }
        opened.notify_all();
    }
    QStringList lateSoFar()
    {
        const std::lock_guard guard(lock);
        QStringList sorted = late;
        sorted.sort();
        return sorted;
    }
};

DesktopApplication application(const QString &name)
{
    DesktopApplication found;
    found.identifier = name;
    found.name = name;
    found.path = name + QStringLiteral(".desktop");
    found.command = {name};
    return found;
}

// "name" reads on the lane "/", "name@lane" on that lane; a name starting with "s" stalls, one
// starting with "h" is no application.
QList<DesktopEntryReads::Entry> entriesOf(const QStringList &names)
{
    QList<DesktopEntryReads::Entry> entries;
    for (const QString &spelled : names) {
        const QString name = spelled.section(u'@', 0, 0);
        const QString lane = spelled.contains(u'@') ? spelled.section(u'@', 1) : QStringLiteral("/");
        entries.append({name + QStringLiteral(".desktop"), name, lane});
    }
    return entries;
}

DesktopEntryReads::Read gatedRead(const std::shared_ptr<Gate> &gate)
{
    return [gate](const DesktopEntryReads::Entry &entry) -> std::optional<DesktopApplication> {
        if (entry.identifier.startsWith(u's')) {
            std::unique_lock lock(gate->lock);
            gate->opened.wait(lock, [&] { return gate->open; });
        }
        if (entry.identifier.startsWith(u'h'))
            return std::nullopt;
        return application(entry.identifier);
    };
}

DesktopEntryReads::LateAnswer noteLate(const std::shared_ptr<Gate> &gate)
{
    return [gate](qsizetype, const std::optional<DesktopApplication> &late) {
        const std::lock_guard guard(gate->lock);
        gate->late.append(late ? late->identifier : QStringLiteral("(none)"));
    };
}

// Generous beside a read that returns at once; a stalled one never does.
constexpr std::chrono::milliseconds ReadDeadline{1000};

} // namespace

TEST(DesktopEntryReadsTest, EntriesThatDoNotAnswerHoldUpNoOthersAndAreHandedOnWhenTheyDo)
{
    const struct
    {
        const char *name;
        QStringList entries;
        // What answered within the reading ("(none)" for an entry that is no application), and
        // what was handed on after it, before and after the stalled reads were let go.
        QStringList answered;
        QStringList lateBefore;
        QStringList lateAfter;
    } cases[] = {
        {"none stalls", {"a", "h1", "b@/srv"}, {"a", "(none)", "b"}, {}, {}},
        {"one among others", {"a", "s1@/mnt", "b"}, {"a", "b"}, {}, {"s1"}},
        // The case: more entries on a stopped share than any bound of stalled lanes,
        // listed before the local ones.
        {"a whole share before the local entries",
         {"s1@/mnt", "s2@/mnt", "s3@/mnt", "s4@/mnt", "s5@/mnt", "s6@/mnt", "a", "h1", "b"},
         {"a", "(none)", "b"},
         {},
         {"s1", "s2", "s3", "s4", "s5", "s6"}},
        // A link within a mount that leads elsewhere: what waits behind it goes on, handed on as
        // it answers.
        {"a stall on the local lane", {"a", "s1", "b", "c"}, {"a"}, {"b", "c"}, {"s1"}},
        {"two stopped shares", {"s1@/mnt", "a", "s2@/net", "b@/srv"}, {"a", "b"}, {}, {"s1", "s2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        DesktopEntryReads reads(gatedRead(gate));
        const QList<DesktopEntryAnswer> answers = reads.read(entriesOf(c.entries), ReadDeadline, noteLate(gate));
        ASSERT_EQ(answers.size(), c.entries.size());
        QStringList answered;
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (!answers.at(i).answered)
                continue;
            answered.append(answers.at(i).application ? answers.at(i).application->identifier
                                                      : QStringLiteral("(none)"));
        }
        EXPECT_EQ(answered, c.answered);
        QStringList late;
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] {
                late = gate->lateSoFar();
                return late.size() >= c.lateBefore.size();
            },
            10000));
        EXPECT_EQ(late, c.lateBefore);
        EXPECT_LE(reads.stalledLanes(), DesktopEntryReads::MaximumStalled + 2);

        gate->release();
        QStringList all = c.lateBefore + c.lateAfter;
        all.sort();
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] {
                late = gate->lateSoFar();
                return late.size() >= all.size();
            },
            10000));
        EXPECT_EQ(late, all);
        EXPECT_TRUE(AppProcess::waitUntil([&] { return reads.lanes() == 0; }, 10000))
            << "lanes left: " << reads.lanes();
    }
}

TEST(DesktopEntryReadsTest, ReadingAgainWhileAShareStallsHoldsNoMoreThreadsAndHandsOnToTheLatestReading)
{
    auto gate = std::make_shared<Gate>();
    DesktopEntryReads reads(gatedRead(gate));
    QStringList names{QStringLiteral("a")};
    for (int i = 0; i < 20; ++i)
        names.append(QStringLiteral("s%1@/mnt").arg(i));
    names.append(QStringLiteral("b"));
    int most = 0;
    for (int round = 0; round < 5; ++round) {
        auto latest = std::make_shared<Gate>();
        const QList<DesktopEntryAnswer> answers = reads.read(entriesOf(names), ReadDeadline, noteLate(latest));
        EXPECT_TRUE(answers.first().answered && answers.last().answered) << "round " << round;
        most = std::max(most, reads.lanes());
        if (round == 4) {
            gate->release();
            // Every stalled entry answers to the latest reading too.
            QStringList late;
            EXPECT_TRUE(AppProcess::waitUntil(
                [&] {
                    late = latest->lateSoFar();
                    return late.size() >= 20;
                },
                10000));
            EXPECT_EQ(late.size(), 20) << late.join(u' ').toStdString();
        }
    }
    // One lane of the share with its replacements, and at most one local lane finishing.
    EXPECT_LE(most, DesktopEntryReads::MaximumStalled + 2);
    std::printf("threads held by a stopped share over five readings: %d\n", most);
    EXPECT_TRUE(AppProcess::waitUntil([&] { return reads.lanes() == 0; }, 10000));
}
