/*
 * Drives a simulated accessibility service through JSON scenarios applied to a simulated host, and
 * checks the trust, processes, windows and errors that result. Windows and settings change as the
 * scenario is applied, while window announcements and the answer to the trust prompt wait on the
 * virtual clock until runPending() is called. The host's complaints collect in the fixture, so
 * tests can check that a scenario was accepted quietly or see which member was faulted.
 */
#include "Platform/Simulated/SimulatedAccessibility.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/VirtualTime.h"

#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

class SimulatedAccessibilityTest : public ::testing::Test
{
protected:
    SimulatedAccessibilityTest()
    {
        SimulatedHost::Options options;
        // Set before the host is built, since the options are handed to its constructor.
        options.report = [this](const QString &message) { m_reports.append(message); };
        m_host = std::make_unique<SimulatedHost>(m_time, options);
    }

    SimulatedAccessibility &accessibility() { return m_host->accessibility(); }
    // Process 391 is the notification service, which owns the banner windows.
    QList<AccessibilityElement> windows() { return accessibility().windows(391); }

    // The host uses the clock and writes to the reports, so it is declared last and destroyed
    // first.
    VirtualTime m_time;
    QStringList m_reports;
    std::unique_ptr<SimulatedHost> m_host;
};

} // namespace

TEST_F(SimulatedAccessibilityTest, StartsUntrustedWithTheNotificationServiceRunning)
{
    EXPECT_EQ(m_host->platform().access, &accessibility());
    EXPECT_FALSE(accessibility().isProcessTrusted());
    const QList<AccessibleApplication> running = accessibility().runningApplications();
    ASSERT_EQ(running.size(), 1);
    EXPECT_EQ(running.first().bundleIdentifier, QStringLiteral("com.apple.notificationcenterui"));

    // The prompt answers after the call.
    EXPECT_FALSE(accessibility().requestTrust());
    EXPECT_FALSE(accessibility().isProcessTrusted());
    // No scenario has chosen an answer to the prompt, so the default applies, which is consent.
    m_time.runPending();
    EXPECT_TRUE(accessibility().isProcessTrusted());
}

TEST_F(SimulatedAccessibilityTest, BannersOfTheScenarioOpenAndCloseWindows)
{
    int notices = 0;
    // Trust is never granted in this test, so simulated observers and windows do not depend on it.
    auto created = accessibility().createObserver(391,
                                                  [&](const AccessibilityElement &, const QString &) { ++notices; });
    ASSERT_EQ(created.error, AccessibilityError::success);
    ASSERT_EQ(created.observer->addNotification(accessibility().applicationElement(391), QStringLiteral("AXCreated")),
              AccessibilityError::success);
    // Done before the first scenario, so that both openings are heard.
    created.observer->setScheduled(true);

    ASSERT_TRUE(m_host->applyScenario(R"({"banners": [{"title": "One", "body": "First"}, {"title": "Two"}]})"));
    EXPECT_EQ(notices, 0) << "announced after the call";
    m_time.runPending();
    EXPECT_EQ(notices, 2);
    // Kept to compare with the elements found after the next scenario.
    const QList<AccessibilityElement> before = windows();
    ASSERT_EQ(before.size(), 2);

    // An entry that stays keeps its window; a new one opens another; a dropped one closes.
    ASSERT_TRUE(m_host->applyScenario(
        R"({"banners": [{"title": "Two"}, {"window": {"children": [{"role": "AXStaticText", "value": "x"}]}}]})"));
    m_time.runPending();
    // Only the new entry is announced, which takes the count from 2 to 3; closing "One" adds
    // nothing.
    EXPECT_EQ(notices, 3);
    const QList<AccessibilityElement> after = windows();
    ASSERT_EQ(after.size(), 2);
    // "Two" was last and is now first. An equal element shows that its window was kept rather than
    // reopened, while the element of the dropped banner has become invalid.
    EXPECT_EQ(after.first(), before.last());
    EXPECT_EQ(accessibility().copyAttributeValue(before.first(), QStringLiteral("AXRole")).error,
              AccessibilityError::invalidElement);
    const AccessibilityReading role = accessibility().copyAttributeValue(after.last(), QStringLiteral("AXRole"));
    EXPECT_EQ(role.text, QStringLiteral("AXWindow")) << "a window's role defaults to AXWindow";

    // Applying the same list again opens nothing.
    ASSERT_TRUE(m_host->applyScenario(
        R"({"banners": [{"title": "Two"}, {"window": {"children": [{"role": "AXStaticText", "value": "x"}]}}]})"));
    m_time.runPending();
    // Entries are matched by content, for the plain title and for the explicit window tree alike.
    EXPECT_EQ(notices, 3);
    EXPECT_TRUE(m_reports.isEmpty()) << m_reports.join(u'\n').toStdString();
}

TEST_F(SimulatedAccessibilityTest, TheAccessibilityMemberSetsTrustProcessesAndFailures)
{
    // Both spies must be attached before the scenario, which emits the signals while it is being
    // applied: process 500 is new, and 391 is marked as terminated.
    QSignalSpy launched(&accessibility(), &SimulatedAccessibility::applicationLaunched);
    QSignalSpy terminated(&accessibility(), &SimulatedAccessibility::applicationTerminated);
    ASSERT_TRUE(m_host->applyScenario(R"({"accessibility": {
        "trusted": true, "prompt": "deny", "observerError": -25204,
        "registrationErrors": {"AXCreated": -25207},
        "processes": [{"pid": 500, "bundleID": null, "executable": "/System/Library/x/NotificationCenter"},
                      {"pid": 391, "bundleID": "com.apple.notificationcenterui", "terminated": true}]}})"));
    EXPECT_TRUE(accessibility().isProcessTrusted());
    EXPECT_EQ(launched.count(), 1);
    EXPECT_EQ(terminated.count(), 1);
    EXPECT_EQ(accessibility().createObserver(500, {}).error, -25204);
    const QList<AccessibleApplication> running = accessibility().runningApplications();
    // A terminated process stays in the list with its flag set, and the order is that of the
    // scenario.
    ASSERT_EQ(running.size(), 2);
    EXPECT_EQ(running.first().executablePath, QStringLiteral("/System/Library/x/NotificationCenter"));
    EXPECT_TRUE(running.last().terminated);

    // Null clears this one error. Members left out keep their values, so the registration error
    // for AXCreated from the first scenario still applies below, while a notification without an
    // entry succeeds.
    ASSERT_TRUE(m_host->applyScenario(R"({"accessibility": {"observerError": null}})"));
    auto created = accessibility().createObserver(500, {});
    ASSERT_TRUE(created.observer);
    EXPECT_EQ(created.observer->addNotification({500, {}}, QStringLiteral("AXCreated")), -25207);
    EXPECT_EQ(created.observer->addNotification({500, {}}, QStringLiteral("AXWindowCreated")),
              AccessibilityError::success);
}

TEST_F(SimulatedAccessibilityTest, MalformedMembersChangeNothing)
{
    // One fault each. The last pairs a valid trust setting with a bad banner, so it would leave
    // trust switched on if members were applied before the whole document had been checked.
    const char *documents[] = {
        R"({"accessibility": true})",
        R"({"accessibility": {"prompt": "maybe"}})",
        R"({"accessibility": {"processes": [{"pid": 0}]}})",
        R"({"accessibility": {"observerError": 1.5}})",
        R"({"banners": {"title": "x"}})",
        R"({"banners": [{"title": 5}]})",
        R"({"banners": [{"window": {"children": {}}}]})",
        R"({"accessibility": {"trusted": true}, "banners": [{"window": []}]})",
    };
    for (const char *document : documents) {
        SCOPED_TRACE(document);
        // Emptied each time so that the count below belongs to this document alone.
        m_reports.clear();
        EXPECT_FALSE(m_host->applyScenario(document));
        EXPECT_EQ(m_reports.size(), 1);
    }
    // Looked at after all the documents, so a change made by any of them would show.
    EXPECT_FALSE(accessibility().isProcessTrusted());
    EXPECT_TRUE(windows().isEmpty());

    // Unknown keys are reported and passed over.
    m_reports.clear();
    EXPECT_TRUE(m_host->applyScenario(R"({"banners": [{"window": {"children": [{"colour": "red"}]}}]})"));
    ASSERT_EQ(m_reports.size(), 1);
    // The report gives the path to the key, with list positions counted from zero.
    EXPECT_TRUE(m_reports.first().contains(QStringLiteral("0.window.children.0.colour")))
        << m_reports.first().toStdString();
    // The window is there without runPending(), because only its announcement is delayed.
    EXPECT_EQ(windows().size(), 1);

    // A runaway tree is refused rather than followed.
    QByteArray deep = R"({"banners": [{"window": )";
    // Forty levels, each closed again below, keep the JSON well formed, so it is the depth that is
    // refused.
    for (int i = 0; i < 40; ++i)
        deep += R"({"children": [)";
    deep += "{}";
    for (int i = 0; i < 40; ++i)
        deep += "]}";
    deep += "}]}";
    EXPECT_FALSE(m_host->applyScenario(deep));
}
