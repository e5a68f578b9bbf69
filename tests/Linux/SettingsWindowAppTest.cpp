#include "DesktopPeers.h"
#include "ScreenText.h"
#include "TestSupport/App/ControlSession.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "TestSupport/PrivateFiles.h"
#include "X11Desktop.h"
#include "X11TestDesktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>

// The settings window of the built program on the desktop host, on an X display of the test's
// own with a real window manager, used as a user uses it: pages chosen and buttons pressed with
// the pointer, and what the window shows read off the screen.

namespace {

constexpr std::uint32_t KeyEscape = 0xFF1B;
constexpr std::uint32_t KeyReturn = 0xFF0D;
// The pointer's wheel, as X11 numbers its buttons.
constexpr int WheelUp = 4;
constexpr int WheelDown = 5;
// How long a repaint the program has queued may take to reach the screen on a loaded machine.
constexpr int RepaintMs = 3000;

QString joined(const QStringList &lines) { return lines.join(u'\n'); }

class SettingsWindowAppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESSARYN_NEED_DESKTOP_PEERS();
        TESSARYN_NEED_X11_DESKTOP();
        TESSARYN_NEED_PEER_PROGRAM(ScreenText::available(), "tesseract");
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(
            X11TestDesktop::start(m_server, m_windowManager, m_desktop, QStringLiteral("1280x1000x24"), m_seen));
        m_keyboard = std::make_unique<X11TestClient>(m_server.display());
        ASSERT_TRUE(m_keyboard->isConnected());
        m_peers = std::make_unique<DesktopPeers>();
        m_seen.watchProgram([this] { return m_session.get(); },
                            {QStringLiteral("settingsVisible"), QStringLiteral("nativeWindows")});
    }

    void TearDown() override
    {
        m_session.reset();
        m_peers.reset();
    }

    // The program on the display against the buses at these addresses, with these files in its
    // data directory. Without a session bus it gets one of its own: the players and names of the
    // shared one belong to the other desktop tests, which may run at the same time. Without a
    // system bus it reads the shared one.
    void startApp(const QString &sessionBus = {}, const QList<QPair<QString, QByteArray>> &saved = {},
                  const QString &systemBus = {})
    {
        m_session = std::make_unique<ControlSession>(m_root.path());
        for (const auto &[name, bytes] : saved)
            PrivateFiles::writeFile(m_session->dataDirectory() + u'/' + name, bytes);
        QProcessEnvironment &environment = m_session->process().environment();
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("linux"));
        environment.insert(QStringLiteral("DISPLAY"), m_server.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QString session = sessionBus;
        if (session.isEmpty()) {
            const DesktopPeers::Bus *own = m_peers->startBus();
            ASSERT_NE(own, nullptr);
            session = own->address;
        }
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session);
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"),
                           systemBus.isEmpty() ? DesktopPeers::systemAddress() : systemBus);
        environment.insert(QStringLiteral("XDG_SESSION_ID"), DesktopPeers::logindSession());
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }

    // The settings window, opened as the status item's menu opens it, in front and maximised so
    // a page needs few turns of the wheel; the setup guide in it first, unless it was completed.
    void openSettings(bool completedSetup = true)
    {
        if (completedSetup)
            run(QStringLiteral("onboarding.complete"));
        run(QStringLiteral("settings"));
        ASSERT_TRUE(AppProcess::waitUntil([&] {
            return m_session->state().value(QStringLiteral("settingsVisible")).toBool() && settingsWindow();
        })) << "the settings window did not show";
        m_desktop->maximise(*settingsWindow());
        // Only fewer turns of the wheel depend on it; a busy window manager may be slow.
        AppProcess::waitUntil([&] { return settingsArea().width() > 1000; });
        if (completedSetup) {
            ASSERT_TRUE(waitForText(QStringLiteral("General")));
        }
    }

    // The largest window on screen: the settings window (the panel is a strip at the top).
    std::optional<X11Desktop::Window> settingsWindow()
    {
        std::optional<X11Desktop::Window> largest;
        int area = 0;
        for (const X11Desktop::Window window : m_desktop->stacking()) {
            const QRect frame = m_desktop->geometry(window);
            if (m_desktop->isViewable(window) && frame.width() * frame.height() > area) {
                largest = window;
                area = frame.width() * frame.height();
            }
        }
        return largest;
    }
    QRect settingsArea()
    {
        const std::optional<X11Desktop::Window> window = settingsWindow();
        return window ? m_desktop->geometry(*window) : QRect();
    }

    // A reading of the screen as it is now. A screen unchanged since the last reading is not read
    // again: beside other work each reading takes seconds, and polls mostly meet a screen at rest.
    ScreenText readScreen(bool lightText = false)
    {
        const QImage image = m_desktop->screenshot();
        Reading &last = m_lastReading[lightText ? 1 : 0];
        // An empty reading (Tesseract failed) is not kept.
        if (image.isNull() || image != last.image || last.text.words().isEmpty())
            last = {image, ScreenText::read(image, lightText)};
        return last.text;
    }
    // The last reading, with the settings window read once more in black on white: coloured and
    // grey text (a notice, a row's state) that a reading of the whole screen may pass over.
    ScreenText readScreenInked(bool lightText)
    {
        const Reading &last = m_lastReading[lightText ? 1 : 0];
        Reading &inkedLast = m_lastReading[2];
        const QRect window = settingsArea().intersected(last.image.rect());
        if (window.isEmpty())
            return last.text;
        if (last.image != inkedLast.image)
            inkedLast = {last.image, ScreenText::read(inked(last.image.copy(window)))};
        ScreenText reading = last.text;
        reading.add(inkedLast.text, window.topLeft());
        return reading;
    }
    // The last reading of dark text, with the settings window read once more with its faintest
    // text inked: a switched-off row's thin grey strokes, which a reading in black on white drops.
    ScreenText readScreenFaint()
    {
        const Reading &last = m_lastReading[0];
        Reading &faintLast = m_lastReading[3];
        const QRect window = settingsArea().intersected(last.image.rect());
        if (window.isEmpty())
            return last.text;
        if (last.image != faintLast.image)
            faintLast = {last.image, ScreenText::read(inked(last.image.copy(window), Ink::faint))};
        ScreenText reading = last.text;
        reading.add(faintLast.text, window.topLeft());
        return reading;
    }
    enum class Ink {
        // Far from the most common shade (the background).
        plain,
        // Less far from each shade that covers a twentieth of the image: the window's and a group
        // of rows' own lighter one, against which a disabled row's text stands.
        faint,
    };
    // `image` with every pixel of ink black and the rest white: grey and coloured text reads as
    // well as black, in either appearance.
    static QImage inked(const QImage &image, Ink ink = Ink::plain)
    {
        QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
        std::array<qint64, 256> counts{};
        for (int y = 0; y < grey.height(); ++y) {
            const uchar *line = grey.constScanLine(y);
            for (int x = 0; x < grey.width(); ++x)
                ++counts[line[x]];
        }
        const int background = int(std::max_element(counts.cbegin(), counts.cend()) - counts.cbegin());
        QList<int> backgrounds{background};
        if (ink == Ink::faint) {
            const qint64 area = qint64(grey.width()) * grey.height();
            for (int shade = 0; shade < 256; ++shade) {
                if (shade != background && counts[shade] * 20 >= area)
                    backgrounds.append(shade);
            }
        }
        const int distance = ink == Ink::faint ? 24 : 48;
        for (int y = 0; y < grey.height(); ++y) {
            uchar *line = grey.scanLine(y);
            for (int x = 0; x < grey.width(); ++x) {
                const bool inkPixel = std::all_of(backgrounds.cbegin(), backgrounds.cend(),
                                                  [&](int shade) { return std::abs(line[x] - shade) > distance; });
                line[x] = inkPixel ? 0 : 255;
            }
        }
        return grey;
    }

    // The screen as last read saved to a file that outlives the test: its path, for a message.
    std::string savedScreen()
    {
        const QImage &image = m_lastReading[0].image.isNull() ? m_lastReading[1].image : m_lastReading[0].image;
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tessaryn-settings-XXXXXX.png"));
        file.setAutoRemove(false);
        if (image.isNull() || !file.open() || !image.save(&file, "PNG"))
            return "(no screen saved)";
        return file.fileName().toStdString();
    }

    // Reads the screen until `phrase` shows (or, with `shown` false, until it is gone).
    std::optional<ScreenText> waitForText(const QString &phrase, bool shown = true, int timeoutMs = 60000,
                                          bool lightText = false)
    {
        std::optional<ScreenText> reading;
        AppProcess::waitUntil(
            [&] {
                reading = readScreen(lightText);
                if (reading->find(phrase).has_value())
                    return shown;
                reading = readScreenInked(lightText);
                return reading->find(phrase).has_value() == shown;
            },
            timeoutMs);
        if (reading && reading->find(phrase).has_value() == shown)
            return reading;
        ADD_FAILURE() << '"' << phrase.toStdString() << (shown ? "\" never showed" : "\" never went") << "; read:\n"
                      << (reading ? joined(reading->lines()).toStdString() : std::string());
        return std::nullopt;
    }

    // Clicks the middle of `phrase` where it shows inside `area` (the whole screen when empty).
    bool clickText(const QString &phrase, const QRect &area = {}, bool lightText = false)
    {
        const std::optional<ScreenText> reading = waitForText(phrase, true, 60000, lightText);
        const std::optional<QRect> box = reading ? reading->find(phrase, area) : std::nullopt;
        if (!box) {
            ADD_FAILURE() << '"' << phrase.toStdString() << "\" is not where it can be clicked";
            return false;
        }
        m_desktop->click(box->center());
        return true;
    }

    // The page of the sidebar entry `title`, chosen with the pointer and read whole: the wheel
    // turns it down until it stops moving, and on until `sentinel` has shown, however tall the
    // desktop's font makes the rows above it. Every line read, top to bottom.
    QStringList readPage(const QString &title, const QString &sentinel)
    {
        const QRect window = settingsArea();
        const QRect sidebar(window.left(), window.top(), 200, window.height());
        // The chosen page's entry is light text on the accent colour, which may defeat the reading:
        // that page is shown already and needs no click.
        const std::optional<ScreenText> reading = waitForText(title, true, 60000, true);
        if (const std::optional<QRect> entry = reading ? reading->find(title, sidebar) : std::nullopt) {
            m_desktop->click(entry->center());
            settle();
        }
        return readScrolling(pagePoint(), sentinel);
    }

    // Reads the screen and turns the page down under `inside`, until the page stops moving with
    // `sentinel` (when given) read on the way. Every line read; where the page stopped moving
    // before `sentinel` was read, m_unread says what was read of it last, for the caller's message.
    QStringList readScrolling(const QPoint &inside, const QString &sentinel = {})
    {
        QStringList lines;
        bool seen = sentinel.isEmpty();
        int still = 0;
        ScreenText last;
        const auto reads = [&](const ScreenText &reading) {
            last = reading;
            if (!reading.find(sentinel))
                return false;
            lines += reading.lines();
            return true;
        };
        for (int turn = 0; turn < 30 && still < 2; ++turn) {
            last = readScreen();
            lines += last.lines();
            // A row the whole screen's reading passed over may read in black on white, and a
            // switched-off row's faint text once the faintest text is inked.
            seen = seen || last.find(sentinel) || reads(readScreenInked(false)) || reads(readScreenFaint());
            if (turnWheel(inside, 4, WheelDown))
                still = 0;
            else if (seen)
                break;
            else
                ++still;
        }
        if (!seen)
            m_unread += '"' + sentinel.toStdString() + "\" was not read before the page stopped moving; the screen, "
                + "saved at " + savedScreen() + ", read last (the window inked after it):\n"
                + joined(last.lines()).toStdString() + '\n';
        return lines;
    }

    // Turns the page down under `inside`, a few notches at a time, until `phrase` shows above the
    // page's last quarter, where a row may be cut short (or at the page's end): the reading that
    // shows it, none when the page ended first.
    std::optional<ScreenText> scrollUntilShown(const QString &phrase, const QPoint &inside)
    {
        const QRect window = settingsArea();
        const int lastQuarter = window.bottom() - window.height() / 4;
        for (int turn = 0; turn < 40; ++turn) {
            ScreenText reading = readPageAtRest();
            const std::optional<QRect> found = reading.find(phrase);
            if (found && found->bottom() < lastQuarter)
                return reading;
            if (!turnWheel(inside, 3, WheelDown) && !turnWheel(inside, 3, WheelDown))
                return found ? std::optional(reading) : std::nullopt;
        }
        return std::nullopt;
    }

    // Up to the top of the page again, for the next read: turned until it no longer moves.
    void scrollToTop(const QPoint &inside)
    {
        for (int turn = 0; turn < 40 && turnWheel(inside, 20, WheelUp); ++turn) { }
    }

    // Where the wheel turns the page: inside it, right of the sidebar.
    QPoint pagePoint() { return QPoint(settingsArea().center().x() + 100, settingsArea().center().y()); }

    // The page's pixels below the panel's strip and right of the sidebar: what moves when the
    // page scrolls, and nothing that changes on its own (the panel's clock).
    QImage pageImage() { return pageOf(m_desktop->screenshot()); }
    QImage pageOf(const QImage &screen)
    {
        const QRect window = settingsArea();
        return screen.copy(QRect(window.left() + 200, window.top() + window.height() / 4, window.width() - 200,
                                 window.height() * 3 / 4));
    }

    // A reading of the page at rest: read again while the page changed under the reading (a
    // repaint of turns the program has taken was still reaching the screen). A reading takes
    // seconds, so a page unchanged across one has no repaint left in flight.
    ScreenText readPageAtRest()
    {
        ScreenText reading = readScreen();
        AppProcess::waitUntil(
            [&] {
                if (pageImage() == pageOf(m_lastReading[0].image))
                    return true;
                reading = readScreen();
                return false;
            },
            60000);
        return reading;
    }

    // The program has taken the input sent so far: the X server has passed it on and the program
    // answers the control server after it (twice, so that what it queued on taking it has run).
    void settle()
    {
        m_desktop->sync();
        m_session->state();
        m_session->state();
    }

    // Turns the wheel `notches` times at `inside`; whether the page moved. The program has taken
    // the turns by the time `settle` returns; its repaint follows on a short timer, which a
    // loaded machine may stretch, so the page is given a while to show it. A page that shows no
    // change by then is at its end that way.
    bool turnWheel(const QPoint &inside, int notches, int button)
    {
        const QImage before = pageImage();
        for (int notch = 0; notch < notches; ++notch)
            m_desktop->click(inside, button);
        settle();
        return AppProcess::waitUntil([&] { return pageImage() != before; }, RepaintMs);
    }
    // The words at the trailing end of the line that starts with `title`: a permission row's state.
    // The row is read again on its own, right of its title and in black on white: a row's state
    // is small grey text, which a reading of the whole screen may pass over. Nothing when the
    // title was not read.
    ScreenText stateOf(const QString &title)
    {
        const ScreenText reading = readPageAtRest();
        const QRect window = settingsArea();
        const std::optional<QRect> anchor = reading.find(title, window);
        if (!anchor)
            return {};
        const QRect row = QRect(QPoint(anchor->right() + 1, anchor->top() - 6),
                                QPoint(window.right(), anchor->bottom() + 6))
                              .intersected(m_lastReading[0].image.rect());
        const ScreenText alone = ScreenText::read(inked(m_lastReading[0].image.copy(row)));
        return alone.words().isEmpty() ? reading.within(row) : alone;
    }
    // Reads the screen until the row `title` shows the phrase `state` at its trailing end (whatever
    // else a reading of the row takes in: a separator read as "|"): the row's words show from the
    // program's first paint, so this waits only for a reading of the page at rest (a screen that
    // changed is read again). One that never shows says what was read last.
    bool waitForState(const QString &title, const QString &state)
    {
        QString last;
        if (AppProcess::waitUntil(
                [&] {
                    const ScreenText read = stateOf(title);
                    last = read.lines().join(u' ');
                    return read.find(state).has_value();
                },
                60000))
            return true;
        ADD_FAILURE() << '"' << title.toStdString() << "\" never read \"" << state.toStdString() << "\" but \""
                      << last.toStdString() << "\"; the screen, saved at " << savedScreen() << ", read:\n"
                      << joined(m_lastReading[0].text.lines()).toStdString();
        return false;
    }

    QTemporaryDir m_root;
    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    std::unique_ptr<X11TestClient> m_keyboard;
    std::unique_ptr<DesktopPeers> m_peers;
    std::unique_ptr<ControlSession> m_session;
    SeenOnFailure m_seen;
    struct Reading
    {
        QImage image;
        ScreenText text;
    };
    // The last reading of dark text, of dark and light text, of the settings window inked, and of
    // its faintest text inked.
    Reading m_lastReading[4];
    // What the page readings that ended without their row read saw last.
    std::string m_unread;
};

// What no text on this desktop may say: the other system's hardware and applications, its units,
// and the raw values of its permission states.
QStringList foreignTexts(const QStringList &lines)
{
    static const QStringList words{QStringLiteral("Haptic"),
                                   QStringLiteral("trackpad"),
                                   QStringLiteral("camera housing"),
                                   QStringLiteral("Fantastical"),
                                   QStringLiteral("Notion"),
                                   QStringLiteral("Lock widget"),
                                   QStringLiteral("Increase Contrast"),
                                   QStringLiteral("notDetermined")};
    // A size in points; a lowercase state word standing alone, as the raw values spell it.
    static const QRegularExpression points(QStringLiteral("\\b\\d+ ?pt\\b"));
    static const QRegularExpression rawState(QStringLiteral("\\b(authorized|unknown|denied|restricted)\\b"));
    QStringList found;
    for (const QString &line : lines) {
        const bool foreign = std::any_of(words.cbegin(), words.cend(),
                                         [&](const QString &word) { return line.contains(word, Qt::CaseInsensitive); });
        if (foreign || points.match(line).hasMatch() || rawState.match(line).hasMatch())
            found.append(line);
    }
    return found;
}

} // namespace

TEST_F(SettingsWindowAppTest, EveryPageAndSetupStepSpeaksOfThisDesktopOnly)
{
    startApp();
    // A first start: the setup guide, step by step, then the pages.
    openSettings(false);
    QStringList everything;
    QStringList guide;
    // Each step by its own words, then Return, which takes the guide's primary action as its
    // button does (the button's white text on the accent colour defeats a reading of the screen).
    // Each step read whole: turned down under the pointer until its row has shown, however tall
    // the desktop's font makes the rows above it.
    const std::pair<const char *, const char *> steps[] = {
        {"A little space", "A little space"},
        {"Choose what to share", "Notifications"},
        {"Make yourself at home", "Launch at login"},
    };
    for (const auto &[words, row] : steps) {
        ASSERT_TRUE(waitForText(QString::fromLatin1(words)));
        guide += readScrolling(pagePoint(), QString::fromLatin1(row));
        const std::optional<X11Desktop::Window> window = settingsWindow();
        ASSERT_TRUE(window);
        m_desktop->activate(*window);
        ASSERT_TRUE(AppProcess::waitUntil([&] { return m_desktop->holdsKeyboard(*window); }))
            << "the settings window did not get the keyboard";
        m_keyboard->tap(KeyReturn);
        m_keyboard->sync();
        ASSERT_TRUE(waitForText(QString::fromLatin1(words), false)) << "Return did not leave \"" << words << '"';
    }
    // Each step was read: the first's welcome, the second's access rows, the third's start.
    for (const char *text : {"A little space", "Notifications", "Launch at login"})
        EXPECT_TRUE(joined(guide).contains(QString::fromLatin1(text))) << text << "\n"
                                                                       << joined(guide).toStdString() << "\n"
                                                                       << m_unread;
    everything += guide;
    ASSERT_TRUE(waitForText(QStringLiteral("General")));
    const QPoint inside = pagePoint();

    // Each page with a row that shows it was read, so a page read as nothing cannot pass.
    const std::pair<const char *, const char *> pages[] = {
        {"General", "Expand on hover"},    {"Appearance", "Corner radius"}, {"Media", "Preferred player"},
        {"Activities", "Calendar app"},    {"Weather", "Enable weather"},   {"Permissions", "Notification monitoring"},
        {"About", "Feature availability"},
    };
    for (const auto &[title, sentinel] : pages) {
        const QStringList lines = readPage(QString::fromLatin1(title), QString::fromLatin1(sentinel));
        EXPECT_TRUE(joined(lines).contains(QString::fromLatin1(sentinel))) << title << "\n" << m_unread;
        if (QLatin1StringView(title) == QLatin1StringView("Appearance")) {
            // Sizes in the desktop's pixels.
            // A reading taken while a value still paints may miss it: read again from the top.
            static const QRegularExpression width(QStringLiteral("\\b190 ?px\\b"));
            bool shown = joined(lines).contains(width);
            if (!shown) {
                scrollToTop(inside);
                shown = AppProcess::waitUntil(
                    [&] {
                        return joined(readScreen().lines()).contains(width)
                            || joined(readScreenInked(false).lines()).contains(width);
                    },
                    60000);
            }
            EXPECT_TRUE(shown) << joined(lines).toStdString();
        }
        if (QLatin1StringView(title) == QLatin1StringView("Activities")) {
            // Nothing here answers a request: no button that cannot change anything.
            EXPECT_FALSE(joined(lines).contains(QStringLiteral("Allow Bluetooth Access")))
                << joined(lines).toStdString();
            EXPECT_FALSE(joined(lines).contains(QStringLiteral("Allow Do Not Disturb"))) << joined(lines).toStdString();
        }
        everything += lines;
        scrollToTop(inside);
    }

    // The same pages as the control server renders them.
    for (const char *surface : {"settings", "settings-appearance", "settings-media", "settings-activities",
                                "settings-updates", "settings-weather", "onboarding"}) {
        const LoopbackClient::Reply rendered = m_session->request("GET", QByteArray("/render?surface=") + surface);
        ASSERT_EQ(rendered.status, 200) << surface;
        const QImage image = QImage::fromData(rendered.body, "PNG");
        ASSERT_FALSE(image.isNull()) << surface;
        const QStringList read = ScreenText::read(image).lines();
        EXPECT_GT(read.size(), 3) << surface;
        everything += read;
    }

    EXPECT_EQ(foreignTexts(everything), QStringList()) << joined(everything).toStdString();
}

TEST_F(SettingsWindowAppTest, ThePlayerChoiceOffersWhatAPlayerHereCanMatch)
{
    // On a bus of the test's own, where no other test's players are.
    DesktopPeers::Bus *bus = m_peers->startBus();
    ASSERT_NE(bus, nullptr);
    DesktopPeers::Player *player = m_peers->startPlayer(QStringLiteral("Quiet Song"), false, bus->address);
    ASSERT_NE(player, nullptr);
    // A choice stored by another system's copy: its music player can never answer here.
    startApp(bus->address);
    run(QStringLiteral("preferences"),
        {{QStringLiteral("values"), QJsonObject{{QStringLiteral("preferredMusicApp"), QStringLiteral("music")}}}});
    const auto playing = [&] {
        const QJsonObject media = m_session->state().value(QStringLiteral("media")).toObject();
        return media.value(QStringLiteral("available")).toBool()
            && media.value(QStringLiteral("title")).toString() == QStringLiteral("Quiet Song");
    };
    ASSERT_TRUE(AppProcess::waitUntil(playing, PeerDeadlineMs))
        << QJsonDocument(m_session->state().value(QStringLiteral("media")).toObject()).toJson().toStdString();

    // The Media page shows the choice in force, and its menu names only what can answer here.
    openSettings();
    const QStringList page = readPage(QStringLiteral("Media"), QStringLiteral("Preferred player"));
    ASSERT_TRUE(joined(page).contains(QStringLiteral("Preferred player"))) << joined(page).toStdString() << m_unread;
    scrollToTop(pagePoint());
    const std::optional<ScreenText> shown = scrollUntilShown(QStringLiteral("Preferred player"), pagePoint());
    ASSERT_TRUE(shown);
    const std::optional<QRect> row = shown->find(QStringLiteral("Preferred player"));
    ASSERT_TRUE(row);
    // The choice's phrase on the row: the menu's arrow, or an edge, may read as a sign beside it.
    const QRect beside(QPoint(row->right() + 1, row->top() - 4), QPoint(settingsArea().right(), row->bottom() + 4));
    EXPECT_TRUE(shown->within(beside).find(QStringLiteral("Any player"))) << shown->rightOf(*row).toStdString();
    const QList<X11Desktop::Window> before = m_desktop->mappedChildren(m_desktop->root());
    const QImage unopened = m_desktop->screenshot();
    const std::optional<QRect> choice = shown->find(QStringLiteral("Any player"));
    ASSERT_TRUE(choice);
    // The menu opens on the press. The button stays down while it is read: a release the
    // program takes late, on a loaded machine, would choose the entry under the pointer and
    // close the menu.
    m_desktop->movePointer(choice->center());
    m_desktop->setButton(true);
    // The menu is a window of its own over the page: read once it is mapped and the program has
    // drawn it. The current entry is light text on the accent colour, which the second reading finds.
    std::optional<QRect> menuArea;
    ASSERT_TRUE(AppProcess::waitUntil([&] {
        for (const X11Desktop::Window window : m_desktop->mappedChildren(m_desktop->root())) {
            const QRect area = m_desktop->geometry(window) & m_desktop->screen();
            if (!before.contains(window) && !area.isEmpty())
                menuArea = area;
        }
        return menuArea.has_value();
    })) << "the menu did not show";
    settle();
    AppProcess::waitUntil([&] { return m_desktop->screenshot().copy(*menuArea) != unopened.copy(*menuArea); },
                          RepaintMs);
    // The menu's area alone, once it shows the entry it must offer: a reading that misses the menu
    // fails here instead of passing the checks of what it must leave out.
    ScreenText menu;
    const bool offersAny = AppProcess::waitUntil([&] {
        menu = ScreenText::read(m_desktop->screenshot(), *menuArea, true);
        return menu.find(QStringLiteral("Any player")).has_value();
    });
    m_keyboard->tap(KeyEscape);
    m_keyboard->sync();
    m_desktop->setButton(false);
    ASSERT_TRUE(offersAny) << "the menu read: " << joined(menu.lines()).toStdString();
    for (const char *foreign : {"Music", "System Now Playing", "Spotify"})
        EXPECT_FALSE(joined(menu.lines()).contains(QString::fromLatin1(foreign))) << joined(menu.lines()).toStdString();
    EXPECT_TRUE(playing()) << "the stored choice blanked now playing";
    // The stored value stays as the user's earlier choice until one is made here.
    EXPECT_EQ(m_session->state()
                  .value(QStringLiteral("preferences"))
                  .toObject()
                  .value(QStringLiteral("preferredMusicApp"))
                  .toString(),
              QStringLiteral("music"));
}

TEST_F(SettingsWindowAppTest, TheNotificationsRowFollowsTheServerBothWays)
{
    DesktopPeers::Bus *bus = m_peers->startBus();
    ASSERT_NE(bus, nullptr);
    QProcess *server = m_peers->startNotificationServer(bus->address);
    ASSERT_NE(server, nullptr);
    startApp(bus->address);
    openSettings();
    readPage(QStringLiteral("Permissions"), QStringLiteral("Notification monitoring"));
    scrollToTop(pagePoint());
    const auto rowReads = [&](const QString &state) {
        return AppProcess::waitUntil([&] { return stateOf(QStringLiteral("Notifications")).find(state).has_value(); },
                                     2 * PeerDeadlineMs);
    };
    const auto rowText = [&] { return joined(stateOf(QStringLiteral("Notifications")).lines()).toStdString(); };
    ASSERT_TRUE(rowReads(QStringLiteral("Authorized"))) << rowText();
    ASSERT_TRUE(waitForText(QStringLiteral("Stop System Alerts")));

    // The server leaves: the row says so at once, and offers nothing it cannot give.
    m_peers->killProcess(server);
    EXPECT_TRUE(rowReads(QStringLiteral("Unavailable"))) << rowText();
    EXPECT_TRUE(waitForText(QStringLiteral("Allow Notifications"), false));

    // It comes back: its state again, without a click.
    server = m_peers->startNotificationServer(bus->address);
    ASSERT_NE(server, nullptr);
    EXPECT_TRUE(rowReads(QStringLiteral("Authorized"))) << rowText();

    // Stopped with a click, the row reads as stopped beside the button that allows them again.
    ASSERT_TRUE(clickText(QStringLiteral("Stop System Alerts")));
    EXPECT_TRUE(rowReads(QStringLiteral("Stopped"))) << rowText();
    ASSERT_TRUE(clickText(QStringLiteral("Allow Notifications")));
    EXPECT_TRUE(rowReads(QStringLiteral("Authorized"))) << rowText();
    EXPECT_TRUE(waitForText(QStringLiteral("Stop System Alerts")));
    // No failure of asking for notification access is left on the page.
    const QByteArray errors = QJsonDocument(m_session->state().value(QStringLiteral("errors")).toArray()).toJson();
    EXPECT_FALSE(errors.contains("otification")) << errors.toStdString();
    EXPECT_TRUE(waitForText(QStringLiteral("No notification server"), false));
}

TEST_F(SettingsWindowAppTest, AccessRowsNameTheServiceThatIsMissing)
{
    // Buses of the test's own, with neither BlueZ nor a notification server on them.
    DesktopPeers::Bus *session = m_peers->startBus();
    DesktopPeers::Bus *system = m_peers->startBus(QStringLiteral("dbus/system.conf"));
    ASSERT_NE(session, nullptr);
    ASSERT_NE(system, nullptr);
    startApp(session->address, {}, system->address);
    openSettings();
    const QStringList page = readPage(QStringLiteral("Activities"), QStringLiteral("Calendar app"));
    ASSERT_TRUE(joined(page).contains(QStringLiteral("Calendar app"))) << joined(page).toStdString() << m_unread;
    scrollToTop(pagePoint());
    // Down to the devices.
    ASSERT_TRUE(scrollUntilShown(QStringLiteral("Bluetooth access"), pagePoint())) << joined(page).toStdString();
    EXPECT_TRUE(waitForState(QStringLiteral("Bluetooth access"), QStringLiteral("BlueZ is not running")));
    EXPECT_TRUE(
        waitForState(QStringLiteral("Do Not Disturb access"), QStringLiteral("No notification server is running")));
    EXPECT_FALSE(joined(page).contains(QStringLiteral("Allow Bluetooth"))) << joined(page).toStdString();
    EXPECT_FALSE(joined(page).contains(QStringLiteral("Allow Do Not Disturb"))) << joined(page).toStdString();
}

TEST_F(SettingsWindowAppTest, ChoosingCalendarSourcesAgainEndsTheDamagedSettingsNotice)
{
    startApp({}, {{QStringLiteral("calendar-settings.json"), QByteArray(R"({"excludedCalendarIdentifiers": 7})")}});
    const auto errors = [&] {
        return QJsonDocument(m_session->state().value(QStringLiteral("errors")).toArray()).toJson();
    };
    ASSERT_TRUE(AppProcess::waitUntil([&] { return errors().contains("Calendar reads are paused"); }))
        << errors().toStdString();
    openSettings();
    readPage(QStringLiteral("Permissions"), QStringLiteral("Notification monitoring"));
    scrollToTop(pagePoint());
    ASSERT_TRUE(scrollUntilShown(QStringLiteral("Reset Calendar Sources"), pagePoint()));
    ASSERT_TRUE(waitForText(QStringLiteral("Calendar reads are paused")));

    // The user's answer: every calendar again, confirmed in the dialog.
    ASSERT_TRUE(clickText(QStringLiteral("Reset Calendar Sources")));
    ASSERT_TRUE(waitForText(QStringLiteral("Use all calendars?")));
    const ScreenText dialog = readScreen();
    std::optional<QRect> confirm;
    // The dialog's button, below the question (the page's own button stands further up).
    for (const ScreenText::Word &word : dialog.words()) {
        if (word.text == QStringLiteral("Reset") && (!confirm || word.box.top() > confirm->top()))
            confirm = word.box;
    }
    ASSERT_TRUE(confirm);
    m_desktop->click(confirm->center());

    EXPECT_TRUE(waitForText(QStringLiteral("Calendar reads are paused"), false));
    EXPECT_TRUE(AppProcess::waitUntil([&] { return !errors().contains("Calendar reads are paused"); }))
        << errors().toStdString();
    EXPECT_EQ(QJsonDocument::fromJson(
                  PrivateFiles::readFile(m_session->dataDirectory() + QStringLiteral("/calendar-settings.json")))
                  .object()
                  .value(QStringLiteral("excludedCalendarIdentifiers"))
                  .toArray(),
              QJsonArray());
}
