#pragma once

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The real sound server the tests talk to: the shared one that scripts/test starts (its address
// in TESSARYN_TEST_PULSE_SERVER, with the outputs "speakers" described as "Desk Speakers" and
// "headphones" described as "Studio Headphones", a Bluetooth device), or a private one a test
// starts and kills. pactl and pacat reach either by its address. Everything started here is ended
// by its process id when the object goes.
class SoundServer final
{
public:
    // The shared server.
    SoundServer();
    ~SoundServer();
    SoundServer(const SoundServer &) = delete;
    SoundServer &operator=(const SoundServer &) = delete;

    static QString sharedAddress();
    // The shared server is there; otherwise `why` says what is missing.
    static bool available(QString *why);

    // Starts a private server with one output, "lonely" described as "Lonely Output"; false when it
    // did not answer.
    bool startPrivate();
    // Ends the private server by its process id (SIGKILL, as a crash does).
    void killPrivate();

    QString address() const { return m_address; }

    // pactl's standard output for the arguments, trimmed; `ok` tells whether it succeeded.
    QString pactl(const QStringList &arguments, bool *ok = nullptr) const;
    // Puts the shared server back as the tests expect it: "speakers" the default, both outputs at
    // 50% and not muted.
    bool reset() const;
    // The default output's volume in per cent (its first channel), or -1.
    int defaultVolumePercent() const;

    // pacat playing a 440 Hz sine of the amplitude, as 32-bit float stereo, to the default
    // output for `seconds`; null when it did not start.
    QProcess *playSine(double amplitude, int seconds = 60);
    void stopPlaying();

private:
    QTemporaryDir m_directory;
    QString m_address;
    std::unique_ptr<QProcess> m_private;
    std::unique_ptr<QProcess> m_player;
};

// A test against the shared sound server, put back as the tests expect it before and after. Its
// absence fails under scripts/test and skips elsewhere.
class SoundServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    SoundServer m_server;
};
