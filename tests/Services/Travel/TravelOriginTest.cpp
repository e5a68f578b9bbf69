/*
 * Checks how an origin is set, refused and removed, from typed coordinates or from a single fix of
 * the simulated location service. A request waits for permission and one fix, whose age and
 * accuracy decide whether it is stored as a fixed origin; a request without an answer ends after
 * 30 seconds. The source saved with the origin matters later, since a denial of location access
 * removes a device origin and leaves a typed one. Origins are saved in the fixture's folder, so a
 * second controller in the same test starts with what the first one left.
 */
#include "TravelFixture.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString Denied = QStringLiteral(
    "Location access is off. Enter origin coordinates, or allow Tessaryn in Location Services.");

// Controllers that are switched on and running.
class TravelOriginTest : public TravelFixture
{
protected:
    // Hides the fixture's make, which is not virtual, and sets no origin. Alerts are switched on
    // here because a typed origin is refused while they are off.
    std::unique_ptr<TravelController> make(bool withBundle = true)
    {
        auto travel = TravelFixture::make(withBundle);
        travel->configure(true, QStringLiteral("automobile"), 10);
        travel->start();
        return travel;
    }
};

} // namespace

TEST_F(TravelOriginTest, TypedCoordinatesWithinRangeBecomeTheOrigin)
{
    const auto travel = make();
    EXPECT_EQ(travel->originSource(), QStringLiteral("Manual coordinates")) << "also without an origin";
    EXPECT_EQ(travel->originLatitude(), std::nullopt);
    // The limits themselves are allowed, as 90, -180 and -90, 180 show, while 90.000001 is
    // refused.
    const struct
    {
        double latitude, longitude;
        bool accepted;
    } cases[] = {{90, -180, true},   {90.000001, 0, false}, {0, 180.5, false},
                 {qInf(), 0, false}, {0, qQNaN(), false},   {-90, 180, true}};
    for (const auto &c : cases) {
        // Cleared for each row, so a latitude present afterwards must come from this row. The last
        // row is an accepted one and leaves the origin that the checks after the loop read.
        travel->clearOrigin();
        travel->setOrigin(c.latitude, c.longitude);
        EXPECT_EQ(travel->originLatitude().has_value(), c.accepted) << c.latitude << ", " << c.longitude;
        EXPECT_EQ(travel->lastError(),
                  c.accepted
                      ? std::nullopt
                      : std::optional(QStringLiteral("Enter latitude from −90 to 90 and longitude from −180 to 180.")));
    }
    const auto &origin = travel->settings().origin;
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->source, QStringLiteral("manual"));
    EXPECT_TRUE(origin->consented);
    EXPECT_EQ(origin->selectedAt, time.now());

    travel->configure(false, QStringLiteral("automobile"), 10);
    // Refused, so the latitude -90 from the table's last row stays.
    travel->setOrigin(1, 2);
    EXPECT_EQ(travel->lastError(), QStringLiteral("Enable time-to-leave alerts before choosing an origin."));
    EXPECT_EQ(travel->originLatitude(), -90);
    travel->clearOrigin();
    EXPECT_EQ(travel->originLatitude(), std::nullopt) << "clearing works with alerts off";
}

TEST_F(TravelOriginTest, OneDeviceFixBecomesAFixedOrigin)
{
    // With permission undecided the request goes through the prompt first, and the fix is asked
    // for after that.
    location.setStatus(LocationAuthorizationStatus::notDetermined);
    const auto travel = make();
    travel->requestLocation();
    EXPECT_TRUE(travel->isRequestingLocation());
    travel->requestLocation(); // ignored while one runs
    settle();
    EXPECT_EQ(location.positionRequests(), 1) << "one fix after the prompt";
    EXPECT_FALSE(travel->isRequestingLocation());
    EXPECT_EQ(travel->originLatitude(), 52.52);
    EXPECT_EQ(travel->originSource(), QStringLiteral("Device location snapshot"));
    EXPECT_EQ(travel->lastError(), std::nullopt);
}

TEST_F(TravelOriginTest, OnlyRecentAccurateFixesAreAccepted)
{
    // 5000 m is still accurate enough, and a negative accuracy marks an invalid fix. An age of 299
    // s passes, while 300 s is too old and -300 s, a fix stamped in the future, is refused as
    // well.
    const struct
    {
        double accuracy, age;
        bool accepted;
    } cases[] = {{5000, 299, true}, {5000.1, 0, false}, {-1, 0, false}, {65, 300, false}, {65, -300, false}};
    for (const auto &c : cases) {
        const auto travel = make();
        // The first row's accepted origin is saved and the next controller loads it. Without this
        // call the refused rows would seem to have an origin.
        travel->clearOrigin();
        location.setPosition({48.137, 11.575, c.accuracy, c.age});
        travel->requestLocation();
        settle();
        EXPECT_EQ(travel->originLatitude().has_value(), c.accepted) << c.accuracy << " m, " << c.age << " s";
        if (!c.accepted) {
            EXPECT_EQ(travel->lastError(),
                      QStringLiteral("A recent location was not available. Try again or enter origin coordinates."));
        }
    }
}

TEST_F(TravelOriginTest, ADenialRemovesADeviceOriginButKeepsATypedOne)
{
    // A device snapshot is saved, then access is turned off.
    auto travel = make();
    travel->requestLocation();
    settle();
    ASSERT_EQ(travel->originSource(), QStringLiteral("Device location snapshot"));
    location.setStatus(LocationAuthorizationStatus::denied);
    travel->requestLocation();
    settle();
    EXPECT_EQ(travel->lastError(), Denied);
    EXPECT_EQ(travel->originLatitude(), std::nullopt);
    // A fresh controller loads its settings from the folder, so this checks the file and not the
    // first controller's memory.
    EXPECT_FALSE(make()->settings().origin.has_value()) << "the removal is saved";

    travel->setOrigin(1, 2);
    travel->requestLocation();
    settle();
    EXPECT_EQ(travel->lastError(), Denied);
    EXPECT_EQ(travel->originLatitude(), 1);

    // The service failing with an access denial acts the same; another failure keeps the origin.
    location.setStatus(LocationAuthorizationStatus::authorizedWhenInUse);
    location.setFailure(QStringLiteral("kCLErrorDenied"), true);
    travel->requestLocation();
    settle();
    EXPECT_EQ(travel->lastError(), Denied);
    EXPECT_EQ(travel->originLatitude(), 1);
    location.setFailure(QStringLiteral("Network"), false);
    travel->requestLocation();
    settle();
    EXPECT_EQ(travel->lastError(), QStringLiteral("Device location failed. Try again or enter origin coordinates."));
}

TEST_F(TravelOriginTest, ARequestThatNeverAnswersTimesOutAndLateFixesAreIgnored)
{
    const auto travel = make();
    location.setResponds(false);
    travel->requestLocation();
    settle();
    time.advance(30s);
    EXPECT_FALSE(travel->isRequestingLocation());
    EXPECT_EQ(travel->lastError(), QStringLiteral("Location took too long. Try again or enter origin coordinates."));

    // Switching alerts off ends a running request; its fix is ignored.
    location.setResponds(true);
    travel->requestLocation();
    // The fix is still on its way when the request ends. The settle below lets it arrive, and the
    // origin must stay empty.
    travel->configure(false, QStringLiteral("automobile"), 10);
    EXPECT_FALSE(travel->isRequestingLocation());
    settle();
    EXPECT_EQ(travel->originLatitude(), std::nullopt);
}

TEST_F(TravelOriginTest, WithoutAUsageDescriptionNoManagerIsMade)
{
    const auto travel = make(false);
    travel->requestLocation();
    // No settle is needed: the missing bundle entry is noticed before the location service is
    // used, so the error is there when requestLocation returns.
    EXPECT_FALSE(travel->isRequestingLocation());
    EXPECT_EQ(location.liveManagers(), 0);
    EXPECT_EQ(
        travel->lastError(),
        QStringLiteral("This app bundle has no location permission description. Enter origin coordinates instead."));
}
