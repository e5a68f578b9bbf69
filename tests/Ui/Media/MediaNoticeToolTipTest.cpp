#include "Models/MediaState.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/VirtualTime.h"
#include "Ui/Common/InactiveWindowToolTip.h"
#include "Ui/Media/MediaDetails.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

// The now-playing line's failure notice in a window that is not the active one, as the panel
// never is: the pointer rests on the line, and the whole reason shows as a tip where the line
// shows less of it. Rendered off screen.

namespace {

const QString LongReason = QStringLiteral("Music Player of the Living Room cannot be brought to the front.");

class MediaNoticeToolTipTest : public ::testing::Test
{
protected:
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};
    VirtualTime m_time;
    std::unique_ptr<QWidget> m_host;
    MediaDetails *m_details = nullptr;
    // The window the user works in; it keeps the activation.
    QWidget m_editor;

    void TearDown() override
    {
        m_host.reset();
        QToolTip::hideText();
    }

    static MediaState playing(const QString &artist = QStringLiteral("Miles Davis"))
    {
        MediaState state;
        state.available = true;
        state.title = QStringLiteral("Blue in Green");
        state.artist = artist;
        state.source = QStringLiteral("Music");
        return state;
    }

    // The details at the given width in a shown window, another window active.
    void show(int width, bool locked, const MediaState &state, const std::optional<QString> &error,
              bool openPlayerFailed)
    {
        m_host = std::make_unique<QWidget>();
        m_host->setAttribute(Qt::WA_ShowWithoutActivating);
        auto *column = new QVBoxLayout(m_host.get());
        column->setContentsMargins(0, 0, 0, 0);
        m_details = new MediaDetails(m_time, m_time, false, locked, m_host.get());
        column->addWidget(m_details);
        m_details->render(state, error, openPlayerFailed, true);
        m_host->setFixedWidth(width);
        // The editor apart from the details, so the pointer on them is on them alone.
        m_host->move(0, 0);
        m_host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get()));
        m_editor.setGeometry(0, 400, 100, 100);
        m_editor.show();
        m_editor.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_editor));
        ASSERT_FALSE(m_host->isActiveWindow());
    }

    ScrollingMediaText &line() const { return *m_details->subtitleLine(); }
    InactiveWindowToolTip &tip() const { return *m_details->noticeToolTip(); }

    std::string seen() const
    {
        const QRect place(line().mapTo(m_host.get(), QPoint()), line().size());
        const QWidget *under = QApplication::widgetAt(line().mapToGlobal(line().rect().center()));
        return QStringLiteral("tip visible %1 text \"%2\", waking %3, pointer on the line %4, line \"%5\" at "
                              "%6,%7 %8x%9 in a window %10 wide, under its centre %11")
            .arg(QToolTip::isVisible())
            .arg(QToolTip::text())
            .arg(tip().isWaiting())
            .arg(line().underMouse())
            .arg(line().shownText())
            .arg(place.x())
            .arg(place.y())
            .arg(place.width())
            .arg(place.height())
            .arg(m_host->width())
            .arg(under ? QString::fromUtf8(under->metaObject()->className()) : QStringLiteral("nothing"))
            .toStdString();
    }

    // Waits for the condition; on a time-out the failure says what was seen last.
    ::testing::AssertionResult waitFor(const std::function<bool()> &condition, const char *what) const
    {
        if (QTest::qWaitFor(condition, 20000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no " << what << "; saw " << seen();
    }

    // The pointer comes from the title onto the line and rests there until the wake-up delay has
    // run.
    ::testing::AssertionResult rest()
    {
        leave();
        QTest::mouseMove(&line(), line().rect().center());
        if (!line().underMouse() || !tip().isWaiting())
            return ::testing::AssertionFailure() << "the pointer did not come to rest on the line; saw " << seen();
        return waitFor([&] { return !tip().isWaiting(); }, "end of the wake-up delay");
    }

    // The pointer goes to the title line above.
    void leave() { QTest::mouseMove(m_details->titleLine(), m_details->titleLine()->rect().center()); }
};

TEST_F(MediaNoticeToolTipTest, TheWholeReasonShowsOnlyWhereTheLineShowsLessOfIt)
{
    struct Case
    {
        const char *name;
        int width;
        bool locked;
        MediaState state;
        std::optional<QString> error;
        bool openPlayerFailed;
        // The tip's text; none: no tip.
        std::optional<QString> tip;
    };
    const QString rejected = QStringLiteral("The player rejected the media command.");
    const QString shortReason = QStringLiteral("Music cannot be brought to the front.");
    const Case cases[] = {
        {"a reason cut with an ellipsis", 180, false, playing(), LongReason, true, LongReason},
        {"the hint in place of the reason", 600, false, playing(), rejected, false, rejected},
        {"a reason shown whole", 600, false, playing(), shortReason, true, std::nullopt},
        // The lock screen keeps the reason private.
        {"the lock screen's notice", 120, true, playing(), LongReason, true, std::nullopt},
        // Not a notice: other lines keep Qt's rule of the active window.
        {"a cut artist", 120, false, playing(QString(60, QLatin1Char('a'))), std::nullopt, false, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, "clear screen before the case"));
        show(c.width, c.locked, c.state, c.error, c.openPlayerFailed);
        ASSERT_TRUE(rest());
        if (!c.tip) {
            EXPECT_FALSE(QToolTip::isVisible()) << seen();
            continue;
        }
        EXPECT_NE(line().shownText(), *c.tip) << "the line must show less than the reason";
        ASSERT_TRUE(waitFor([&] { return QToolTip::isVisible() && QToolTip::text() == *c.tip; }, "tip"));
        EXPECT_TRUE(tip().isShowing());
        leave();
        EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, "tip gone after the pointer left"));
    }
}

TEST_F(MediaNoticeToolTipTest, TheTipGoesWithTheNoticeAndOnAPressAndANewReasonShowsAfterARest)
{
    show(180, false, playing(), LongReason, true);
    const auto shows = [](const QString &text) {
        return [text] { return QToolTip::isVisible() && QToolTip::text() == text; };
    };
    ASSERT_TRUE(rest());
    ASSERT_TRUE(waitFor(shows(LongReason), "tip"));

    // A press on the line: the tip goes at once, and comes back only after the next rest.
    QTest::mousePress(&line(), Qt::LeftButton, {}, line().rect().center());
    QTest::mouseRelease(&line(), Qt::LeftButton, {}, line().rect().center());
    ASSERT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, "tip gone after a press"));
    EXPECT_FALSE(tip().isWaiting());
    leave();
    ASSERT_TRUE(rest());
    ASSERT_TRUE(waitFor(shows(LongReason), "tip after a new rest"));

    // Another reason while the pointer rests: the old one goes, the new one follows.
    const QString other = QStringLiteral("Another Player of the Kitchen cannot be brought to the front.");
    m_details->render(playing(), other, true, true);
    EXPECT_TRUE(tip().isWaiting()) << seen();
    ASSERT_TRUE(waitFor(shows(other), "tip of the new reason"));

    // The player answers again: the notice and its tip go.
    m_details->render(playing(), std::nullopt, false, true);
    EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, "tip gone with the notice"));
    EXPECT_EQ(line().shownText(), QStringLiteral("Miles Davis"));
    ASSERT_TRUE(waitFor([&] { return !tip().isWaiting(); }, "end of the wake-up delay"));
    EXPECT_FALSE(QToolTip::isVisible()) << seen();

    // The panel closes under the tip.
    m_details->render(playing(), LongReason, true, true);
    ASSERT_TRUE(waitFor(shows(LongReason), "tip after the notice came back"));
    m_host->hide();
    EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, "tip gone with the panel"));
}

} // namespace
