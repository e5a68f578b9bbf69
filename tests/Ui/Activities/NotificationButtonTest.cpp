/*
 * Exercises the bell button and the popover list it opens, from the store's notification queue
 * through to the texts and pixels on screen. Apart from the plain sorting test, the cases share
 * one path: the fixture builds a shown button on a started store, the test replaces the whole
 * queue in that store, and the results are read back from the button's label and the popover's
 * flat list of texts. The button has to exist before it is opened, but the queue may be set before
 * or after opening. Time is virtual, so elapsed texts and postponed rows move on when a test
 * advances the clock or runs pending work.
 */
#include "Ui/Activities/NotificationButton.h"

#include "Services/Activities/ActivityNotifications.h"
#include "TestSupport/QtMessageGuard.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Notch/NotchViewFixture.h"

#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>

#include <gtest/gtest.h>

namespace {

// Its widgets are destroyed before the store and clock inherited from the base, because C++
// destroys derived members first. The button therefore does not outlive what it was built on.
class NotificationButtonTest : public NotchViewFixture
{
protected:
    // The off-screen platform has no window manager to raise, grab or size windows.
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};

    // Call this before touching m_store, since it is what starts the store, and call it once per
    // test: a second call replaces the host, which deletes the earlier button and leaves the
    // returned reference dangling.
    NotificationButton &bell()
    {
        startStore(visiblePreferences());
        m_host = std::make_unique<QWidget>();
        m_host->resize(120, 40);
        m_bell = new NotificationButton(m_store->notificationsPanel(), m_time, m_time, m_host.get());
        m_host->show();
        // EXPECT rather than ASSERT, because the fatal form returns void and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        return *m_bell;
    }

    // The date is counted back from the virtual clock, so a larger secondsAgo means an older
    // entry. It needs only m_time, which is why a test may build entries before calling bell().
    Notification entry(const QString &title, const QString &body, qint64 secondsAgo)
    {
        Notification n;
        n.title = title;
        n.body = body;
        n.date = m_time.now().addSecs(-secondsAgo);
        n.source = QStringLiteral("Tessaryn");
        return n;
    }

    // The host owns the button as its Qt parent; m_bell is only a borrowed pointer.
    std::unique_ptr<QWidget> m_host;
    NotificationButton *m_bell = nullptr;
};

} // namespace

TEST_F(NotificationButtonTest, EmptyQueue)
{
    NotificationButton &button = bell();
    EXPECT_EQ(button.button()->symbol(), QStringLiteral("bell"));
    EXPECT_EQ(button.button()->label(), QStringLiteral("Notifications, 0"));
    EXPECT_EQ(button.button()->toolTip(), QStringLiteral("Notifications, 0"));
    EXPECT_EQ(button.button()->symbolSize(), 11);
    EXPECT_TRUE(button.button()->allowsKeyboardFocus());

    QTest::mouseClick(button.button(), Qt::LeftButton);
    ASSERT_TRUE(button.isPresented());
    NotificationList *popover = button.popover();
    ASSERT_NE(popover, nullptr);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_TRUE(popover->isEmptyState());
    // The heading is always the first text, so the rows of a filled list start at index 1.
    EXPECT_EQ(popover->texts(), (QStringList{"Notifications", QStringLiteral("You\u2019re all caught up.")}));
    EXPECT_EQ(popover->width(), 300);
    // Opened under the bell.
    EXPECT_GT(popover->y(), button.button()->mapToGlobal(QPoint(0, 0)).y());

    // A second press closes it.
    QTest::mouseClick(button.button(), Qt::LeftButton);
    // The popover pointer is already null right after closing, so a pointer fetched earlier must
    // not be used past this point.
    EXPECT_FALSE(button.isPresented());
    EXPECT_EQ(button.popover(), nullptr);
}

TEST_F(NotificationButtonTest, EntriesNewestFirstAsPlainText)
{
    NotificationButton &button = bell();
    button.setPresented(true);
    // A guarded pointer shows whether the same popover survives the queue change; it would turn
    // null if the list were closed and rebuilt.
    QPointer<NotificationList> popover = button.popover();
    ASSERT_TRUE(popover);

    // One entry arriving while the list is open replaces the empty text.
    m_store->activities().notifications().setQueue(
        {entry(QStringLiteral("<b>Build</b> & ship"), QStringLiteral("Done"), 135)});
    EXPECT_EQ(button.button()->symbol(), QStringLiteral("bell.badge"));
    EXPECT_EQ(button.button()->label(), QStringLiteral("Notifications, 1"));
    ASSERT_TRUE(popover);
    EXPECT_FALSE(popover->isEmptyState());
    // Markup characters come through literally. The age of 135 seconds reads as 2 × 60 + 15.
    EXPECT_EQ(popover->texts(), (QStringList{"Notifications", "<b>Build</b> & ship", "2 min, 15 sec", "Done"}));
    // The elapsed time stays current while the popover is open.
    m_time.advanceSeconds(30);
    // Index 2 is the first row's elapsed text, after the heading and the title: 135 + 30 = 165
    // seconds.
    EXPECT_EQ(popover->texts().at(2), QStringLiteral("2 min, 45 sec"));

    // Listed by date, newest first, whatever the queue order (the clock was set back); equal
    // dates keep their queue order.
    m_store->activities().notifications().setQueue(
        {entry(QStringLiteral("Old"), QString(), 3600), entry(QStringLiteral("New"), QString(), 10),
         entry(QStringLiteral("Same A"), QString(), 60), entry(QStringLiteral("Same B"), QString(), 60)});
    QStringList titles;
    const QStringList texts = popover->texts();
    // A row without a sender name gives three texts: title, elapsed time and body. An empty body
    // still takes its place, so four entries give 13 texts with titles at 1, 4, 7 and 10.
    for (qsizetype i = 1; i < texts.size(); i += 3)
        titles.append(texts.at(i));
    EXPECT_EQ(titles, (QStringList{"New", "Same A", "Same B", "Old"}));
    EXPECT_EQ(button.button()->label(), QStringLiteral("Notifications, 4"));
}

TEST_F(NotificationButtonTest, AnotherProgramsNotificationNamesItsSenderWithItsIcon)
{
    // The sender's icon as a desktop entry may name it: an image file by its path.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString iconPath = folder.filePath(QStringLiteral("mail.png"));
    QImage red(32, 32, QImage::Format_ARGB32);
    // A solid colour lets the pixel count below recognise the icon without comparing images.
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(iconPath));

    Notification mail = entry(QStringLiteral("New mail"), QStringLiteral("From Ada"), 10);
    mail.mirrored = true;
    mail.source = QStringLiteral("Thunderbird Mail");
    mail.sourceIcon = iconPath;
    // A sender without an icon, and one the desktop did not name.
    Notification backup = entry(QStringLiteral("Backup done"), QString(), 20);
    backup.mirrored = true;
    backup.source = QStringLiteral("Deja Dup");
    Notification unnamed = entry(QStringLiteral("Unnamed"), QString(), 30);
    unnamed.mirrored = true;
    // With this source the row gets no sender line, although the entry is mirrored.
    unnamed.source = QStringLiteral("System");
    Notification own = entry(QStringLiteral("Timer done"), QString(), 40);

    NotificationButton &button = bell();
    m_store->activities().notifications().setQueue({mail, backup, unnamed, own});
    QTest::mouseClick(button.button(), Qt::LeftButton);
    NotificationList *popover = button.popover();
    ASSERT_NE(popover, nullptr);
    // A named sender adds a fourth text in front of the title, so rows differ in length here and
    // stepping by three would not work: 1 + 4 + 4 + 3 + 3 = 15 texts.
    EXPECT_EQ(popover->texts(),
              (QStringList{"Notifications", "Thunderbird Mail", "New mail", "10 sec", "From Ada", "Deja Dup",
                           "Backup done", "20 sec", "", "Unnamed", "30 sec", "", "Timer done", "40 sec", ""}));

    const QList<QLabel *> icons = popover->findChildren<QLabel *>(QStringLiteral("senderIcon"));
    ASSERT_EQ(icons.size(), 1);
    const QImage shown = popover->grab().toImage();
    const QRect icon(icons.first()->mapTo(popover, QPoint(0, 0)), icons.first()->size());
    int redPixels = 0;
    for (int y = icon.top(); y <= icon.bottom(); ++y) {
        for (int x = icon.left(); x <= icon.right(); ++x) {
            // The grabbed image can be larger than the widget on a scaled display, so positions
            // are converted: with a 600-pixel image of a 300-wide popover, x = 20 reads pixel 40.
            const QColor pixel = shown.pixelColor(x * shown.width() / popover->width(),
                                                  y * shown.height() / popover->height());
            // The comparison adds 0 or 1. The loose limits still accept red that smoothing has
            // slightly blended.
            redPixels += pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60;
        }
    }
    EXPECT_GT(redPixels, 100) << "the sender's icon is drawn beside its name";
}

TEST_F(NotificationButtonTest, LongTextsWrapAndTheListIsCapped)
{
    NotificationButton &button = bell();
    QList<Notification> queue;
    const QString longTitle = QString(QStringLiteral("Quarterly report ready ")).repeated(20);
    // At 5 seconds old this is the newest entry, which puts its title first among the labels
    // looked up below.
    queue.append(entry(longTitle, QString(QStringLiteral("All figures reconciled. ")).repeated(30), 5));
    for (int i = 0; i < 20; ++i)
        queue.append(entry(QStringLiteral("Entry %1").arg(i), QStringLiteral("Body"), 100 + i));
    m_store->activities().notifications().setQueue(queue);
    button.setPresented(true);
    NotificationList *popover = button.popover();
    ASSERT_NE(popover, nullptr);
    ASSERT_NE(popover->scrollArea(), nullptr);
    EXPECT_EQ(popover->scrollArea()->height(), NotificationList::MaximumListHeight);
    EXPECT_EQ(popover->width(), 300);
    // The long title wraps inside the popover's margins instead of widening it.
    const QList<QLabel *> titles = popover->findChildren<QLabel *>(QStringLiteral("title"));
    ASSERT_FALSE(titles.isEmpty());
    QLabel *first = titles.first();
    EXPECT_EQ(first->text(), longTitle);
    // 17 on either side leaves 300 - 34 = 266 for the text.
    EXPECT_LE(first->width(), 300 - 2 * 17);
    EXPECT_GT(first->height(), 3 * first->fontMetrics().height());

    // A popover that closes by itself (a click elsewhere) is no longer presented.
    popover->hide();
    EXPECT_FALSE(button.isPresented());
    // The click must open the list again; had the button still counted itself as presented, it
    // would have closed instead.
    QTest::mouseClick(button.button(), Qt::LeftButton);
    EXPECT_TRUE(button.isPresented());
}

TEST_F(NotificationButtonTest, SortIsStableByDate)
{
    startStore(visiblePreferences());
    // The ages 10, 5, 10 and 20 put b first and d last. The clock stands still between the calls,
    // so a and c have equal dates and keep their order.
    const QList<Notification> sorted = NotificationButton::sorted(
        {entry("a", "", 10), entry("b", "", 5), entry("c", "", 10), entry("d", "", 20)});
    QStringList titles;
    for (const Notification &n : sorted)
        titles.append(n.title);
    EXPECT_EQ(titles, (QStringList{"b", "a", "c", "d"}));
}

TEST_F(NotificationButtonTest, ALongQueueShowsItsFirstRowsAtOnceAndTheRestInLaterTurns)
{
    NotificationButton &button = bell();
    QList<Notification> queue;
    for (int i = 0; i < 40; ++i)
        queue.append(entry(QStringLiteral("Entry %1").arg(i), QStringLiteral("Body"), 100 + i));
    const auto titles = [](const NotificationList &list) {
        QStringList found;
        const QStringList texts = list.texts();
        for (qsizetype i = 1; i < texts.size(); i += 3)
            found.append(texts.at(i));
        return found;
    };
    m_store->activities().notifications().setQueue(queue);
    button.setPresented(true);
    QPointer<NotificationList> popover = button.popover();
    ASSERT_TRUE(popover);
    ASSERT_FALSE(popover->isComplete());
    const QStringList first = titles(*popover);
    ASSERT_FALSE(first.isEmpty());
    // Only a partial first batch is required; its exact size is left open.
    EXPECT_LT(first.size(), 40);
    EXPECT_EQ(first.first(), QStringLiteral("Entry 0"));
    // The first rows already fill the list, so it has its final size from the start.
    ASSERT_NE(popover->scrollArea(), nullptr);
    EXPECT_EQ(popover->scrollArea()->height(), NotificationList::MaximumListHeight);
    const int height = popover->height();

    // The limit of ten turns keeps a list that never completes from hanging the test; the
    // assertion after the loop then fails.
    for (int turn = 0; turn < 10 && !popover->isComplete(); ++turn)
        m_time.runPending();
    ASSERT_TRUE(popover->isComplete());
    QStringList expected;
    for (int i = 0; i < 40; ++i)
        expected.append(QStringLiteral("Entry %1").arg(i));
    EXPECT_EQ(titles(*popover), expected);
    EXPECT_EQ(popover->height(), height);

    // A queue that changes while rows are still coming starts the list over.
    queue.prepend(entry(QStringLiteral("Newest"), QStringLiteral("Body"), 1));
    m_store->activities().notifications().setQueue(queue);
    // Completion is not permanent: the finished list of 40 is partial again once 41 entries
    // arrive.
    ASSERT_FALSE(popover->isComplete());
    m_store->activities().notifications().setQueue(queue.mid(0, 30));
    for (int turn = 0; turn < 10 && !popover->isComplete(); ++turn)
        m_time.runPending();
    const QStringList restarted = titles(*popover);
    // The 30 entries are Newest plus Entry 0 to Entry 28. Rows left over from the interrupted list
    // of 41 would change this count.
    ASSERT_EQ(restarted.size(), 30);
    EXPECT_EQ(restarted.first(), QStringLiteral("Newest"));
    EXPECT_EQ(restarted.last(), QStringLiteral("Entry 28"));
}
