/*
 * Drives the travel settings page through its controls and compares the result with a real
 * TravelController working on a simulated map service and virtual time. Input runs from a control
 * through the view to the controller, and changes come back through the panel to the visible
 * texts. Where a state would be awkward to reach through a real route or location request, the
 * tests set it directly on the controller's publication. The last test builds a second page over a
 * service with its own credits, to check naming, attribution and the link.
 */
#include "Ui/Travel/TravelSettingsView.h"

#include "Platform/Simulated/SimulatedMapService.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Travel/TravelController.h"
#include "Services/Travel/TravelPublication.h"
#include "Store/StoreTravelPanel.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Weather/LinkButton.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

// A map service whose data asks for a credit, as the desktop host's does; its answers are the
// simulated service's, named as its own.
class CreditedMaps final : public MapService
{
public:
    // Keeps a reference and owns nothing, so the wrapped service must outlive this object and the
    // requests made through it.
    explicit CreditedMaps(MapService &inner) : m_inner(inner) { }
    MapServiceCredits credits() const override
    {
        // The page uses these separately: the first names the service in the explanation, the
        // second and third say who receives the event location's text and who receives origin and
        // place, and the last two give the attribution link its text and target.
        return {QStringLiteral("OpenStreetMap"), QStringLiteral("OpenStreetMap's Nominatim"), QStringLiteral("OSRM"),
                QStringLiteral("\u00a9 OpenStreetMap contributors"),
                QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))};
    }
    std::unique_ptr<MapRequest> search(const MapSearchRequest &request,
                                       std::function<void(const MapSearchReply &)> completion) override
    {
        // Forwarded unchanged; only route replies have their source renamed.
        return m_inner.search(request, std::move(completion));
    }
    std::unique_ptr<MapRequest> directions(const MapDirectionsRequest &request,
                                           std::function<void(const MapDirectionsReply &)> completion) override
    {
        // The reply is taken by value so its source can be rewritten before it is passed on. The
        // completion is moved into the lambda, because the request may finish after this call has
        // returned.
        return m_inner.directions(request, [completion = std::move(completion)](MapDirectionsReply reply) {
            reply.source = QStringLiteral("OpenStreetMap");
            completion(reply);
        });
    }

private:
    MapService &m_inner;
};

// The ranges are written with the minus sign U+2212, not an ASCII hyphen, and the comparisons are
// exact. The same character is refused as typed input further down.
const QString InputMessage = QStringLiteral("Enter decimal coordinates: latitude −90 to 90, longitude −180 to 180.");

class TravelSettingsViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs without its storage
        // directory.
        ASSERT_TRUE(directory.isValid());
        // Each test gets its own temporary directory, so an origin or switch saved by one cannot
        // leak into the next.
        controller = std::make_unique<TravelController>(time, time, &maps, nullptr, BundleInfo(), directory.path());
        // Counts settings publications, which lets a test tell one configure call from two that
        // end in the same values.
        QObject::connect(controller.get(), &TravelController::settingsChanged, controller.get(),
                         [this] { ++settingsPublished; });
        // Inside a shown window, as in the settings window.
        host.resize(460, 900);
        host.show();
        panel = std::make_unique<StoreTravelPanel>(*controller);
        // The null argument is the URL opener. These tests open no link; the attribution test
        // passes a real simulated one.
        view = std::make_unique<TravelSettingsView>(*panel, time, nullptr, &host);
        view->resize(420, 860);
        view->show();
    }

    // Alerts on (one configure call) without touching the counter.
    void switchOn()
    {
        // Keeps the current buffer. The counter is cleared after the call, so this set-up is not
        // counted as a control's own change.
        controller->configure(true, QStringLiteral("automobile"), controller->settings().bufferMinutes);
        settingsPublished = 0;
    }

    // Matches a whole text rather than part of one, so "Origin" is not satisfied by a longer
    // sentence containing that word.
    bool shows(const QString &text) const { return view->visibleTexts().contains(text); }

    QTemporaryDir directory;
    VirtualTime time;
    SimulatedMapService maps{time};
    std::unique_ptr<TravelController> controller;
    std::unique_ptr<StoreTravelPanel> panel;
    QWidget host;
    // Owned here although its parent is the host. It is declared after the host and therefore
    // destroyed first, which removes it from the host's children and avoids a second delete. It
    // also goes before the panel and controller it refers to.
    std::unique_ptr<TravelSettingsView> view;
    int settingsPublished = 0;
};

} // namespace

TEST_F(TravelSettingsViewTest, TheBlockUnderTheExplanationFollowsTheSwitchAndTheOrigin)
{
    // Off without an origin: the toggle, the explanation and the status line only.
    EXPECT_FALSE(view->alertsToggle()->isChecked());
    // Comparing the complete list also proves that nothing else is visible, such as the mode
    // picker or the origin fields.
    EXPECT_EQ(view->visibleTexts(),
              (QStringList{QStringLiteral("Time-to-leave alerts"),
                           QStringLiteral("Uses the next event with a physical location in the next 24 hours. Choose "
                                          "an origin before Simulated Maps receives a route request."),
                           QStringLiteral("Time-to-leave alerts are off.")}));

    // On without an origin: the origin header reads "Origin" alone; the controller's status shows.
    switchOn();
    controller->start();
    EXPECT_TRUE(shows(QStringLiteral("Travel mode")));
    EXPECT_TRUE(shows(QStringLiteral("Origin")));
    // isVisibleTo asks whether the button would show along with the view, so the answer depends on
    // the button's own visibility and that of the widgets between them.
    EXPECT_FALSE(view->headerForgetButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(shows(QStringLiteral("Manual coordinates")));
    EXPECT_TRUE(shows(QStringLiteral("Choose an origin to calculate travel time.")));

    // Off with an origin saved: the saved-origin line, whose Forget Origin removes it.
    controller->setOrigin(52.52, 13.405);
    EXPECT_TRUE(shows(QStringLiteral("Manual coordinates")));
    // Switching off keeps the origin, which is why the saved-origin line takes the place of the
    // full block.
    controller->configure(false, QStringLiteral("automobile"), 10);
    EXPECT_TRUE(shows(QStringLiteral("An origin is saved on this computer.")));
    EXPECT_FALSE(shows(QStringLiteral("Travel mode")));
    view->savedOriginForgetButton()->click();
    // Read from the controller, to show that the button removed the origin itself and not just the
    // line.
    EXPECT_EQ(controller->originLatitude(), std::nullopt);
    EXPECT_FALSE(shows(QStringLiteral("An origin is saved on this computer.")));
}

TEST_F(TravelSettingsViewTest, EachControlMakesOneCallAndARefusalSpringsBack)
{
    view->alertsToggle()->button()->click();
    // The value is read from the controller and the toggle is checked separately, so both ends of
    // the round trip are covered.
    EXPECT_TRUE(controller->settings().enabled);
    EXPECT_EQ(settingsPublished, 1) << "one configure call, one save";
    EXPECT_TRUE(view->alertsToggle()->isChecked());

    settingsPublished = 0;
    view->modePicker()->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand.
    Q_EMIT view->modePicker()->activated(1);
    EXPECT_EQ(controller->settings().mode, TravelMode::walking);
    EXPECT_TRUE(controller->settings().enabled) << "with the current switch value";
    EXPECT_EQ(settingsPublished, 1);

    // The stepper steps by one within 0 to 120; a saved 7.9 reads 7 min.
    controller->configure(true, QStringLiteral("walking"), 7.9);
    EXPECT_TRUE(shows(QStringLiteral("7 min")));
    settingsPublished = 0;
    view->bufferUp()->click();
    // The step applies to the stored value, not the displayed one: 7.9 reads "7 min", and one step
    // gives 8.9 rather than 8.
    EXPECT_DOUBLE_EQ(controller->settings().bufferMinutes, 8.9);
    EXPECT_EQ(settingsPublished, 1);
    controller->configure(true, QStringLiteral("walking"), 120);
    // At the upper limit the button is disabled, so 120 cannot be stepped past.
    EXPECT_FALSE(view->bufferUp()->isEnabled());
    controller->configure(true, QStringLiteral("walking"), 0.5);
    // 0.5 minus 1 would be −0.5. The result is clamped to 0, and the down button is then disabled.
    view->bufferDown()->click();
    EXPECT_EQ(controller->settings().bufferMinutes, 0) << "never below 0";
    EXPECT_FALSE(view->bufferDown()->isEnabled());

    // A refused change leaves every control on the controller's value and shows its sentence.
    controller->configure(false, QStringLiteral("automobile"), 10);
    // The call also asks for alerts on, yet the switch stays off and the mode stays Driving: a
    // refused change is dropped as a whole. The accepted spelling elsewhere is the lower-case
    // "walking".
    view->configure(true, QStringLiteral("Walking"), std::nullopt);
    EXPECT_FALSE(view->alertsToggle()->isChecked());
    EXPECT_EQ(view->modePicker()->currentText(), QStringLiteral("Driving"));
    EXPECT_TRUE(shows(QStringLiteral("Choose Driving or Walking and a buffer from 0 to 120 minutes.")));
}

TEST_F(TravelSettingsViewTest, TypedCoordinatesAreCheckedBeforeTheControllerSeesThem)
{
    switchOn();
    // The limits themselves are accepted: 90 and −180 pass, 90.0001 does not. Exponent and
    // hexadecimal forms count as numbers, so 1e1 gives 10 and 0x10 gives 16. A decimal comma, an
    // empty field, words, nan, inf and a U+2212 minus are refused.
    const struct
    {
        QString latitude, longitude;
        // Holds the latitude and longitude the controller should receive; nullopt means the input
        // must be refused.
        std::optional<std::pair<double, double>> sent;
    } cases[] = {
        {QStringLiteral("90"), QStringLiteral("-180"), std::pair{90.0, -180.0}},
        {QStringLiteral("-90"), QStringLiteral("180"), std::pair{-90.0, 180.0}},
        {QStringLiteral("1e1"), QStringLiteral("0x10"), std::pair{10.0, 16.0}},
        {QStringLiteral("90.0001"), QStringLiteral("0"), std::nullopt},
        {QStringLiteral("52,52"), QStringLiteral("13"), std::nullopt},
        {QString(), QStringLiteral("13"), std::nullopt},
        {QStringLiteral("north"), QStringLiteral("13"), std::nullopt},
        {QStringLiteral("nan"), QStringLiteral("13"), std::nullopt},
        {QStringLiteral("inf"), QStringLiteral("13"), std::nullopt},
        {QStringLiteral("−5"), QStringLiteral("13"), std::nullopt},
    };
    for (const auto &c : cases) {
        // Without this, a refused case would still find the previous case's origin, and the check
        // for no latitude would fail.
        controller->clearOrigin();
        view->latitudeField()->setText(c.latitude);
        view->longitudeField()->setText(c.longitude);
        view->useCoordinatesButton()->click();
        if (c.sent) {
            EXPECT_EQ(controller->originLatitude(), c.sent->first) << qPrintable(c.latitude);
            EXPECT_EQ(controller->originLongitude(), c.sent->second);
            // Success must also remove the message a previous refusal left behind.
            EXPECT_EQ(view->inputError(), std::nullopt);
        } else {
            EXPECT_EQ(controller->originLatitude(), std::nullopt) << qPrintable(c.latitude);
            EXPECT_EQ(view->inputError(), InputMessage);
            EXPECT_EQ(view->latitudeField()->text(), c.latitude) << "the fields keep their text";
            EXPECT_TRUE(shows(InputMessage));
        }
    }

    // Return in a field saves; the accepted numbers come back in their own form.
    view->latitudeField()->setText(QStringLiteral(" \n52.52  "));
    view->longitudeField()->setText(QStringLiteral("13"));
    // Emitted directly, so the save is tested without keyboard focus or key events.
    Q_EMIT view->latitudeField()->returnPressed();
    EXPECT_EQ(controller->originLatitude(), 52.52);
    EXPECT_EQ(view->latitudeField()->text(), QStringLiteral("52.52"));
    // A whole number comes back with one decimal, so the typed "13" is rewritten as "13.0".
    EXPECT_EQ(view->longitudeField()->text(), QStringLiteral("13.0"));

    // The same coordinates again change no origin value, so typed text stays.
    view->longitudeField()->setText(QStringLiteral("13.000"));
    // "13.000" parses to the saved 13, so the origin does not change and the fields are not
    // rewritten. In the save above, the new origin turned "13" into "13.0".
    view->useCoordinatesButton()->click();
    EXPECT_EQ(view->longitudeField()->text(), QStringLiteral("13.000"));

    // Forget Origin empties both fields and the message at once.
    view->latitudeField()->setText(QStringLiteral("x"));
    view->useCoordinatesButton()->click();
    // Makes sure there is a message to clear, otherwise the last check of this test would prove
    // nothing.
    ASSERT_TRUE(view->inputError());
    view->headerForgetButton()->click();
    EXPECT_EQ(view->latitudeField()->text(), QString());
    EXPECT_EQ(view->longitudeField()->text(), QString());
    EXPECT_EQ(view->inputError(), std::nullopt);
}

TEST_F(TravelSettingsViewTest, TheEstimateShowsOnlyWhileFresh)
{
    switchOn();
    // Pushing a raw state through the publication replaces a route calculation, so age and leave
    // time can be chosen freely.
    TravelState state;
    state.enabled = true;
    state.available = true;
    state.eventTitle = QStringLiteral("Design review");
    state.destination = QStringLiteral("Main Street 1");
    state.travelSeconds = 1201;
    state.leaveAt = time.now().addSecs(1800);
    const struct
    {
        // Seconds since the estimate was made; a negative age places it in the future. 899 is
        // still fresh, 900 is already stale and −1 is not accepted. An age of 10 without a leave
        // time is hidden too, so both conditions must hold.
        qint64 age;
        bool withLeave;
        bool shown;
    } cases[] = {{899, true, true}, {900, false, false}, {900, true, false}, {-1, true, false}, {10, false, false}};
    for (const auto &c : cases) {
        // The age is subtracted from the virtual now, so −1 gives a timestamp one second ahead.
        state.updatedAt = time.now().addSecs(-c.age);
        state.leaveAt = c.withLeave ? std::optional(time.now().addSecs(1800)) : std::nullopt;
        controller->publication().setRawState(state);
        EXPECT_EQ(shows(QStringLiteral("Estimate by Simulated Maps")), c.shown) << c.age;
    }
    state.updatedAt = time.now();
    state.leaveAt = time.now().addSecs(1800);
    controller->publication().setRawState(state);
    // 1,201 seconds are 20 minutes and 1 second. Rounding down would show 20 and understate the
    // trip.
    EXPECT_TRUE(shows(QStringLiteral("21 min"))) << "1,201 seconds round up";
    EXPECT_TRUE(shows(QStringLiteral("Main Street 1")));

    // Checking row and estimate together, in that order.
    controller->publication().setCalculating(true);
    // Taken once, so both positions below come from the same list.
    const QStringList texts = view->visibleTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("Checking the route…")));
    // indexOf returns −1 for a missing text, so this also fails if the estimate disappears while
    // checking.
    EXPECT_LT(texts.indexOf(QStringLiteral("Checking the route…")), texts.indexOf(QStringLiteral("Design review")));

    // Masked details appear masked.
    controller->setHidePrivateDetails(true);
    // The state is not pushed again: switching the privacy setting alone must change what is
    // already shown.
    EXPECT_TRUE(shows(QStringLiteral("Upcoming event")));
    EXPECT_TRUE(shows(QStringLiteral("Private location")));
    EXPECT_FALSE(shows(QStringLiteral("Design review")));
}

TEST_F(TravelSettingsViewTest, TheDeviceButtonWaitsWhileARequestRuns)
{
    switchOn();
    view->latitudeField()->setText(QStringLiteral("x"));
    // Raises the coordinate message first, so the device button has something to clear.
    view->useCoordinatesButton()->click();
    ASSERT_TRUE(view->inputError());
    view->deviceLocationButton()->click();
    EXPECT_EQ(view->inputError(), std::nullopt) << "pressing the device button clears the message";
    // Set directly on the publication, so the waiting state holds for as long as the test needs
    // it.
    controller->publication().setRequestingLocation(true);
    EXPECT_EQ(view->deviceLocationButton()->text(), QStringLiteral("Requesting Location…"));
    EXPECT_FALSE(view->deviceLocationButton()->isEnabled());
    // Only the device button waits. Coordinates can still be entered while a location request is
    // running.
    EXPECT_TRUE(view->useCoordinatesButton()->isEnabled());
    EXPECT_TRUE(view->latitudeField()->isEnabled());
    controller->publication().setRequestingLocation(false);
    EXPECT_EQ(view->deviceLocationButton()->text(), QStringLiteral("Use Device Location Once"));
}

TEST_F(TravelSettingsViewTest, TheMapServiceIsNamedAndCreditedWhereItsRoutesShow)
{
    // Each object refers to ones declared before it, so the order matters: reverse destruction
    // takes down the page first, then its panel, controller, opener and services.
    SimulatedMapService inner(time);
    CreditedMaps credited(inner);
    SimulatedUrlOpener opener;
    QTemporaryDir osmData;
    ASSERT_TRUE(osmData.isValid());
    // A separate directory keeps this controller's settings apart from those of the fixture's
    // controller, which is alive at the same time.
    TravelController osm(time, time, &credited, nullptr, BundleInfo(), osmData.path());
    StoreTravelPanel osmPanel(osm);
    TravelSettingsView page(osmPanel, time, &opener, &host);
    page.resize(420, 860);
    page.show();
    // The fixture's shows looks at its own view, so this page needs its own lookup.
    const auto showsOn = [&page](const QString &text) { return page.visibleTexts().contains(text); };

    // Where requests go, by the service's own names.
    EXPECT_TRUE(showsOn(QStringLiteral("Uses the next event with a physical location in the next 24 hours. Choose an "
                                       "origin before OpenStreetMap receives a route request.")));
    osm.configure(true, QStringLiteral("automobile"), 10);
    EXPECT_TRUE(showsOn(QStringLiteral(
        "The origin stays fixed until you replace it. Device location is requested once. The event location's text "
        "is sent to OpenStreetMap's Nominatim to find the place, and your origin and that place to OSRM for travel "
        "estimates; calendar notes and meeting links are not sent.")))
        << page.visibleTexts().join(u'\n').toStdString();
    // The link exists as soon as the service has an attribution; a shown route only changes its
    // visibility.
    ASSERT_NE(page.attributionLink(), nullptr);
    EXPECT_FALSE(page.attributionLink()->isVisibleTo(&page)) << "no route shown yet";

    // A route from it: credited to the service that answered, with the licence's attribution.
    TravelState state;
    state.enabled = true;
    state.available = true;
    state.eventTitle = QStringLiteral("Design review");
    state.destination = QStringLiteral("Main Street 1");
    state.travelSeconds = 600;
    state.updatedAt = time.now();
    state.leaveAt = time.now().addSecs(1800);
    // The estimate line takes its name from the state's source, so it is set here as CreditedMaps
    // would set it on a reply.
    state.source = QStringLiteral("OpenStreetMap");
    osm.publication().setRawState(state);
    EXPECT_TRUE(showsOn(QStringLiteral("Estimate by OpenStreetMap")));
    EXPECT_FALSE(showsOn(QStringLiteral("Estimate by Apple Maps")));
    ASSERT_TRUE(page.attributionLink()->isVisibleTo(&page));
    EXPECT_EQ(page.attributionLink()->text(), QStringLiteral("\u00a9 OpenStreetMap contributors"));

    // A click on it opens the copyright page.
    QTest::mouseClick(page.attributionLink(), Qt::LeftButton);
    // Comparing the whole list checks the address and that one click opens it exactly once.
    EXPECT_EQ(opener.opened(), QList<QUrl>{QUrl(QStringLiteral("https://www.openstreetmap.org/copyright"))});

    // The simulated host's stand-in asks for no attribution and offers no link.
    EXPECT_EQ(view->attributionLink(), nullptr);
}
