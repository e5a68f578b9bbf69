#include "WaylandPanelAppTest.h"

#include <QtCore/QJsonObject>
#include <QtCore/QSaveFile>

#include <gtest/gtest.h>

// The panel taken away on headless sway while its file dialog shows the "File not found" box
// over itself, inside the dialog's own handling of the user's Return: the program lives on and
// the panel comes back.

using namespace WaylandPanel;

namespace {

const QString SwayPickerTitle = QStringLiteral("Add to File Tray");

class NestedLoopTeardownWaylandAppTest : public WaylandPanelAppTest
{
protected:
    // The windows in sway's tree with the dialog's title: the dialog, and the box it shows over
    // itself, which takes the dialog's title.
    int dialogWindows(HeadlessSway &sway)
    {
        QList<QJsonObject> found;
        collect(sway.tree(), SwayPickerTitle, &found);
        return int(found.size());
    }

    void setLocked(bool locked)
    {
        QSaveFile file(m_root.filePath(QStringLiteral("scenario.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(locked ? R"({"session": {"screenLocked": true}})" : R"({"session": {"screenLocked": false}})");
        ASSERT_TRUE(file.commit());
    }
};

} // namespace

TEST_F(NestedLoopTeardownWaylandAppTest,
       OnSwayAFileNotFoundBoxLeftUpWhenThePanelCollapsesOrTheScreenLocksClosesWithItsDialog)
{
    if (!need<HeadlessSway>())
        GTEST_SKIP() << m_skip.toStdString();
    HeadlessSway sway;
    ASSERT_TRUE(startSwayWithTerminal(sway));
    VirtualHands hands;
    ASSERT_TRUE(hands.start(sway.clientEnvironment(), sway.screenshot().size()));

    for (const bool lock : {false, true}) {
        SCOPED_TRACE(lock ? "the screen locks" : "the panel collapses");
        startApp(sway.clientEnvironment(), QString(), R"({"session": {"screenLocked": false}})");
        setPreferences({{QStringLiteral("enableFileTray"), true}});
        run(QStringLiteral("selectTab"), {{QStringLiteral("tab"), QStringLiteral("files")}});
        QRect open;
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            const QJsonObject state = m_session->state();
            const auto panel = panelEntry(state);
            if (!panel || !state.value(QStringLiteral("expanded")).toBool())
                return false;
            open = frameOf(*panel);
            const QJsonObject role = panel->value(QStringLiteral("panelRole")).toObject();
            return role.value(QStringLiteral("configured")).toBool()
                && role.value(QStringLiteral("configuredHeight")).toInt() == open.height() && open.height() > 200;
        })) << "the panel did not open on the Files view"
            << sawLast();

        // "Choose Files…" clicked by the user's hand, a name that names no file typed, Return.
        ASSERT_TRUE(hands.move(open.center()));
        ASSERT_TRUE(hands.click(QPoint(open.center().x(), open.top() + 162)));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return dialogWindows(sway) == 1; }))
            << "the file dialog did not open" << sawLast();
        for (const QChar letter : QStringLiteral("zqxnothere"))
            ASSERT_TRUE(hands.key(QString(letter)));
        ASSERT_TRUE(hands.key(QStringLiteral("Return")));
        ASSERT_TRUE(AppProcess::waitUntil([&] { return dialogWindows(sway) == 2; }))
            << "no \"File not found\" box over the dialog" << sawLast();

        if (lock) {
            setLocked(true);
            ASSERT_TRUE(AppProcess::waitUntil([&] { return !panelEntry(m_session->state()); }))
                << "the panel stayed on the locked screen" << sawLast();
        } else {
            run(QStringLiteral("collapse"));
        }
        EXPECT_TRUE(AppProcess::waitUntil([&] { return dialogWindows(sway) == 0; }))
            << dialogWindows(sway) << " windows of the dialog stay" << sawLast();
        if (lock)
            setLocked(false);

        // The program runs on for 3 s, answers, and its panel opens again when asked.
        EXPECT_FALSE(AppProcess::waitUntil([&] { return !m_session->process().isRunning(); }, 3000))
            << "the program ended" << sawLast();
        ASSERT_TRUE(m_session->process().isRunning());
        ASSERT_TRUE(AppProcess::waitUntil([&] { return panelEntry(m_session->state()).has_value(); }))
            << "no panel" << sawLast();
        run(QStringLiteral("expand"));
        EXPECT_TRUE(AppProcess::waitUntil([&] {
            return m_session->state().value(QStringLiteral("expanded")).toBool();
        })) << "the panel did not open again"
            << sawLast();
        m_session.reset();
        ASSERT_TRUE(hands.move(QPoint(5, 700)));
    }
}
