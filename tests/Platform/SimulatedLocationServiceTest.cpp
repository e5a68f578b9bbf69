/*
 * Drives a simulated location service through a host and a virtual clock. Requests and permission
 * prompts are only queued by the call, and their callbacks run when the clock runs its pending
 * work, so each check follows a runPending call. The scenario decides whether a request ends in a
 * fix, a failure or silence, and its values stay in force until another document changes them.
 */
#include "Platform/Simulated/SimulatedLocationService.h"

#include "Platform/Simulated/SimulatedHost.h"
#include "TestSupport/VirtualTime.h"

#include <gtest/gtest.h>

namespace {

struct Heard
{
    int authorizationChanges = 0;
    QList<LocationFix> fixes;
    QStringList failures;
};

// Returns a manager whose callbacks write into heard by reference, so heard has to outlive the
// manager. The tests declare it first for that reason.
std::unique_ptr<LocationManager> listen(SimulatedLocationService &service, Heard &heard)
{
    auto manager = service.makeManager();
    LocationManager::Callbacks callbacks;
    callbacks.authorizationChanged = [&heard] { ++heard.authorizationChanges; };
    callbacks.locationsDelivered = [&heard](const QList<LocationFix> &fixes) { heard.fixes += fixes; };
    callbacks.failed = [&heard](const LocationFailure &failure) { heard.failures.append(failure.description); };
    manager->setCallbacks(std::move(callbacks));
    return manager;
}

} // namespace

TEST(SimulatedLocationServiceTest, StartsAuthorizedAndAnswersAfterTheRequestReturns)
{
    VirtualTime time;
    SimulatedHost host(time);
    SimulatedLocationService &location = host.location();
    // Fixes are stamped from this clock, which lets the tests compare timestamps exactly instead
    // of within a tolerance.
    location.setNow([&time] { return time.now(); });
    EXPECT_EQ(host.platform().location, &location);
    Heard heard;
    auto manager = listen(location, heard);
    EXPECT_EQ(manager->authorizationStatus(), LocationAuthorizationStatus::authorizedWhenInUse);
    manager->requestLocation();
    EXPECT_TRUE(heard.fixes.isEmpty()) << "never inside the call";
    time.runPending();
    ASSERT_EQ(heard.fixes.size(), 1);
    EXPECT_EQ(heard.fixes.first().latitude, 52.52);
    EXPECT_EQ(heard.fixes.first().timestamp, time.now());

    // A released manager hears nothing more.
    manager->requestLocation();
    // The request is still queued when its manager goes away, so the count staying at 1 shows that
    // the pending answer was dropped.
    manager.reset();
    time.runPending();
    EXPECT_EQ(heard.fixes.size(), 1);
}

TEST(SimulatedLocationServiceTest, TheScenarioDrivesPromptsFixesAndFailures)
{
    VirtualTime time;
    SimulatedHost host(time);
    SimulatedLocationService &location = host.location();
    location.setNow([&time] { return time.now(); });
    ASSERT_TRUE(host.applyScenario(R"({"location": {"authorization": "notDetermined", "prompt": "deny",
        "latitude": 47.37, "longitude": 8.54, "accuracy": -1, "ageSeconds": 400}})"));
    Heard heard;
    auto manager = listen(location, heard);
    EXPECT_EQ(manager->authorizationStatus(), LocationAuthorizationStatus::notDetermined);
    manager->requestWhenInUseAuthorization();
    time.runPending();
    EXPECT_EQ(manager->authorizationStatus(), LocationAuthorizationStatus::denied);
    EXPECT_EQ(heard.authorizationChanges, 1);

    manager->requestLocation();
    time.runPending();
    ASSERT_EQ(heard.fixes.size(), 1);
    // A negative accuracy is handed on as it stands, leaving the caller to judge the fix.
    EXPECT_EQ(heard.fixes.first().horizontalAccuracy, -1);
    // An age of 400 seconds puts the timestamp 400 seconds before the virtual present.
    EXPECT_EQ(heard.fixes.first().timestamp, time.now().addSecs(-400));

    ASSERT_TRUE(host.applyScenario(R"({"location": {"failure": "Location services are off."}})"));
    manager->requestLocation();
    time.runPending();
    EXPECT_EQ(heard.failures, QStringList{QStringLiteral("Location services are off.")});

    // A null failure clears the scripted one, so the silence that follows comes from responds
    // alone.
    ASSERT_TRUE(host.applyScenario(R"({"location": {"failure": null, "responds": false}})"));
    manager->requestLocation();
    time.runPending();
    EXPECT_EQ(heard.fixes.size(), 1) << "silence";

    // Each document has one value of the wrong type or an unknown word, and one such value is
    // enough to refuse it.
    for (const char *bad :
         {R"({"location": 1})", R"({"location": {"authorization": "yes"}})", R"({"location": {"prompt": "maybe"}})",
          R"({"location": {"latitude": "north"}})", R"({"location": {"failure": 3}})"})
        EXPECT_FALSE(host.applyScenario(bad)) << bad;
}
