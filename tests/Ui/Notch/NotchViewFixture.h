/*
 * Puts a store into a known state for panel tests and draws a view of it into an image. The
 * activity helpers write through m_store, so a test has to start the store before calling them.
 * Timer and event times are taken from m_time, so a countdown moves only when a test advances that
 * clock.
 */
#pragma once

#include "Models/Preferences.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/CalendarActivity.h"
#include "Store/Store.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/Store/StoreFixture.h"
#include "Ui/Notch/NotchView.h"

#include <QtGui/QImage>

// A store with helpers that put the panel's activities in place: a HUD, a track, a timer run
// and a calendar event activity.
class NotchViewFixture : public StoreFixture
{
public:
    void showHUD(HUDKind kind = HUDKind::notification, const QString &title = QStringLiteral("Reminder"),
                 const QString &subtitle = QString())
    {
        HUD hud;
        hud.kind = kind;
        hud.title = title;
        hud.subtitle = subtitle;
        hud.symbol = QStringLiteral("bell.fill");
        m_store->activities().onHUD(hud);
        // A failure here returns from this helper only; the calling test carries on.
        ASSERT_TRUE(m_store->hud().has_value());
    }

    // Two tracks made here with different titles count as a song change, which brings up the peek
    // when peekOnSongChange is set.
    static MediaState track(const QString &title, bool playing = true)
    {
        MediaState state;
        state.title = title;
        state.artist = QStringLiteral("Artist");
        state.source = QStringLiteral("Music");
        state.available = true;
        state.isPlaying = playing;
        state.duration = 200;
        return state;
    }

    // A new now-playing snapshot and the turn of the run loop that delivers it.
    void play(const MediaState &state)
    {
        MediaControllerTestAccess::applyRemote(m_store->media(), state, 1.0);
        m_time.runPending();
    }

    void runTimer(double remaining, bool running = true)
    {
        TimerState timer;
        timer.running = running;
        timer.remaining = remaining;
        timer.duration = 300;
        // Only a running timer gets an end: 90 seconds left puts it 90000 ms after now.
        if (running) {
            timer.endsAt = m_time.now().addMSecs(qint64(remaining * 1000));
        }
        m_store->activities().timer().setState(timer, QUuid::createUuid());
    }

    void showEvent(EventActivity::Phase phase, qint64 remainingSeconds, const QString &title = QStringLiteral("Review"))
    {
        EventActivity activity;
        activity.event.id = QStringLiteral("E1");
        activity.event.title = title;
        activity.event.colorHex = QStringLiteral("#1E90FF");
        activity.event.start = m_time.now();
        activity.event.end = m_time.now().addSecs(1800);
        activity.phase = phase;
        // Stored as given, not worked out from start and end: startingSoon with 300 is spoken as
        // "starts in 5:00" although the event starts now.
        activity.remainingSeconds = remainingSeconds;
        m_store->activities().calendarActivity().setEventActivity(activity);
    }

    static Preferences visiblePreferences()
    {
        Preferences p;
        // Otherwise the idle clock would leave the whole surface transparent.
        p.hideWhenIdle = false;
        p.enableTimer = true;
        p.enableCalendar = true;
        return p;
    }

    static QImage render(NotchView &view)
    {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels, which would spoil alpha checks.
        image.fill(Qt::transparent);
        // Without DrawWindowBackground, the clear corners stay at alpha 0.
        view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};
