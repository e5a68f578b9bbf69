/*
 * Drives X11HardwareKeys through a private X server: the object grabs keys on its own connection,
 * while a separate client injects key strokes, so a stroke passes through the server before a test
 * sees it. The tap's callback appends to a list, which tests poll with a time limit because
 * delivery is asynchronous. Further clients try to grab the same keys, which shows who holds them
 * at that moment. The last two tests take the server away and check that calls fail promptly and
 * that a live tap reports its end.
 */
#include "Platform/Linux/X11HardwareKeys.h"

#include "DesktopPeers.h"
#include "TestSupport/App/AppProcess.h"
#include "X11TestDisplay.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>

#include <gtest/gtest.h>

// The key grabs against a real X server of the test's own, with a second client in the role of
// another program and the keyboard pressed through XTest.

namespace {

using Disposition = HardwareKeys::Disposition;

// Members go in reverse order of declaration, so both connections close before the server ends. A
// test's tap is a local, so it goes before m_keys and before the list its callback writes to
// through `this`.
class X11HardwareKeysTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_PEER_PROGRAM(X11TestServer::available(), "Xvfb");
        QString why;
        // A fatal failure in SetUp keeps the test body from running, so tests can use m_keys and
        // m_keyboard unchecked.
        ASSERT_TRUE(m_server.start(&why)) << why.toStdString();
        m_keys = std::make_unique<X11HardwareKeys>(m_server.display());
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        ASSERT_TRUE(m_keyboard->isConnected());
    }

    // An attached, enabled tap that records what it sees and answers `answer`.
    std::unique_ptr<ActiveKeyTap> enabledTap(Disposition answer = Disposition::consume)
    {
        std::unique_ptr<ActiveKeyTap> tap = m_keys->createActiveTap([this, answer](const KeyTapEvent &event) {
            // Once false it stays false, so a single call on another thread is still visible at
            // the end of the test.
            m_onMainThread = m_onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            m_seen.append(event);
            return answer;
        });
        // A refused tap comes back null, while one that could not be attached or enabled comes
        // back disabled. Callers therefore check both the pointer and isEnabled().
        if (tap && tap->attachToMainLoop())
            tap->setEnabled(true);
        return tap;
    }

    // Counts everything in m_seen since it was last cleared, not just new events, and more than
    // `count` may have arrived on return.
    bool waitForEvents(qsizetype count)
    {
        return AppProcess::waitUntil([&] { return m_seen.size() >= count; }, 10000);
    }

    X11TestServer m_server;
    std::unique_ptr<X11HardwareKeys> m_keys;
    std::unique_ptr<X11TestClient> m_keyboard;
    QList<KeyTapEvent> m_seen;
    bool m_onMainThread = true;
};

} // namespace

TEST_F(X11HardwareKeysTest, EachServedKeyArrivesAsASpecialKeyPressAndRelease)
{
    EXPECT_TRUE(m_keys->preflightListenEventAccess());
    std::unique_ptr<ActiveKeyTap> tap = enabledTap();
    ASSERT_TRUE(tap);
    ASSERT_TRUE(tap->isEnabled());
    EXPECT_TRUE(tap->isValid());
    EXPECT_TRUE(m_keys->isGrabbing());

    const struct
    {
        std::uint32_t keysym;
        int key;
    } cases[] = {
        {X11TestClient::RaiseVolume, KeyTapEvent::soundUp},
        {X11TestClient::LowerVolume, KeyTapEvent::soundDown},
        {X11TestClient::Mute, KeyTapEvent::mute},
        {X11TestClient::BrightnessUp, KeyTapEvent::brightnessUp},
        {X11TestClient::BrightnessDown, KeyTapEvent::brightnessDown},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // Starts each key with an empty list, so index 0 is its press and index 1 its release.
        m_seen.clear();
        m_keyboard->tap(c.keysym);
        ASSERT_TRUE(waitForEvents(2));
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(m_seen[i].kind, KeyTapEvent::Kind::systemDefined);
            EXPECT_EQ(m_seen[i].subtype, 8);
            EXPECT_EQ(m_seen[i].keyCode(), c.key);
            EXPECT_EQ(m_seen[i].repeatFlag(), 0);
            EXPECT_EQ(m_seen[i].flags, 0u);
        }
        // The key state is all that tells the two events apart: 0x0A for the press, 0x0B for the
        // release.
        EXPECT_EQ(m_seen[0].keyState(), 0x0A);
        EXPECT_EQ(m_seen[1].keyState(), 0x0B);
    }
    EXPECT_TRUE(m_onMainThread);
}

TEST_F(X11HardwareKeysTest, LockKeysAndShiftDoNotHideAPressButControlDoes)
{
    std::unique_ptr<ActiveKeyTap> tap = enabledTap();
    ASSERT_TRUE(tap && tap->isEnabled());

    // Caps Lock and Num Lock both on: the press is still ours, Caps Lock shown in its flags.
    m_keyboard->tap(X11TestClient::CapsLock);
    m_keyboard->tap(X11TestClient::NumLock);
    m_keyboard->tap(X11TestClient::RaiseVolume);
    // The lock keys were tapped first, yet index 0 must be the volume key: they are not delivered
    // themselves.
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_seen[0].keyCode(), KeyTapEvent::soundUp);
    // An exact comparison, so Num Lock must add no bit of its own.
    EXPECT_EQ(m_seen[0].flags, 0x10000u);
    // A second tap switches each lock off again; Caps Lock left on would add 0x10000 to the flags
    // compared below.
    m_keyboard->tap(X11TestClient::CapsLock);
    m_keyboard->tap(X11TestClient::NumLock);

    // Shift (the fine step) is ours too.
    m_seen.clear();
    m_keyboard->key(X11TestClient::ShiftLeft, true);
    m_keyboard->tap(X11TestClient::LowerVolume);
    m_keyboard->key(X11TestClient::ShiftLeft, false);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_seen[0].keyCode(), KeyTapEvent::soundDown);
    EXPECT_EQ(m_seen[0].flags, KeyTapEvent::ShiftFlag);

    // With Control held the key keeps its desktop meaning: the next event seen is the plain press
    // that follows it.
    m_seen.clear();
    m_keyboard->key(X11TestClient::ControlLeft, true);
    m_keyboard->tap(X11TestClient::Mute);
    m_keyboard->key(X11TestClient::ControlLeft, false);
    // A press that must not arrive cannot be waited for, so this key serves as a marker: had Mute
    // been delivered, it would stand at index 0 instead.
    m_keyboard->tap(X11TestClient::BrightnessUp);
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(m_seen[0].keyCode(), KeyTapEvent::brightnessUp);
}

TEST_F(X11HardwareKeysTest, AHeldKeyRepeatsItsPress)
{
    std::unique_ptr<ActiveKeyTap> tap = enabledTap();
    ASSERT_TRUE(tap && tap->isEnabled());
    // Held past the server's repeat delay: presses follow without releases between them.
    m_keyboard->key(X11TestClient::RaiseVolume, true);
    // Three events with the key still down are the first press and two repeats.
    ASSERT_TRUE(waitForEvents(3));
    m_keyboard->key(X11TestClient::RaiseVolume, false);
    // More repeats may arrive before the release does, so the total is unknown; the wait looks for
    // a release at the end instead.
    ASSERT_TRUE(AppProcess::waitUntil([&] { return m_seen.constLast().keyState() == 0x0B; }, 10000));
    // Stops short of the last event, the release. With four events it checks 0, 1 and 2, expecting
    // repeat flags 0, 1 and 1.
    for (qsizetype i = 0; i + 1 < m_seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m_seen[i].keyState(), 0x0A);
        EXPECT_EQ(m_seen[i].repeatFlag(), i == 0 ? 0 : 1);
    }

    // The next press is a new one.
    const qsizetype before = m_seen.size();
    m_keyboard->tap(X11TestClient::RaiseVolume);
    // The list is not cleared here: after four earlier events this waits for six, and the new
    // press is at index 4.
    ASSERT_TRUE(waitForEvents(before + 2));
    EXPECT_EQ(m_seen[before].keyState(), 0x0A);
    EXPECT_EQ(m_seen[before].repeatFlag(), 0);
}

TEST_F(X11HardwareKeysTest, AKeyAnotherClientHoldsRefusesTheTapAndStaysTheirs)
{
    X11TestClient daemon(m_server.display());
    ASSERT_TRUE(daemon.grab(X11TestClient::RaiseVolume));
    // Access concerns the display, not whether the keys are free, so it is granted even though one
    // key is taken.
    EXPECT_TRUE(m_keys->preflightListenEventAccess());
    // One held key is enough to refuse the whole tap; there is no tap for just the remaining keys.
    EXPECT_FALSE(m_keys->createActiveTap([](const KeyTapEvent &) { return Disposition::consume; }));
    EXPECT_FALSE(m_keys->isGrabbing());

    // Their key still reaches them, and the keys that were free are free again.
    m_keyboard->tap(X11TestClient::RaiseVolume);
    EXPECT_TRUE(daemon.receivesPress(X11TestClient::RaiseVolume));
    X11TestClient other(m_server.display());
    EXPECT_TRUE(other.grab(X11TestClient::Mute));
    // Mute has to be let go too, or it would refuse the tap made below.
    other.ungrab(X11TestClient::Mute);

    // Once they let go, a tap is made.
    daemon.ungrab(X11TestClient::RaiseVolume);
    std::unique_ptr<ActiveKeyTap> tap = enabledTap();
    ASSERT_TRUE(tap);
    EXPECT_TRUE(tap->isEnabled());
    m_keyboard->tap(X11TestClient::RaiseVolume);
    EXPECT_TRUE(waitForEvents(2));
}

TEST_F(X11HardwareKeysTest, DisablingOrDestroyingTheTapReleasesTheKeys)
{
    std::unique_ptr<ActiveKeyTap> tap = enabledTap();
    ASSERT_TRUE(tap && tap->isEnabled());
    X11TestClient other(m_server.display());
    // The server lets only one client grab a given key combination, so this refusal shows that the
    // tap holds it.
    EXPECT_FALSE(other.grab(X11TestClient::Mute));

    tap->setEnabled(false);
    EXPECT_FALSE(m_keys->isGrabbing());
    ASSERT_TRUE(other.grab(X11TestClient::Mute));
    // Enabling while another client holds a key leaves the tap disabled.
    tap->setEnabled(true);
    EXPECT_FALSE(tap->isEnabled());
    other.ungrab(X11TestClient::Mute);

    // The same tap can be enabled again after a refused attempt; no new one is needed.
    tap->setEnabled(true);
    ASSERT_TRUE(tap->isEnabled());
    EXPECT_FALSE(other.grab(X11TestClient::BrightnessDown));
    // Destroyed while still enabled, so letting go of the keys falls to the destructor.
    tap.reset();
    EXPECT_TRUE(other.grab(X11TestClient::BrightnessDown));
    // A disabled tap sees nothing.
    m_keyboard->tap(X11TestClient::BrightnessDown);
    EXPECT_TRUE(other.receivesPress(X11TestClient::BrightnessDown));
    EXPECT_TRUE(m_seen.isEmpty());
}

TEST_F(X11HardwareKeysTest, WithoutADisplayNothingIsOfferedAndNothingWaits)
{
    // Copied before the server is killed, to have a display name that did work but no longer
    // answers.
    const QString gone = m_server.display();
    m_keys.reset();
    m_keyboard.reset();
    m_server.kill();
    for (const QString &display : {QString(), gone}) {
        SCOPED_TRACE(display.toStdString());
        QElapsedTimer timer;
        timer.start();
        X11HardwareKeys keys(display);
        EXPECT_FALSE(keys.preflightListenEventAccess());
        EXPECT_FALSE(keys.requestListenEventAccess());
        EXPECT_FALSE(keys.createActiveTap([](const KeyTapEvent &) { return Disposition::consume; }));
        EXPECT_FALSE(keys.isGrabbing());
        // In milliseconds, covering construction and all four calls for one display.
        EXPECT_LT(timer.elapsed(), 3000);
    }
}

TEST_F(X11HardwareKeysTest, ADisplayThatGoesAwaySwitchesTheTapOff)
{
    std::unique_ptr<ActiveKeyTap> tap = enabledTap(Disposition::pass);
    ASSERT_TRUE(tap && tap->isEnabled());
    m_keyboard.reset();
    m_server.kill();
    // The loss arrives through the same callback as keys do, as an event of its own kind; no key
    // was pressed here.
    ASSERT_TRUE(waitForEvents(1));
    EXPECT_EQ(m_seen[0].kind, KeyTapEvent::Kind::disabledByUserInput);
    EXPECT_FALSE(tap->isValid());
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_FALSE(m_keys->preflightListenEventAccess());
    // The tap must also be destroyable once its connection is dead.
    tap.reset();
    // The display is still gone: asking again answers at once.
    EXPECT_FALSE(m_keys->requestListenEventAccess());
}
