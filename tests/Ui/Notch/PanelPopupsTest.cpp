#include "Platform/Simulated/SimulatedApplications.h"
#include "Platform/Simulated/SimulatedAudioHardware.h"
#include "Platform/Simulated/SimulatedCalendarAuthorization.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/CalendarActivity.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Store/MediaPanel.h"
#include "TestSupport/CalendarEvents.h"
#include "TestSupport/QtMessageGuard.h"
#include "Ui/Activities/NotificationButton.h"
#include "Ui/Activities/TrayFileRow.h"
#include "Ui/Calendar/CalendarSchedule.h"
#include "Ui/Calendar/CalendarTextButton.h"
#include "Ui/Calendar/CalendarView.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Control/NotchPanelFixture.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Media/MediaTransport.h"
#include "Ui/Media/ScrollingMediaText.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/System/OutputControls.h"

#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QEnterEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSlider>

#include <gtest/gtest.h>

#include <functional>

// Menus and popovers opened inside the expanded notch panel, driven as a user drives them: real
// clicks on the panel's own controls and on the popups they open, delivered from inside a running
// event loop as the window system delivers them, then what the store and the screen show.

namespace {

using namespace std::chrono_literals;

// Monday 14 December 2026, the virtual clock's day, in UTC.
QDateTime today(int hour, int minute = 0) { return QDateTime(QDate(2026, 12, 14), QTime(hour, minute), Qt::UTC); }

// Input from inside a running event loop; the loop then runs what the input posted (a closed menu
// deleting itself, calls queued behind it) before this returns.
void asUser(const std::function<void()> &input)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        input();
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

void click(QWidget *widget, Qt::MouseButton button = Qt::LeftButton, std::optional<QPoint> at = std::nullopt)
{
    ASSERT_NE(widget, nullptr);
    asUser([&] { QTest::mouseClick(widget, button, {}, at.value_or(widget->rect().center())); });
}

// Clicks through the open menu: each title names an entry of the menu open at that step, so
// {"Playback Speed", "1.5×"} opens the submenu and chooses in it.
void choose(const QStringList &path)
{
    for (const QString &title : path) {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu open to choose " << title.toStdString();
        QAction *found = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->text().replace(QStringLiteral("&&"), QStringLiteral("&")) == title)
                found = action;
        }
        ASSERT_NE(found, nullptr) << title.toStdString();
        ASSERT_TRUE(found->isEnabled()) << title.toStdString();
        click(menu, Qt::LeftButton, menu->actionGeometry(found).center());
    }
}

// The text of a label drawn in a grab: how light its lightest and darkest pixels are, and how
// light the fill behind it is (its top left pixel).
struct Ink
{
    double lightest = 0;
    double darkest = 1;
    double fill = 0;
};

Ink inkOf(const QImage &image, const QRect &rect)
{
    Ink ink;
    ink.fill = image.pixelColor(rect.topLeft()).lightnessF();
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const double lightness = image.pixelColor(x, y).lightnessF();
            ink.lightest = std::max(ink.lightest, lightness);
            ink.darkest = std::min(ink.darkest, lightness);
        }
    }
    return ink;
}

class PanelPopupsTest : public NotchPanelFixture
{
protected:
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};
    // A closing popup hands activation back to the panel window, which takes none.
    ExpectQtMessage m_activation{QStringLiteral("requestActivate\\(\\) called for .*NotchPanel"), 0};

    // The store and its panel with these preferences, the pointer where the test puts it.
    void open(const Preferences &preferences = Preferences())
    {
        startPanel(notchedDisplay(), preferences);
        m_controller->pointerLocation = [this] { return m_pointer; };
        settle();
    }

    // The panel expanded on the tab, with the pointer resting on it as the window system reports.
    void expandUnderPointer(Tab tab)
    {
        m_store->selectTab(tab, true);
        settle();
        ASSERT_TRUE(m_store->isExpanded());
        NotchPanel *notch = panel();
        ASSERT_NE(notch, nullptr);
        m_pointer = notch->mapToGlobal(QPoint(notch->width() / 2, notch->height() / 2));
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(m_pointer));
        QCoreApplication::sendEvent(notch->content(), &enter);
        settle();
    }

    // The popup now open takes the pointer: the window system reports that it left the panel,
    // and the pointer comes to rest on a part of the popup that lies beyond the panel.
    void restOn(QWidget *popup)
    {
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->isVisible());
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(panel()->content(), &leave);
        const QRect area = popup->geometry().adjusted(12, 12, -12, -12);
        const QRect notch = panel()->geometry();
        for (const QPoint corner : {area.bottomLeft(), area.bottomRight(), area.topLeft(), area.topRight()}) {
            if (!notch.contains(corner)) {
                m_pointer = corner;
                return;
            }
        }
        FAIL() << "the popup lies within the panel";
    }

    ExpandedFrame *frame() const { return hosted() ? hosted()->expandedFrame() : nullptr; }
    template<class View> View *shown() const { return hosted() ? hosted()->findChild<View *>() : nullptr; }

    // A track from a player that the simulated host lists as a running application.
    void playTrack()
    {
        ASSERT_TRUE(m_host.applyScenario(R"({
          "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501,
                            "path": "/Applications/Music.app"}],
          "nowPlaying": {
            "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true,
            "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                     "PlaybackRate": 1, "DefaultPlaybackRate": 1, "ContentItemIdentifier": "A1"},
            "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack",
                         {"command": "ChangePlaybackRateCommand", "enabled": true,
                          "options": {"kMRMediaRemoteCommandInfoSupportedPlaybackRates": [0.5, 1, 1.5, 2]}}]
          }
        })"));
    }

    QPoint m_pointer{-5000, -5000};
};

} // namespace

// --- Menus run the entry chosen

TEST_F(PanelPopupsTest, TheSectionsMenuRunsTheChosenEntry)
{
    struct Case
    {
        const char *entry;
        std::function<bool(const Store &)> shows;
    };
    const Case cases[] = {
        {"Calendar", [](const Store &s) { return s.visibleTab() == Tab::calendar; }},
        {"Settings\u2026", [](const Store &s) { return s.settingsVisible(); }},
        {"Collapse", [](const Store &s) { return !s.isExpanded(); }},
    };
    Preferences p;
    p.expandOnHover = false;
    p.collapseDelay = 3;
    for (const Case &c : cases) {
        open(p);
        m_store->expand();
        settle();
        ASSERT_EQ(m_store->visibleTab(), Tab::media) << c.entry;
        ASSERT_NE(frame(), nullptr) << c.entry;
        click(frame()->sectionsButton());
        choose({QString::fromUtf8(c.entry)});
        settle();
        EXPECT_TRUE(c.shows(*m_store)) << c.entry;
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << c.entry << ": the menu closed";
        TearDown();
    }
}

TEST_F(PanelPopupsTest, WithoutATrayTheSectionsMenuQuits)
{
    Preferences p;
    p.expandOnHover = false;
    p.collapseDelay = 3;
    open(p);
    int quits = 0;
    bool tray = false;
    // As the application sets them: the status menu in a tray has Quit whenever a tray shows it.
    m_store->onQuit = [&quits] { ++quits; };
    m_store->offersQuit = [&tray] { return !tray; };
    m_store->expand();
    settle();
    ASSERT_NE(frame(), nullptr);

    click(frame()->sectionsButton());
    choose({QStringLiteral("Quit Tessaryn")});
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    tray = true;
    click(frame()->sectionsButton());
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction *action : menu->actions())
        titles.append(action->text());
    EXPECT_FALSE(titles.contains(QStringLiteral("Quit Tessaryn"))) << titles.join(u',').toStdString();
    EXPECT_EQ(titles.last(), QStringLiteral("Collapse"));
    asUser([menu] { menu->close(); });
    m_store->onQuit = nullptr;
    m_store->offersQuit = nullptr;
}

TEST_F(PanelPopupsTest, ThePlaybackActionsMenuRunsTheChosenEntryAndSubmenuChoice)
{
    playTrack();
    open();
    m_store->selectTab(Tab::media, true);
    settle();
    auto *media = shown<MediaSurface>();
    ASSERT_NE(media, nullptr);
    ASSERT_NE(media->actionsButton(), nullptr);

    click(media->actionsButton());
    choose({QStringLiteral("Open Player")});
    EXPECT_EQ(m_host.applications().opened(), QList<QString>{QStringLiteral("/Applications/Music.app")})
        << "the player is opened";

    const qsizetype sent = m_host.nowPlaying().sentCommands().size();
    click(media->actionsButton());
    choose({QStringLiteral("Playback Speed"), QLocale().toString(1.5) + QStringLiteral("×")});
    EXPECT_GT(m_host.nowPlaying().sentCommands().size(), sent) << "the new speed is sent to the player";
}

TEST_F(PanelPopupsTest, AFailedControlAsksToRetryFromThePlayerAndAFailedOpenPlayerSaysWhyInFull)
{
    // A player that takes no command and that can be neither brought forward nor launched.
    const QString launchError = QStringLiteral("The application's package is damaged and cannot be started again.");
    ASSERT_TRUE(m_host.applyScenario(QStringLiteral(R"({
      "applications": [{"bundleID": "com.apple.Music", "name": "Music", "pid": 501, "activates": false,
                        "path": "/Applications/Music.app", "launchError": "%1"}],
      "nowPlaying": {
        "bundleID": "com.apple.Music", "pid": 501, "isPlaying": true, "acceptCommands": false,
        "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                 "PlaybackRate": 1, "ContentItemIdentifier": "A1"},
        "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack"]
      }
    })")
                                         .arg(launchError)
                                         .toUtf8()));
    open();
    expandUnderPointer(Tab::media);
    auto *media = shown<MediaSurface>();
    ASSERT_NE(media, nullptr);
    const ScrollingMediaText *subtitle = media->details()->subtitleLine();
    ASSERT_EQ(subtitle->text(), QStringLiteral("Miles Davis"));
    const QString refused = QStringLiteral("The player rejected the media command.");
    const QString cannotOpen = QStringLiteral("Could not open the media source: ") + launchError;

    // Each step is a click in the open panel, then what the line under the title says, its
    // tooltip, and that it stands still in orange.
    const struct
    {
        const char *step;
        std::function<void()> act;
        QString error;
        QString text;
    } steps[] = {
        {"next track refused", [&] { click(media->transport()->nextButton()); }, refused,
         QStringLiteral("Open player to retry controls")},
        {"Open Player from the menu fails",
         [&] {
             click(media->actionsButton());
             choose({QStringLiteral("Open Player")});
         },
         cannotOpen, cannotOpen},
        {"play refused after it", [&] { click(media->transport()->playPauseButton()); }, refused,
         QStringLiteral("Open player to retry controls")},
        {"the cover, which opens the player, fails", [&] { click(media->artworkButton()); }, cannotOpen, cannotOpen},
    };
    for (const auto &step : steps) {
        step.act();
        // The answers due now, not the next reading, which may end the notice.
        m_time.runPending();
        QCoreApplication::processEvents();
        ASSERT_EQ(m_store->mediaPanel().errorMessage(), step.error) << step.step;
        EXPECT_EQ(subtitle->text(), step.text) << step.step;
        EXPECT_EQ(subtitle->toolTip(), step.error) << step.step;
        EXPECT_EQ(subtitle->color(), NotchStyle::systemOrange()) << step.step;
        EXPECT_FALSE(subtitle->allowsAnimation()) << step.step;
    }

    // The long reason does not fit its line: it ends in "…" inside the panel; its tooltip holds
    // the whole of it.
    ASSERT_EQ(subtitle->text(), cannotOpen);
    const QString shown = subtitle->shownText();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(cannotOpen.startsWith(shown.chopped(1))) << shown.toStdString();
    const QRect line(subtitle->mapTo(panel(), QPoint(0, 0)), subtitle->size());
    EXPECT_TRUE(panel()->rect().contains(line)) << "the line lies outside the panel";

    // A command that goes through ends the notice.
    ASSERT_TRUE(m_host.applyScenario(R"({"nowPlaying": {"acceptCommands": true}})"));
    click(media->transport()->playPauseButton());
    m_time.runPending();
    EXPECT_FALSE(m_store->mediaPanel().errorMessage());
    EXPECT_EQ(subtitle->text(), QStringLiteral("Miles Davis"));
}

TEST_F(PanelPopupsTest, TheTrayRowMenuRemovesTheFileItWasOpenedOn)
{
    const QString path = m_root.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    Preferences p;
    p.enableFileTray = true;
    open(p);
    m_store->activities().tray().addFiles({QUrl::fromLocalFile(path)});
    m_store->selectTab(Tab::files, true);
    settle();
    auto *row = shown<TrayFileRow>();
    ASSERT_NE(row, nullptr);

    // The window turns a right click into a request for the context menu.
    click(row, Qt::RightButton);
    asUser([row] {
        const QPoint at = row->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
        QCoreApplication::sendEvent(row, &request);
    });
    choose({QStringLiteral("Remove from Tray")});
    settle();
    EXPECT_TRUE(m_store->activities().tray().files().isEmpty());
    EXPECT_EQ(shown<TrayFileRow>(), nullptr) << "the row is gone with its file";
}

// --- The panel stays open under its popups

TEST_F(PanelPopupsTest, AHUDDoesNotCollapseThePanelUnderTheOutputPopover)
{
    struct Case
    {
        const char *name;
        std::function<void(QWidget &popover)> act;
    };
    const Case cases[] = {
        {"the volume slider is dragged",
         [](QWidget &popover) {
             QSlider *slider = popover.findChild<OutputControls *>()->volumeSlider();
             ASSERT_NE(slider, nullptr);
             const int y = slider->height() / 2;
             asUser([&] { QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(slider->width() / 5, y)); });
         }},
        {"the mute button is clicked",
         [](QWidget &popover) {
             for (IconButton *button : popover.findChildren<IconButton *>()) {
                 if (button->label() == QStringLiteral("Mute"))
                     click(button);
             }
         }},
        {"a notification arrives",
         [this](QWidget &) {
             HUD hud;
             hud.kind = HUDKind::notification;
             hud.title = QStringLiteral("Build finished");
             hud.symbol = QStringLiteral("bell.fill");
             m_store->activities().onHUD(hud);
         }},
    };
    for (const Case &c : cases) {
        playTrack();
        open();
        expandUnderPointer(Tab::media);
        auto *media = shown<MediaSurface>();
        ASSERT_NE(media, nullptr) << c.name;
        click(media->transport()->outputButton());
        QWidget *popover = QApplication::activePopupWidget();
        restOn(popover);
        const SystemState before = m_store->system().state();

        c.act(*popover);
        m_time.runPending();
        ASSERT_TRUE(m_store->hud().has_value()) << c.name << ": a HUD is up";
        m_time.advance(2s);
        QCoreApplication::processEvents();
        EXPECT_TRUE(m_store->isExpanded()) << c.name;
        EXPECT_EQ(QApplication::activePopupWidget(), popover) << c.name << ": the popover stays open";

        if (QString::fromUtf8(c.name).contains(QStringLiteral("dragged"))) {
            // The drag goes on: a further step is written too.
            QSlider *slider = popover->findChild<OutputControls *>()->volumeSlider();
            const double first = m_store->system().state().volume;
            EXPECT_NE(first, before.volume);
            asUser([&] { QTest::mouseMove(slider, QPoint(slider->width() * 4 / 5, slider->height() / 2)); });
            asUser([&] {
                QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() * 4 / 5, slider->height() / 2));
            });
            m_time.runPending();
            EXPECT_GT(m_store->system().state().volume, first) << "the drag went on";
        }
        if (QWidget *open = QApplication::activePopupWidget())
            open->close();
        TearDown();
    }
}

TEST_F(PanelPopupsTest, TheNotificationPopoverKeepsThePanelOpenWhileThePointerRestsOnIt)
{
    open();
    expandUnderPointer(Tab::media);
    ASSERT_NE(frame(), nullptr);
    // Watched: a collapse takes the control row away with the bell.
    const QPointer<NotificationButton> bell = frame()->bell();
    ASSERT_TRUE(bell->isVisible());
    click(bell->button());
    restOn(bell->popover());
    m_time.advance(2s);
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_store->isExpanded());
    ASSERT_FALSE(bell.isNull());
    EXPECT_TRUE(bell->isPresented());
    ASSERT_NE(bell->popover(), nullptr);
    EXPECT_TRUE(bell->popover()->isVisible());

    // Closed, the pointer is found off the panel and the panel collapses after its delay.
    bell->setPresented(false);
    QCoreApplication::processEvents();
    m_time.advance(1s);
    EXPECT_FALSE(m_store->isExpanded());
}

TEST_F(PanelPopupsTest, TheCondensedScheduleStaysOpenBesideAPlayingTrack)
{
    m_bundleInfo.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your day."));
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    m_host.calendarStore().setCalendars(
        {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(0x34, 0x78, 0xF6)}});
    m_host.calendarStore().setEvents({calendarEvent(QStringLiteral("review"), QStringLiteral("work"), today(15),
                                                    today(16), QStringLiteral("Design review"))});
    playTrack();
    Preferences p;
    p.expandedLayout = QStringLiteral("duo");
    open(p);
    expandUnderPointer(Tab::media);
    const QPointer<CalendarView> calendar = shown<CalendarView>();
    ASSERT_NE(calendar, nullptr);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !m_store->activities().calendarActivity().isRefreshingCalendar(); }, 5000));
    ASSERT_NE(calendar->summaryButton(), nullptr);

    // A click on the day's first title opens the schedule, and it stays while the track plays on
    // and the pointer rests on it, as the bell's popover does.
    click(calendar->summaryButton());
    const QPointer<QWidget> popover = calendar->condensedPopover();
    ASSERT_NE(popover, nullptr);
    restOn(popover);
    for (int second = 0; second < 3; ++second) {
        m_time.advance(1s);
        QTest::qWait(50);
    }
    ASSERT_TRUE(m_store->isExpanded());
    ASSERT_FALSE(calendar.isNull());
    ASSERT_FALSE(popover.isNull());
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(calendar->condensedPopover(), popover.data());
}

// --- Popups are dark as a whole

TEST_F(PanelPopupsTest, TheCondensedScheduleDrawsItsRowsLightOnDark)
{
    m_bundleInfo.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your day."));
    m_host.calendarAuthorization().setStatus(CalendarAuthorizationStatus::fullAccess);
    m_host.calendarStore().setCalendars(
        {{QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("iCloud"), QColor(0x34, 0x78, 0xF6)}});
    m_host.calendarStore().setEvents({calendarEvent(QStringLiteral("review"), QStringLiteral("work"), today(15),
                                                    today(16), QStringLiteral("Design review"))});
    playTrack();
    Preferences p;
    p.expandedLayout = QStringLiteral("duo");
    open(p);
    expandUnderPointer(Tab::media);
    auto *calendar = shown<CalendarView>();
    ASSERT_NE(calendar, nullptr);
    ASSERT_NE(calendar->summaryButton(), nullptr) << "condensed beside the media";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !m_store->activities().calendarActivity().isRefreshingCalendar(); }, 5000));

    click(calendar->summaryButton());
    QWidget *popover = calendar->condensedPopover();
    ASSERT_NE(popover, nullptr);
    restOn(popover);
    ASSERT_NE(calendar->popoverSchedule(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !calendar->popoverSchedule()->rows().isEmpty(); }, 5000));
    CalendarScheduleRow *row = calendar->popoverSchedule()->rows().first();
    QCoreApplication::processEvents();

    const QImage drawn = popover->grab().toImage();
    const QRect rowRect(row->mapTo(popover, QPoint(0, 0)) * drawn.devicePixelRatio(),
                        row->size() * drawn.devicePixelRatio());
    // Past the calendar's colour bar: the title and time.
    const Ink ink = inkOf(drawn, rowRect.adjusted(12, 1, -1, -1));
    EXPECT_LT(ink.fill, 0.15) << "the row lies dark on the black popover";
    EXPECT_GT(ink.lightest, 0.8) << "its texts are light";
    EXPECT_TRUE(m_store->isExpanded()) << "and the panel stays open under it";
}
