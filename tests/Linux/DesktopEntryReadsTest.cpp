#include "Platform/Linux/DesktopEntryReads.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

// Desktop entries read each with a deadline: entries whose read never returns (their share
// stopped answering) are left out, the others are read all the same, and a read left behind
// that answers after all is handed on.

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
        return late;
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

} // namespace

TEST(DesktopEntryReadsTest, EntriesThatDoNotAnswerAreLeftOutAndHandedOnWhenTheyDo)
{
    using namespace std::chrono_literals;
    const struct
    {
        const char *name;
        QStringList entries;
        QStringList stalled;
        QStringList answered;
        QStringList unanswered;
        QStringList late;
    } cases[] = {
        {"none stalls", {"a", "b", "c"}, {}, {"a", "b", "c"}, {}, {}},
        {"one among others", {"a", "s1", "b"}, {"s1"}, {"a", "b"}, {"s1"}, {"s1"}},
        {"the last", {"a", "s1"}, {"s1"}, {"a"}, {"s1"}, {"s1"}},
        // Once as many lanes as allowed are held, the rest stay unread.
        {"more than the lanes",
         {"a", "s1", "s2", "s3", "s4", "s5", "b"},
         {"s1", "s2", "s3", "s4", "s5"},
         {"a"},
         {"s1", "s2", "s3", "s4", "s5", "b"},
         {"s1", "s2", "s3", "s4"}},
    };
    static_assert(DesktopEntryReads::MaximumStalled == 4);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = std::make_shared<Gate>();
        QList<DesktopEntryReads::Entry> entries;
        for (const QString &name : c.entries)
            entries.append({name + QStringLiteral(".desktop"), name});
        const QSet<QString> stalled(c.stalled.cbegin(), c.stalled.cend());
        const DesktopEntryReads::Outcome outcome = DesktopEntryReads::read(
            entries,
            [gate, stalled](const DesktopEntryReads::Entry &entry) -> std::optional<DesktopApplication> {
                if (stalled.contains(entry.identifier)) {
                    std::unique_lock lock(gate->lock);
                    gate->opened.wait(lock, [&] { return gate->open; });
                }
                return application(entry.identifier);
            },
            // Generous beside a read that returns at once; a stalled one never does.
            1000ms,
            [gate](const DesktopApplication &late) {
                const std::lock_guard guard(gate->lock);
                gate->late.append(late.identifier);
            });
        QStringList answered;
        for (const DesktopApplication &found : outcome.applications)
            answered.append(found.identifier);
        EXPECT_EQ(answered, c.answered);
        QStringList unanswered;
        for (const QString &path : outcome.unanswered)
            unanswered.append(path.chopped(8));
        EXPECT_EQ(unanswered, c.unanswered);

        gate->release();
        QStringList late;
        EXPECT_TRUE(AppProcess::waitUntil(
            [&] {
                late = gate->lateSoFar();
                late.sort();
                return late.size() >= c.late.size();
            },
            10000));
        EXPECT_EQ(late, c.late);
    }
}
