/*
 * Drives the recorder by hand on a virtual clock, so expected durations can be stated outright. A
 * run number opens a window with begin, refreshes inside it are bracketed by startSample and
 * finishSample, and end hands over the list when its flag is true and the run matches. Scopes feed
 * the open sample, while hardware writes are totalled for the window.
 */
#include "Services/System/SystemAudioEvidence.h"

#include "TestSupport/VirtualTime.h"

#include <QtCore/QJsonArray>

#include <gtest/gtest.h>

// The evidence recorder on its own: windows belong to one run, only a started sample is
// finished, and readers and writes count only while they are recorded.

using namespace std::chrono_literals;

TEST(SystemAudioEvidenceTest, AWindowRecordsOneSamplePerStartedRefreshOfItsRun)
{
    VirtualTime time;
    SystemAudioEvidence evidence(time);
    // Outside a window nothing is sampled or counted.
    EXPECT_FALSE(evidence.startSample(SystemAudioEvidence::Caller::nativePicker, 1));
    evidence.countHardwareWrite();

    ASSERT_TRUE(evidence.begin(1));
    EXPECT_FALSE(evidence.begin(1)) << "one window at a time";
    // Falls in the window but before the sample, so it gives hardwareWritesBefore 1. The write
    // made before begin is missing from that total.
    evidence.countHardwareWrite();

    ASSERT_TRUE(evidence.startSample(SystemAudioEvidence::Caller::nativePicker, 1));
    EXPECT_FALSE(evidence.startSample(SystemAudioEvidence::Caller::developmentAPI, 1)) << "a nested refresh";
    {
        SystemAudioEvidence::Scope audio(evidence, QStringLiteral("audio"));
        // Time passes while the scope lives, so this read is worth 30 ms. The next scope adds a
        // second count and 0 ms, and the 20 ms after both raise only the sample's own total to 50.
        time.advance(30ms);
    }
    {
        SystemAudioEvidence::Scope audio(evidence, QStringLiteral("audio"));
    }
    evidence.countHardwareWrite();
    time.advance(20ms);
    evidence.finishSample({QStringLiteral("read failed")});
    // Readers outside a sample add nothing.
    {
        SystemAudioEvidence::Scope audio(evidence, QStringLiteral("audio"));
    }

    const std::optional<QList<SystemAudioEvidence::Sample>> samples = evidence.end(true, 1);
    ASSERT_TRUE(samples);
    ASSERT_EQ(samples->size(), 1);
    const SystemAudioEvidence::Sample &sample = samples->first();
    EXPECT_EQ(sample.caller, SystemAudioEvidence::Caller::nativePicker);
    EXPECT_EQ(sample.generation, 1);
    EXPECT_EQ(sample.reads.value(QStringLiteral("audio")).count, 2);
    EXPECT_NEAR(sample.reads.value(QStringLiteral("audio")).milliseconds, 30, 1e-6);
    // A reader that never ran compares equal to empty evidence.
    EXPECT_EQ(sample.reads.value(QStringLiteral("lock")), SystemAudioEvidence::ReadEvidence{});
    EXPECT_NEAR(sample.milliseconds, 50, 1e-6);
    EXPECT_EQ(sample.hardwareWritesBefore, 1);
    EXPECT_EQ(sample.hardwareWritesAfter, 2);
    EXPECT_EQ(sample.hardwareWriteDelta, 1);
    EXPECT_EQ(sample.audioReadErrors, QStringList{QStringLiteral("read failed")});

    const QJsonObject json = sample.toJson();
    EXPECT_EQ(json.value(QStringLiteral("caller")).toString(), QStringLiteral("nativePicker"));
    EXPECT_EQ(json.value(QStringLiteral("reads")).toObject().size(), 8);
    EXPECT_EQ(json.value(QStringLiteral("audioReadErrors")).toArray().size(), 1);

    EXPECT_FALSE(evidence.end(true, 1)) << "the window is closed";
}

TEST(SystemAudioEvidenceTest, AWindowOfAnotherRunOrAnAbandonedOneGivesNothing)
{
    VirtualTime time;
    SystemAudioEvidence evidence(time);
    ASSERT_TRUE(evidence.begin(1));
    // The wrong run number yields nothing and still closes the window.
    EXPECT_FALSE(evidence.end(true, 2));
    ASSERT_TRUE(evidence.begin(2)) << "ending closed it";
    EXPECT_FALSE(evidence.end(false, 2));

    ASSERT_TRUE(evidence.begin(3));
    evidence.abandon();
    EXPECT_FALSE(evidence.end(true, 3));
    // Abandoning frees the recorder, and the same run number may open a window again.
    EXPECT_TRUE(evidence.begin(3));
}
