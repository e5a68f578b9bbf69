#include "Services/Media/AudioWaveformController.h"

#include <gtest/gtest.h>

TEST(AudioWaveformControllerTest, StartsWithEightZeroLevelsAndOff)
{
    AudioWaveformController waveform;
    EXPECT_EQ(waveform.levels(), QList<double>(8, 0.0));
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
}

TEST(AudioWaveformControllerTest, WithoutCaptureAccessStartSaysWhatIsNeededAndStopTurnsItOff)
{
    AudioWaveformController waveform;
    int statusChanges = 0;
    int levelChanges = 0;
    QObject::connect(&waveform, &AudioWaveformController::statusChanged, &waveform, [&] { ++statusChanges; });
    QObject::connect(&waveform, &AudioWaveformController::levelsChanged, &waveform, [&] { ++levelChanges; });

    waveform.start();
    EXPECT_EQ(waveform.status(),
              QString::fromUtf8("Enable live waveform access to continue. In System Settings \u2192 Privacy & Security "
                                "\u2192 Screen & System Audio Recording, allow Tessaryn, then relaunch if needed."));
    waveform.start();
    EXPECT_EQ(statusChanges, 1) << "an unchanged status is not published again";

    waveform.stop();
    EXPECT_EQ(waveform.status(), QStringLiteral("Live waveform is off."));
    waveform.stop();
    EXPECT_EQ(statusChanges, 2);
    EXPECT_EQ(levelChanges, 0) << "levels that are already zero are left alone";
    EXPECT_EQ(waveform.levels(), QList<double>(8, 0.0));
}
