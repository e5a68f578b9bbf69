#include "Control/DevelopmentSnapshot.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityTray.h"
#include "Services/Activities/TraySharing.h"
#include "TestSupport/DesktopWords.h"
#include "TestSupport/PrivateFiles.h"
#include "TestSupport/QtMessageGuard.h"
#include "Ui/Activities/TrayFileRow.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Control/NotchPanelFixture.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/Settings/Onboarding/OnboardingView.h"
#include "Ui/Settings/SettingsView.h"

#include <QtCore/QDir>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QTextDocumentFragment>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>

// Everything a user reads on the desktop host, walked the way a user meets it (every onboarding
// step, every settings page, each tab and menu of the expanded panel, the tray's rows and their
// menu, the indicators, and the errors and notices of the state snapshot), read from the widget
// tree, and held against the names of another system's facilities. The simulated host stands in
// for the desktop here and reports its capabilities as the desktop host does.

namespace {

using namespace std::chrono_literals;

// The settings buttons that open the desktop's own settings panel are named by the launcher that
// finds that panel, not here; every text around them is held to the table.
bool isSettingsLauncher(const QString &text) { return text == QStringLiteral("System Settings\u2026"); }

void asUser(const std::function<void()> &input)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        input();
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    loop.exec();
}

void click(QWidget *widget)
{
    ASSERT_NE(widget, nullptr);
    asUser([&] { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); });
}

QString plain(const QString &text)
{
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// The texts of a menu's entries, its submenus' among them.
void collectMenu(const QMenu *menu, const QString &where, QStringList &out)
{
    for (const QAction *action : menu->actions()) {
        out.append(where + QStringLiteral(" menu: ") + action->text());
        if (!action->toolTip().isEmpty() && action->toolTip() != action->text())
            out.append(where + QStringLiteral(" menu tip: ") + action->toolTip());
        if (const QMenu *sub = action->menu())
            collectMenu(sub, where, out);
    }
}

// Every text of the widget and the children a user can see in it: label and button texts, list and
// picker entries, tooltips, accessible names and descriptions, and the entries of attached actions.
QStringList textsOf(const QWidget *root, const QString &where)
{
    QStringList out;
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets.append(child);
    for (const QWidget *w : std::as_const(widgets)) {
        if (w != root && !w->isVisibleTo(root))
            continue;
        const auto add = [&](const QString &text) {
            if (!text.trimmed().isEmpty() && !isSettingsLauncher(text))
                out.append(where + QStringLiteral(": ") + plain(text));
        };
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(label->text());
        if (const auto *button = qobject_cast<const QAbstractButton *>(w))
            add(button->text());
        if (const auto *list = qobject_cast<const QListWidget *>(w)) {
            for (int row = 0; row < list->count(); ++row)
                add(list->item(row)->text());
        }
        if (const auto *combo = qobject_cast<const QComboBox *>(w)) {
            for (int row = 0; row < combo->count(); ++row)
                add(combo->itemText(row));
        }
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        for (const QAction *action : w->actions())
            add(action->text());
    }
    return out;
}

class DesktopVocabularyTest : public NotchPanelFixture
{
protected:
    ExpectQtMessage m_offscreen{QStringLiteral("This plugin does not support"), 0};
    ExpectQtMessage m_activation{QStringLiteral("requestActivate\\(\\) called for .*NotchPanel"), 0};

    // Every optional feature on, so that every row, tab and note is there to be read.
    static Preferences everythingOn()
    {
        Preferences p = mirroringPreferences();
        p.enableFileTray = true;
        p.expandOnHover = false;
        p.collapseDelay = 30;
        return p;
    }

    // A player, a tray file, Focus on and no battery: the host's states with the most to say.
    void prepareHost()
    {
        ASSERT_TRUE(m_host.applyScenario(R"({
          "applications": [{"bundleID": "org.mpris.MediaPlayer2.mpv", "name": "mpv", "pid": 501,
                            "path": "/usr/bin/mpv"}],
          "nowPlaying": {
            "bundleID": "org.mpris.MediaPlayer2.mpv", "pid": 501, "isPlaying": true,
            "info": {"Title": "Blue in Green", "Artist": "Miles Davis", "Duration": 337.5, "ElapsedTime": 12,
                     "PlaybackRate": 1, "DefaultPlaybackRate": 1, "ContentItemIdentifier": "A1"},
            "commands": ["TogglePlayPause", "NextTrack", "PreviousTrack"]
          },
          "focus": {"authorization": "authorized", "focused": false},
          "battery": {"hasBattery": false}
        })"));
    }

    QString addTrayFile()
    {
        const QString path = m_root.filePath(QStringLiteral("notes.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
        file.close();
        return path;
    }

    // What the expanded panel shows on each tab, with its sections menu, the media actions menu
    // and the tray row's menu opened as a user opens them.
    QStringList walkPanel()
    {
        QStringList texts;
        m_store->activities().tray().addFiles({QUrl::fromLocalFile(addTrayFile())});
        for (const Tab tab : TabAllCases) {
            m_store->selectTab(tab, true);
            settle();
            NotchView *view = hosted();
            if (!view) {
                ADD_FAILURE() << "no panel on tab " << toString(tab).toStdString();
                continue;
            }
            const QString where = QStringLiteral("panel ") + toString(tab);
            texts += textsOf(view, where);
            if (ExpandedFrame *frame = view->expandedFrame(); frame && frame->sectionsButton()) {
                click(frame->sectionsButton());
                texts += openMenuTexts(where + QStringLiteral(" sections"));
            }
            if (tab == Tab::media) {
                if (auto *media = view->findChild<MediaSurface *>(); media && media->actionsButton()) {
                    click(media->actionsButton());
                    texts += openMenuTexts(where + QStringLiteral(" playback"));
                }
            }
            if (tab == Tab::files) {
                auto *row = view->findChild<TrayFileRow *>();
                EXPECT_NE(row, nullptr) << "the tray shows its file";
                if (row) {
                    asUser([row] {
                        const QPoint at = row->rect().center();
                        QContextMenuEvent request(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
                        QCoreApplication::sendEvent(row, &request);
                    });
                    texts += openMenuTexts(where + QStringLiteral(" row"));
                }
            }
        }
        return texts;
    }

    // The entries of the menu open now, which is then closed.
    QStringList openMenuTexts(const QString &where)
    {
        QStringList texts;
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr) << where.toStdString() << ": a menu opened";
        if (!menu)
            return texts;
        collectMenu(menu, where, texts);
        asUser([menu] { menu->close(); });
        return texts;
    }

    // The errors, notices and every other text of the state snapshot.
    QStringList stateTexts()
    {
        DevelopmentSnapshot::Sources sources;
        sources.store = m_store.get();
        const std::optional<QJsonObject> state = DevelopmentSnapshot::build(sources);
        EXPECT_TRUE(state.has_value());
        QStringList texts;
        if (state)
            texts = DesktopWords::strings(*state, QStringLiteral("/state"));
        return texts;
    }
};

} // namespace

TEST_F(DesktopVocabularyTest, TheOtherSystemsWordsAreRecognised)
{
    // The table catches what it is for and leaves this desktop's own words alone.
    for (const char *text : {"Reveal in Finder", "An independent native app for your Mac.", "AirDrop tray files",
                             "Estimate by Apple Maps", "Focus on", "(NSCocoaErrorDomain 513)",
                             "System Settings → General → Login Items", "Allow AppleScript player control"})
        EXPECT_FALSE(DesktopWords::foreign({QString::fromUtf8(text)}).isEmpty()) << text;
    for (const char *text : {"Show in Folder", "Do Not Disturb on", "MacBook Speakers", "focus", "Permission denied",
                             "the desktop's notification server", "Show Tessaryn notification overlays"})
        EXPECT_TRUE(DesktopWords::foreign({QString::fromUtf8(text)}).isEmpty()) << text;
}

TEST_F(DesktopVocabularyTest, OnboardingAndEverySettingsPageSpeakThisDesktop)
{
    prepareHost();
    startStore(everythingOn());
    m_time.runPending();

    QStringList texts;
    OnboardingView *onboarding = OnboardingView::make(*m_store, nullptr, {});
    std::unique_ptr<QWidget> onboardingWindow(onboarding);
    onboarding->resize(700, 550);
    onboarding->show();
    for (int step = 0; step < 3; ++step) {
        onboarding->moveTo(step);
        if (QToolButton *disclosure = onboarding->accessibilityDisclosure(); disclosure && disclosure->isVisible())
            disclosure->setChecked(true);
        QCoreApplication::processEvents();
        texts += textsOf(onboarding, QStringLiteral("onboarding step ") + QString::number(step + 1));
    }
    onboardingWindow.reset();

    auto *view = new SettingsView(*m_store, nullptr, SettingsPage::general);
    std::unique_ptr<QWidget> settingsWindow(view);
    view->resize(800, 580);
    view->show();
    QListWidget *sidebar = view->sidebar();
    ASSERT_GE(sidebar->count(), 7);
    for (int row = 0; row < sidebar->count(); ++row) {
        sidebar->item(row)->setSelected(true);
        m_time.runPending();
        QCoreApplication::processEvents();
        texts += textsOf(view, QStringLiteral("settings ") + sidebar->item(row)->text());
    }
    EXPECT_GT(texts.size(), 100) << "the walk read the pages";
    EXPECT_EQ(DesktopWords::foreign(texts), QStringList()) << "texts that name another system";
}

TEST_F(DesktopVocabularyTest, ThePanelItsMenusTrayAndIndicatorsSpeakThisDesktop)
{
    prepareHost();
    startPanel(notchedDisplay(), everythingOn());
    settle();

    QStringList texts = walkPanel();
    EXPECT_TRUE(texts.contains(QStringLiteral("panel files row menu: Show in Folder")))
        << "the tray row's menu was read: " << texts.join(u'\n').toStdString();

    // Do Not Disturb turns on while the panel is compact: the short overlay that announces it, as
    // it is read on the next poll, then its indicator in the expanded panel.
    m_store->collapse();
    settle();
    ASSERT_TRUE(m_host.applyScenario(R"({"focus": {"authorization": "authorized", "focused": true}})"));
    std::optional<HUD> overlay;
    for (int second = 0; second < 20 && !overlay; ++second) {
        m_time.advance(1s);
        QCoreApplication::processEvents();
        overlay = m_store->hud();
        if (overlay && hosted())
            texts += textsOf(hosted(), QStringLiteral("compact panel with its overlay"));
    }
    ASSERT_TRUE(overlay.has_value()) << "an overlay announces the change";
    texts.append(QStringLiteral("overlay: ") + overlay->title);
    texts.append(QStringLiteral("overlay: ") + overlay->subtitle);
    EXPECT_EQ(overlay->title, QStringLiteral("Do Not Disturb on"));
    m_store->selectTab(Tab::media, true);
    settle();
    if (NotchView *view = hosted())
        texts += textsOf(view, QStringLiteral("panel with Do Not Disturb on"));

    EXPECT_EQ(DesktopWords::foreign(texts), QStringList()) << "texts that name another system";
}

TEST_F(DesktopVocabularyTest, TheStateSnapshotsErrorsSpeakThisDesktop)
{
    prepareHost();
    startPanel(notchedDisplay(), everythingOn());
    settle();
    // A save that fails, a share and a nearby transfer the desktop cannot make: errors of their own.
    m_store->activities().tray().addFiles({QUrl::fromLocalFile(addTrayFile())});
    m_store->activities().sharing().airDropFiles();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_store->activities().tray().isPreparingAction(); }));
    settle();
    QStringList texts = stateTexts();
    EXPECT_FALSE(texts.filter(QStringLiteral("/state.errors")).isEmpty()) << "the walk met at least one error";

    ASSERT_TRUE(QDir(dataDirectory()).removeRecursively());
    PrivateFiles::writeFile(dataDirectory(), "not a directory");
    Preferences changed = m_store->preferences();
    changed.expandOnHover = true;
    m_store->setPreferences(changed);
    settle();
    texts += stateTexts();

    EXPECT_EQ(DesktopWords::foreign(texts), QStringList()) << "texts that name another system";
}
