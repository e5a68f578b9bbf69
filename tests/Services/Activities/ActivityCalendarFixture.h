/*
 * Builds an activity controller whose clock, permission, store and URL opener are members the test
 * can change while it runs. A test usually fills the store, calls make(), triggers a refresh and
 * calls settle() before looking at results. Lists sent for routing and HUDs are recorded in routed
 * and huds in the order they arrive. Controllers made in one test share the data directory, so
 * settings saved by the first are found by the next.
 */
#pragma once

// The activity controller over the simulated calendar store and virtual time, for the calendar
// tests: a fixed UTC calendar starting the week on Monday, and the saved files in a temporary
// data directory.

#include "Models/HUD.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedCalendarStore.h"
#include "Platform/Simulated/SimulatedUrlOpener.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/CalendarActivity.h"
#include "TestSupport/CalendarEvents.h"
#include "TestSupport/FakePlatform.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using Event = SimulatedCalendarStore::Event;

// Monday 14 December 2026, 09:00 UTC: the virtual clock's start.
inline QDateTime at(int day, int hour, int minute = 0, int month = 12)
{
    // The year is fixed, so at(20, 9, 0, 1) is 20 January 2026, eleven months before the clock's
    // start and not the month after it.
    return QDateTime(QDate(2026, month, day), QTime(hour, minute), Qt::UTC);
}

// The location is built from the id, so "standup" gets "Room standup". That gives the redaction
// test a detail to look for.
inline Event event(const QString &id, const QString &calendar, const QDateTime &start, const QDateTime &end)
{
    Event made = calendarEvent(id, calendar, start, end);
    made.first.location = QStringLiteral("Room ") + id;
    return made;
}

inline QStringList titles(const QList<CalendarEvent> &events) { return eventTitles(events); }

inline BundleInfo bundle(bool usageDescription = true)
{
    QVariantMap info;
    if (usageDescription)
        info.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your next event."));
    return BundleInfo(info);
}

class ActivityCalendarTest : public ::testing::Test
{
protected:
    ActivityCalendarTest()
    {
        store.setCalendars({{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(Qt::red)},
                            {QStringLiteral("home"), QStringLiteral("Home"), QStringLiteral("iCloud"), std::nullopt}});
        authorization.setStatus(CalendarAuthorizationStatus::fullAccess);
    }

    // The new controller is built before the assignment destroys the old one, and references from
    // an earlier make() dangle afterwards. A test that needs the old one gone first calls
    // controller.reset().
    ActivityController &make(BundleInfo info = bundle())
    {
        Platform platform;
        platform.workspace = &workspace;
        platform.calendarAuthorization = &authorization;
        platform.calendarStore = &store;
        platform.urlOpener = &urlOpener;
        platform.applications = applications;
        controller = std::make_unique<ActivityController>(time, time, platform, std::move(info), directory());
        // The calendar system is set before the day is worked out, so that today is a UTC day and
        // does not depend on the zone of the machine running the tests.
        controller->calendarActivity().setCalendarSystem({QTimeZone::utc(), Qt::Monday});
        controller->calendarActivity().updateCalendarDay();
        controller->onRoutingEvents = [this](const QList<CalendarEvent> &events) { routed.append(events); };
        controller->onHUD = [this](const HUD &hud) { huds.append(hud); };
        return *controller;
    }

    QString directory() const { return root.path() + QStringLiteral("/data"); }
    QString settingsPath() const { return directory() + QStringLiteral("/calendar-settings.json"); }
    void writeSettings(const QByteArray &bytes) const
    {
        PrivateFiles::makeDirectory(directory(), 0700);
        PrivateFiles::writeFile(settingsPath(), bytes);
    }

    // Lets the debounce pass and waits for the read to come back.
    bool settle()
    {
        using namespace std::chrono_literals;
        // Virtual time only gets the read started. Its result comes back through Qt's event loop
        // in real time, hence the second wait, which gives up after 5 seconds and returns false.
        time.advance(120ms);
        return QTest::qWaitFor([&] { return !controller->calendarActivity().isRefreshingCalendar(); }, 5000);
    }

    QTemporaryDir root;
    VirtualTime time;
    // The host's installed applications, where a test gives them.
    Applications *applications = nullptr;
    FakeWorkspace workspace;
    SimulatedCalendarAuthorization authorization{time};
    SimulatedCalendarStore store;
    SimulatedUrlOpener urlOpener;
    // Members are destroyed in reverse order of declaration, so the controller goes before the
    // clock and the services it was given pointers to.
    std::unique_ptr<ActivityController> controller;
    QList<QList<CalendarEvent>> routed;
    QList<HUD> huds;
};
