#include "TestSupport/App/ScenarioAppTest.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

// The built program following a scenario event with a place: the route stand-in answers, the
// state carries the leave time and the "Time to leave" indicator is raised once.

namespace {

constexpr const char *TravelScenario = R"({
  "calendarAuthorization": "fullAccess",
  "calendar": {"calendars": [{"id": "work", "title": "Work"}],
               "events": [{"id": "review", "calendar": "work", "title": "Design review", "start": "now+25m",
                           "end": "now+60m", "location": "Main Street 1, Berlin"}]},
  "maps": {"travelSeconds": 1200}
})";

// Alerts on, driving with a 10-minute buffer, an origin in Berlin: the leave time lies five
// minutes back, so the first evaluation with a route raises the alert.
constexpr const char *TravelSettings =
    R"({"enabled":true,"mode":"automobile","bufferMinutes":10,"notifiedDeadlines":{},)"
    R"("origin":{"latitude":52.52,"longitude":13.405,"source":"manual","consented":true,"selectedAt":787000000}})";

class TravelScenarioAppTest : public ScenarioAppTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        m_scenario = m_root.path() + QStringLiteral("/scenario.json");
        write(TravelScenario);
        m_session = std::make_unique<ControlSession>(m_root.path());
        PrivateFiles::writeFile(m_session->dataDirectory() + QStringLiteral("/travel-settings.json"), TravelSettings);
        m_session->process().environment().insert(QStringLiteral("TESSARYN_SIMULATION"), m_scenario);
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    QJsonObject travel() { return m_session->state().value(QStringLiteral("travel")).toObject(); }
};

} // namespace

TEST_F(TravelScenarioAppTest, TheStateCarriesTheLeaveTimeAndTheAlertShowsOnce)
{
    // The indicator shows only for its duration: catch it while it is there.
    QJsonObject hud;
    ASSERT_TRUE(AppProcess::waitUntil(
        [&] {
            hud = m_session->state().value(QStringLiteral("hud")).toObject();
            return hud.value(QStringLiteral("title")).toString() == QStringLiteral("Time to leave");
        },
        15000))
        << QJsonDocument(travel()).toJson().toStdString();
    EXPECT_EQ(hud.value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Design review · 20 min drive + 10 min buffer"));
    EXPECT_EQ(hud.value(QStringLiteral("kind")).toString(), QStringLiteral("notification"));

    const QJsonObject state = travel();
    EXPECT_TRUE(state.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(state.value(QStringLiteral("available")).toBool());
    EXPECT_EQ(state.value(QStringLiteral("eventTitle")).toString(), QStringLiteral("Design review"));
    EXPECT_EQ(state.value(QStringLiteral("destination")).toString(), QStringLiteral("Main Street 1, Berlin"));
    EXPECT_EQ(state.value(QStringLiteral("travelSeconds")).toDouble(), 1200);
    EXPECT_EQ(state.value(QStringLiteral("source")).toString(), QStringLiteral("Simulated Maps"));
    const QDateTime leaveAt = QDateTime::fromString(state.value(QStringLiteral("leaveAt")).toString(), Qt::ISODate);
    ASSERT_TRUE(leaveAt.isValid()) << QJsonDocument(state).toJson().toStdString();
    EXPECT_NEAR(double(QDateTime::currentDateTimeUtc().secsTo(leaveAt)), -5 * 60, 30);

    // Recorded in the settings file, so the same occurrence is never alerted again.
    const QJsonObject saved = QJsonDocument::fromJson(PrivateFiles::readFile(m_session->dataDirectory()
                                                                             + QStringLiteral("/travel-settings.json")))
                                  .object();
    EXPECT_EQ(saved.value(QStringLiteral("notifiedDeadlines")).toObject().size(), 1);
}
