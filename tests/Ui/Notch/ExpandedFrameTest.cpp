/*
 * Checks the expanded panel: its control row, its sections menu, the section shown for each tab
 * and the fade between sections. The tests expand a store, build a NotchView on it and work
 * through the ExpandedFrame inside, changing tabs, preferences and HUDs on the store and reading
 * the result back from the frame. Menu entries carry their own actions, so running one is tested
 * by its effect on the store. While a fade runs the frame holds two sections, the current and the
 * outgoing one, and the last test follows both until the old widget is destroyed.
 */
#include "Ui/Notch/ExpandedFrame.h"

#include "Ui/Activities/FileSurface.h"
#include "Ui/Activities/NotificationButton.h"
#include "Ui/Activities/TimerSurface.h"
#include "Ui/Calendar/CalendarView.h"
#include "Ui/Common/EmptySurface.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PillButton.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Notch/NotchViewFixture.h"
#include "Ui/System/SystemIndicators.h"

#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <limits>

namespace {

class ExpandedFrameTest : public NotchViewFixture
{
public:
    // Expands the store before the view is built, so the expanded size and frame are there from
    // the start. The view is not shown: tests that ask for isVisible() or final geometry call
    // show() themselves, because a Qt child is visible only when its window is.
    std::unique_ptr<NotchView> expandedView(const Preferences &p)
    {
        startStore(p);
        m_store->expand();
        auto view = std::make_unique<NotchView>(*m_store, QSizeF(190, 32));
        view->resize(NotchView::desiredSize(*m_store, QSizeF(190, 32), std::nullopt).toSize());
        return view;
    }

    // Reduces a menu to its titles for comparison; an entry without a title is a separator and
    // becomes "---".
    static QStringList titles(const QList<ExpandedFrame::MenuEntry> &entries)
    {
        QStringList out;
        for (const ExpandedFrame::MenuEntry &entry : entries) {
            out.append(entry.title.isEmpty() ? QStringLiteral("---") : entry.title);
        }
        return out;
    }

    // The file tray is switched on in addition to the fixture's preferences, which is what brings
    // the Files tab into the menu.
    static Preferences allTabs()
    {
        Preferences p = visiblePreferences();
        p.enableFileTray = true;
        return p;
    }
};

} // namespace

TEST_F(ExpandedFrameTest, HUDTextAndHelp)
{
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        std::optional<double> value;
        const char *expected;
    };
    // The value is a fraction shown as a whole percentage, limited to 0 to 100. A half rounds up,
    // so 0.125 gives 13, not a number gives 0, and no value at all leaves just the title.
    const Case cases[] = {{0.42, "Volume 42%"}, {0.125, "Volume 13%"}, {1.5, "Volume 100%"},
                          {-0.2, "Volume 0%"},  {NaN, "Volume 0%"},    {std::nullopt, "Volume"}};
    for (const Case &c : cases) {
        HUD hud;
        hud.title = QStringLiteral("Volume");
        hud.value = c.value;
        EXPECT_EQ(ExpandedFrame::hudText(hud), QString::fromUtf8(c.expected));
    }
    HUD hud;
    hud.title = QStringLiteral("Volume");
    hud.subtitle = QStringLiteral("Speakers");
    EXPECT_EQ(ExpandedFrame::hudHelp(hud), QStringLiteral("Volume · Speakers"));
    // With one part empty the separator has to go too, so the help is not left starting with a
    // dot.
    hud.title.clear();
    EXPECT_EQ(ExpandedFrame::hudHelp(hud), QStringLiteral("Speakers"));
}

TEST_F(ExpandedFrameTest, ControlRowShowsTheHUDInPlaceOfTheIndicatorsAndTheBellByPreference)
{
    Preferences p = allTabs();
    const auto view = expandedView(p);
    view->show();
    ExpandedFrame *frame = view->expandedFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->controlRow()->height(), 18);
    // The label exists only while a HUD is up, so its absence is tested as null and not as a
    // hidden widget.
    EXPECT_EQ(frame->hudLabel(), nullptr);
    EXPECT_TRUE(frame->indicators()->isVisible());
    EXPECT_TRUE(frame->bell()->isVisible());
    EXPECT_EQ(frame->sectionsButton()->label(), QStringLiteral("Tessaryn sections and settings"));
    EXPECT_EQ(frame->sectionsButton()->size(), QSize(24, 18));

    showHUD(HUDKind::brightness, QStringLiteral("Brightness"), QStringLiteral("Built-in display"));
    ASSERT_NE(frame->hudLabel(), nullptr);
    EXPECT_TRUE(frame->hudLabel()->isVisible());
    EXPECT_FALSE(frame->indicators()->isVisible());
    EXPECT_EQ(frame->hudLabel()->toolTip(), QStringLiteral("Brightness · Built-in display"));
    EXPECT_EQ(frame->hudLabel()->findChild<QLabel *>()->text(), QStringLiteral("Brightness"));
    // The HUD sits at the row's leading edge, the menu at its trailing edge.
    EXPECT_EQ(frame->hudLabel()->x(), 0);
    // QRect::right() is the last pixel inside the rectangle, so a widget flush with the edge ends
    // at the width minus one.
    EXPECT_EQ(frame->sectionsButton()->geometry().right(), frame->controlRow()->width() - 1);

    // Long enough for the HUD to run out by itself; the indicators must then return without any
    // further call.
    m_time.advanceSeconds(10);
    ASSERT_FALSE(m_store->hud().has_value());
    EXPECT_EQ(frame->hudLabel(), nullptr);
    EXPECT_TRUE(frame->indicators()->isVisible());

    p.enableNotifications = false;
    m_store->setPreferences(p);
    EXPECT_FALSE(frame->bell()->isVisible());
}

TEST_F(ExpandedFrameTest, SectionsMenuListsEnabledTabsThenRestoreSettingsAndCollapse)
{
    struct Case
    {
        const char *name;
        std::function<void(Preferences &)> change;
        QStringList expected;
    };
    // Every menu ends with these entries, whichever tabs are enabled; with no tab at all they are
    // the whole menu.
    const QStringList tail{QStringLiteral("---"), QStringLiteral("Settings\u2026"), QStringLiteral("Collapse")};
    // The duo layout renames only the first entry, because the calendar keeps a tab of its own.
    // When the calendar is disabled there is nothing to pair the media with, and the entry reads
    // "Media" again.
    const Case cases[] = {
        {"every tab", [](Preferences &) {}, QStringList{"Media", "Calendar", "Files", "Timer"} + tail},
        {"duo layout", [](Preferences &p) { p.expandedLayout = QStringLiteral("duo"); },
         QStringList{"Media & Calendar", "Calendar", "Files", "Timer"} + tail},
        {"duo without the calendar",
         [](Preferences &p) {
             p.expandedLayout = QStringLiteral("duo");
             p.enableCalendar = false;
         },
         QStringList{"Media", "Files", "Timer"} + tail},
        {"no tab", [](Preferences &p) { p.enableMedia = p.enableCalendar = p.enableFileTray = p.enableTimer = false; },
         tail},
    };
    for (const Case &c : cases) {
        Preferences p = allTabs();
        c.change(p);
        const auto view = expandedView(p);
        ASSERT_NE(view->expandedFrame(), nullptr) << c.name;
        EXPECT_EQ(titles(view->expandedFrame()->menuEntries()), c.expected) << c.name;
        m_store.reset();
    }

    // Choosing a tab selects it and keeps the panel expanded; Collapse collapses it.
    const auto view = expandedView(allTabs());
    // The list is taken once and used twice. Index 3 is Timer, after Media, Calendar and Files,
    // and the last entry must still work after the tab has changed.
    QList<ExpandedFrame::MenuEntry> entries = view->expandedFrame()->menuEntries();
    entries.at(3).run();
    EXPECT_EQ(m_store->visibleTab(), Tab::timer);
    EXPECT_TRUE(m_store->isExpanded());
    entries.last().run();
    EXPECT_FALSE(m_store->isExpanded());
}

TEST_F(ExpandedFrameTest, RestoreEntryOnlyWhileADismissalCanBeRestored)
{
    startStore(visiblePreferences());
    // A running timer provides something to dismiss; without a dismissal the menu has no restore
    // entry.
    runTimer(120);
    const std::optional<QString> target = m_store->compactDismissTarget();
    ASSERT_TRUE(target.has_value());
    ASSERT_TRUE(m_store->dismissCompactActivity(*target));
    m_store->expand();
    NotchView view(*m_store, QSizeF(190, 32));
    const QList<ExpandedFrame::MenuEntry> entries = view.expandedFrame()->menuEntries();
    const QStringList shown = titles(entries);
    ASSERT_TRUE(shown.contains(QStringLiteral("Restore Timer Activity"))) << shown.join(u',').toStdString();
    // Found by title, since its place depends on how many tabs come before it. Running it both
    // brings the timer back and collapses the panel, so the restored activity can be seen.
    entries.at(shown.indexOf(QStringLiteral("Restore Timer Activity"))).run();
    EXPECT_FALSE(m_store->isExpanded());
    EXPECT_EQ(m_store->compactActivity(), CompactActivity::timer);
}

TEST_F(ExpandedFrameTest, EverySectionShowsItsSurfaceAndTheEmptyStateOpensSettings)
{
    Preferences p = allTabs();
    const auto view = expandedView(p);
    ExpandedFrame *frame = view->expandedFrame();
    ASSERT_NE(frame, nullptr);
    // Framed 20 points in from the sides, the section area 16 points under the notch.
    view->show();
    // The section is nested inside the frame, so its corner is mapped into the frame's
    // coordinates: 20 from the side, and the notch height of 32 plus 16 from the top.
    EXPECT_EQ(frame->section()->mapTo(frame, QPoint(0, 0)), QPoint(20, 32 + 16));
    EXPECT_EQ(frame->section()->width(), frame->width() - 40);
    // The row ends 10 points above the frame's lower edge; the extra one is there because bottom()
    // names the last row of pixels inside.
    EXPECT_EQ(frame->controlRow()->geometry().bottom(), frame->height() - 10 - 1);
    EXPECT_EQ(frame->controlRow()->y() - frame->section()->mapTo(frame, QPoint(0, 0)).y() - frame->section()->height(),
              6);

    const auto select = [&](Tab tab) {
        m_store->selectTab(tab, false);
        // Sections fade through stills the frame paints: a graphics effect would keep the pixmap
        // cache's flush timer waking the program long after the panel closed.
        EXPECT_TRUE(view->findChildren<QGraphicsEffect *>().isEmpty());
        // Looked up again on each call because a tab change replaces the section. During a fade
        // this is already the incoming one, so no waiting is needed.
        return view->expandedFrame()->section();
    };
    auto *media = qobject_cast<MediaSurface *>(select(Tab::media));
    ASSERT_NE(media, nullptr);
    EXPECT_FALSE(media->condensed());
    EXPECT_FALSE(media->locked());
    EXPECT_NE(qobject_cast<CalendarView *>(select(Tab::calendar)), nullptr);
    EXPECT_NE(qobject_cast<FileSurface *>(select(Tab::files)), nullptr);
    auto *timer = qobject_cast<TimerSurface *>(select(Tab::timer));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->presets(), (QList<double>{60, 300, 900, 1500}));
    EXPECT_EQ(timer->color(), view->tint());
    EXPECT_FALSE(timer->reduceMotion());
    // A preference the section is built with rebuilds it in place.
    p.reduceMotion = true;
    p.accent = QStringLiteral("purple");
    m_store->setPreferences(p);
    // The earlier timer pointer belongs to the section that was rebuilt, so it is replaced before
    // anything is read from it.
    timer = qobject_cast<TimerSurface *>(view->expandedFrame()->section());
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->reduceMotion());
    EXPECT_EQ(timer->color(), NotchStyle::accent(u"purple"));
    EXPECT_EQ(view->expandedFrame()->outgoingSection(), nullptr);
    p.reduceMotion = false;
    m_store->setPreferences(p);

    // The duo: condensed media, a rule, the condensed calendar.
    p.expandedLayout = QStringLiteral("duo");
    m_store->setPreferences(p);
    m_store->selectTab(Tab::media, false);
    QWidget *duo = view->expandedFrame()->section();
    const QList<MediaSurface *> medias = duo->findChildren<MediaSurface *>();
    const QList<CalendarView *> calendars = duo->findChildren<CalendarView *>();
    ASSERT_EQ(medias.size(), 1);
    ASSERT_EQ(calendars.size(), 1);
    EXPECT_TRUE(medias.first()->condensed());
    EXPECT_TRUE(calendars.first()->condensed());
    QWidget *rule = duo->findChild<QWidget *>(QStringLiteral("duoRule"));
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->width(), 1);
    // right() + 1 is the first pixel after the media, and the rule follows 13 points later: media
    // covering pixels 0 to 199 would put it at 213.
    EXPECT_EQ(rule->x(), medias.first()->geometry().right() + 1 + 13);

    // Every tab off: the quiet space, whose button opens the settings.
    p.enableMedia = p.enableCalendar = p.enableFileTray = p.enableTimer = false;
    m_store->setPreferences(p);
    auto *empty = qobject_cast<EmptySurface *>(view->expandedFrame()->section());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->symbol(), QStringLiteral("sparkle"));
    EXPECT_EQ(empty->title(), QStringLiteral("Your quiet space"));
    EXPECT_EQ(empty->message(), QStringLiteral("Choose what appears here in Settings."));
    EXPECT_EQ(empty->actionTitle(), QStringLiteral("Open Settings"));
    bool opened = false;
    m_store->onOpenSettings = [&opened] { opened = true; };
    ASSERT_NE(empty->button(), nullptr);
    empty->button()->click();
    EXPECT_TRUE(opened);
}

TEST_F(ExpandedFrameTest, SectionsCrossFadeByIdentityAndOnlyTheActiveOneTakesInput)
{
    const auto view = expandedView(allTabs());
    play(track(QStringLiteral("Song")));
    view->show();
    ExpandedFrame *frame = view->expandedFrame();
    QWidget *first = frame->section();
    // sectionOpacity() returns an optional, so this comparison also requires that the frame knows
    // the widget as one of its sections.
    EXPECT_EQ(frame->sectionOpacity(first), 1.0);
    EXPECT_EQ(frame->outgoingSection(), nullptr);

    m_store->selectTab(Tab::calendar, false);
    QWidget *second = frame->section();
    // section() moves to the new widget at once, and the old one stays reachable through
    // outgoingSection() until the fade ends.
    ASSERT_NE(second, first);
    EXPECT_EQ(frame->outgoingSection(), first);
    EXPECT_EQ(frame->identity().revision, 1u);
    // The new section starts transparent, the old one opaque; only the new one is enabled.
    EXPECT_DOUBLE_EQ(*frame->sectionOpacity(second), 0);
    EXPECT_DOUBLE_EQ(*frame->sectionOpacity(first), 1);
    EXPECT_TRUE(second->isEnabled());
    EXPECT_FALSE(first->isEnabled());
    EXPECT_TRUE(first->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Once the fade has run the old section is gone and the new one opaque.
    const QPointer<QWidget> leaving(first);
    // The test's own clock is not moved, so the fade runs in real time while the event loop spins.
    // The limit is generous because only the end matters, not how long it takes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->outgoingSection() == nullptr; }, 10000));
    // A second wait, because the frame may let go of the old section before the widget is
    // destroyed; the guarded pointer turns null only on destruction.
    EXPECT_TRUE(QTest::qWaitFor([&] { return leaving.isNull(); }, 10000));
    EXPECT_DOUBLE_EQ(*frame->sectionOpacity(second), 1);

    // An outgoing media section is not drawn once the media has gone.
    m_store->selectTab(Tab::media, false);
    QWidget *third = frame->section();
    // Lets the media section finish fading in, so that it leaves from full opacity and the drop to
    // zero below can only come from the media ending.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->outgoingSection() == nullptr; }, 10000));
    m_store->selectTab(Tab::files, false);
    EXPECT_EQ(frame->outgoingSection(), third);
    EXPECT_DOUBLE_EQ(*frame->sectionOpacity(third), 1);
    // An empty state stands for the player having gone. Running the pending work afterwards lets
    // the store act on it while the fade is still under way.
    MediaControllerTestAccess::applyRemote(m_store->media(), MediaState(), 1.0);
    m_time.runPending();
    // Either answer will do: a section kept at opacity zero, or one the frame has already let go
    // of.
    EXPECT_DOUBLE_EQ(frame->sectionOpacity(third).value_or(0), 0);

    // Under reduce motion the switch is immediate.
    Preferences p = m_store->preferences();
    p.reduceMotion = true;
    m_store->setPreferences(p);
    m_store->selectTab(Tab::timer, false);
    // No waiting here: right after the switch there must be no outgoing section, and the new one
    // must be fully opaque.
    EXPECT_EQ(frame->outgoingSection(), nullptr);
    EXPECT_DOUBLE_EQ(*frame->sectionOpacity(frame->section()), 1);
}
