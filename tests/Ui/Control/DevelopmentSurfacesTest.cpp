/*
 * Renders surfaces by name and checks the PNG or the error that comes back. The surfaces sit over
 * a started store and its notch panel, and a render answers through a callback while the tests
 * move the simulated clock by hand. Off-screen surfaces are checked for size and ink, the two live
 * ones for their dependence on the real panel and the compositor. One test puts DevelopmentControl
 * in front, to check that renders are taken one at a time and that a cancelled one leaves no
 * window.
 */
#include "Ui/Control/DevelopmentSurfaces.h"

#include "Control/DevelopmentControl.h"
#include "Models/MediaState.h"
#include "NotchPanelFixture.h"
#include "Platform/Simulated/SimulatedSessionMonitor.h"
#include "Platform/Simulated/SimulatedWindowCapture.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "Ui/Control/OwnedWindowCapture.h"
#include "Ui/LockScreen/LockSurfaceStyle.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

using ControlError = DevelopmentServer::ControlError;
using Rendered = DevelopmentTasks::Rendered;
using Faults = SimulatedWindowCapture::Faults;

// Some pixel is drawn, and not every pixel is the same.
bool isDrawn(const QImage &image)
{
    // Both are needed: a fully transparent picture is not inked, and a solid fill is inked but not
    // varied.
    bool inked = false;
    bool varied = false;
    // Comparing with one pixel is enough: if two pixels differ from each other, at least one of
    // them differs from this one.
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !(inked && varied); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            inked = inked || qAlpha(pixel) > 0;
            varied = varied || pixel != first;
        }
    }
    return inked && varied;
}

// A started store with its notch panel on a notched display, and the surfaces over it.
class DevelopmentSurfacesTest : public NotchPanelFixture
{
protected:
    void SetUp() override
    {
        // The session is reported before the panel starts, and the surfaces are created only after
        // the panel has settled, so each test begins with no start-up work due.
        m_host.session().setSession(SessionInfo{true, true, false});
        startPanel();
        settle();
        m_surfaces = std::make_unique<DevelopmentSurfaces>(*m_store, nullptr);
    }

    void TearDown() override
    {
        // The surfaces were built over the store, which the base teardown destroys, so they have
        // to go first.
        m_surfaces.reset();
        NotchPanelFixture::TearDown();
    }

    // Starts a render; its answer lands in `answer`.
    ScheduledTask start(const QString &surface, std::optional<Rendered> &answer)
    {
        // The callback writes through a reference, so `answer` must stay in scope until the render
        // has answered or been cancelled.
        return m_surfaces->render(surface, [&answer](const Rendered &rendered) {
            EXPECT_FALSE(answer.has_value()) << "one answer per render";
            answer = rendered;
        });
    }

    // Renders to the end; none when no answer came.
    std::optional<Rendered> render(const QString &surface)
    {
        std::optional<Rendered> answer;
        ScheduledTask task = start(surface, answer);
        // Time moves one settling delay per turn and stops at the first answer. A refusal given at
        // once takes no turn, and a render that stays silent ends after ten turns with none
        // instead of hanging the test.
        for (int turn = 0; turn < 10 && !answer; ++turn)
            m_time.advance(DevelopmentSurfaces::SettleDelay);
        return answer;
    }

    static QImage image(const std::optional<Rendered> &answer)
    {
        // An error or a missing answer becomes a null image, so a caller that compares sizes fails
        // there without a separate check.
        if (!answer || !std::holds_alternative<QByteArray>(*answer))
            return {};
        return QImage::fromData(std::get<QByteArray>(*answer), "PNG");
    }
    static QString error(const std::optional<Rendered> &answer)
    {
        if (!answer || !std::holds_alternative<ControlError>(*answer))
            return QStringLiteral("<no error>");
        return std::get<ControlError>(*answer).message;
    }
    static int status(const std::optional<Rendered> &answer)
    {
        // 0 stands for no answer and 200 for a picture; an error gives its own status, such as 400
        // for an unknown name.
        if (!answer)
            return 0;
        return std::holds_alternative<ControlError>(*answer) ? std::get<ControlError>(*answer).status() : 200;
    }

    // Top-level widgets still alive, whatever their state.
    static int topLevelCount()
    {
        // A widget released with deleteLater() stays in the top-level list until its deferred
        // delete is delivered. Delivering those events first keeps released windows out of the
        // count.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return int(QApplication::topLevelWidgets().size());
    }

    std::unique_ptr<DevelopmentSurfaces> m_surfaces;
};

} // namespace

TEST_F(DevelopmentSurfacesTest, EveryOffscreenSurfaceIsDrawnAtItsSize)
{
    // An idle panel draws nothing at all; the compact clock gives the notch something to show.
    Preferences preferences = m_store->preferences();
    preferences.hideWhenIdle = false;
    m_store->setPreferences(preferences);
    ASSERT_TRUE(m_store->savePreferences());
    settle();
    // The notch's size depends on the store's state, so it is computed after the new preference
    // has settled; the other sizes are fixed. Fractions round up, so a width of 200.2 would need a
    // picture 201 pixels wide.
    const QSizeF notch = NotchView::desiredSize(*m_store, std::nullopt, std::nullopt);
    const std::vector<std::pair<QString, QSize>> cases{
        {QStringLiteral("notch"), QSize(int(std::ceil(notch.width())), int(std::ceil(notch.height())))},
        {QStringLiteral("onboarding"), QSize(700, 550)},
        {QStringLiteral("settings"), QSize(760, 550)},
        {QStringLiteral("settings-appearance"), QSize(760, 550)},
        {QStringLiteral("settings-media"), QSize(760, 550)},
        {QStringLiteral("settings-activities"), QSize(760, 900)},
        {QStringLiteral("settings-updates"), QSize(760, 760)},
        {QStringLiteral("settings-weather"), QSize(760, 550)},
        {QStringLiteral("lock"), QSize(460, 250)},
        {QStringLiteral("weather"), QSize(560, 760)},
    };
    // Counted with the panel already up, so its window is in both counts and only windows left by
    // the renders can make a difference.
    const int windowsBefore = topLevelCount();
    for (const auto &[name, size] : cases) {
        const auto answer = render(name);
        ASSERT_EQ(status(answer), 200) << name.toStdString() << ": " << error(answer).toStdString();
        const QImage drawn = image(answer);
        EXPECT_EQ(drawn.size(), size) << name.toStdString();
        EXPECT_TRUE(isDrawn(drawn)) << name.toStdString() << " is blank";
        // The size announced for a name must agree with the picture delivered for it.
        EXPECT_EQ(m_surfaces->size(name), size) << name.toStdString();
        // Window surfaces carry their own background: light text on a transparent picture is
        // unreadable wherever the picture is shown.
        if (name == QStringLiteral("onboarding") || name.startsWith(QStringLiteral("settings"))) {
            // Two opposite corners stand in for the whole background. The last pixel is at width -
            // 1 and height - 1, for example (759, 549) in a 760 by 550 picture.
            for (const QPoint corner : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1)})
                EXPECT_EQ(qAlpha(drawn.pixel(corner)), 255) << name.toStdString() << " is see-through";
        }
    }
    EXPECT_EQ(topLevelCount(), windowsBefore) << "every off-screen window was released";
}

TEST_F(DevelopmentSurfacesTest, TheNotchFollowsThePanelsModeAndDrawsWhatTheScreenShows)
{
    const QImage collapsed = image(render(QStringLiteral("notch")));
    m_store->expand();
    settle();
    const QImage expanded = image(render(QStringLiteral("notch")));
    // A failed render gives a null image of area 0, so without this check the area comparison
    // below would pass for a missing collapsed picture.
    ASSERT_FALSE(collapsed.isNull());
    ASSERT_FALSE(expanded.isNull());
    EXPECT_GT(expanded.width() * expanded.height(), collapsed.width() * collapsed.height());
    // The corners outside the rounded body stay transparent.
    EXPECT_EQ(qAlpha(expanded.pixel(expanded.width() - 1, expanded.height() - 1)), 0);
}

TEST_F(DevelopmentSurfacesTest, NamesAreExactAndUnknownOnesAreRefused)
{
    // A wrong case, a trailing space and an invented suffix are each refused, so names are neither
    // folded nor trimmed nor matched by prefix.
    for (const QString &name :
         {QStringLiteral("Settings"), QStringLiteral("settings "), QString(), QStringLiteral("notch-expanded")}) {
        const auto answer = render(name);
        EXPECT_EQ(status(answer), 400) << name.toStdString();
        EXPECT_EQ(error(answer), QStringLiteral("Unknown render surface.")) << name.toStdString();
    }
    // The ten off-screen names of the size test plus the two live ones; adding a surface changes
    // this number.
    EXPECT_EQ(DevelopmentSurfaces::names().size(), 12);
    // The live notch takes its size from the panel on screen, so no size can be announced in
    // advance.
    EXPECT_EQ(m_surfaces->size(QStringLiteral("live-notch")), std::nullopt);
}

TEST_F(DevelopmentSurfacesTest, TheLiveNotchNeedsVisibleContent)
{
    // Collapsed and idle: the sliver's notch view is hidden.
    for (const QString &name : {QStringLiteral("live-notch"), QStringLiteral("live-notch-compositor")}) {
        const auto answer = render(name);
        // 409 rather than 400: the name is known, but the panel's present state has nothing to
        // render.
        EXPECT_EQ(status(answer), 409) << name.toStdString();
        EXPECT_EQ(error(answer), DevelopmentSurfaces::noLiveNotchText()) << name.toStdString();
    }

    m_store->expand();
    settle();
    ASSERT_NE(DevelopmentSurfaces::liveNotchPanel(), nullptr);
    const QImage live = image(render(QStringLiteral("live-notch")));
    const qreal scale = panel()->devicePixelRatioF();
    // The two live renders cover different areas: this one is the panel's content, the
    // compositor's below is the whole panel window. Both are widget sizes multiplied by the device
    // pixel ratio.
    EXPECT_EQ(live.size(), (QSizeF(panel()->content()->size()) * scale).toSize());
    EXPECT_TRUE(isDrawn(live));

    const auto captured = render(QStringLiteral("live-notch-compositor"));
    ASSERT_EQ(status(captured), 200) << error(captured).toStdString();
    EXPECT_EQ(image(captured).size(), (QSizeF(panel()->size()) * scale).toSize());
}

TEST_F(DevelopmentSurfacesTest, CaptureFailuresAnswerWithTheirTexts)
{
    m_store->expand();
    settle();
    // Each fault is set alone, so the text that comes back tells which check ended the capture.
    Faults unavailable;
    unavailable.contentUnavailable = true;
    Faults dropped;
    dropped.dropWindows = true;
    Faults scaled;
    // Three pixels per point disagrees with the panel's own ratio, which is what the scale check
    // looks for.
    scaled.pixelScale = 3;
    Faults failing;
    failing.screenshotFails = true;
    Faults wrongSize;
    wrongSize.imageSize = QSize(10, 10);
    const std::vector<std::pair<Faults, QString>> cases{
        {unavailable, OwnedWindowCapture::contentUnavailableText()},
        {dropped, OwnedWindowCapture::absentText()},
        {scaled, OwnedWindowCapture::scaleChangedText()},
        {failing, OwnedWindowCapture::captureFailedText()},
        {wrongSize, OwnedWindowCapture::pixelsText()},
    };
    for (const auto &[faults, text] : cases) {
        m_host.windowCapture().setFaults(faults);
        const auto answer = render(QStringLiteral("live-notch-compositor"));
        EXPECT_EQ(status(answer), 409) << text.toStdString();
        EXPECT_EQ(error(answer), text);
    }
    // Clears the wrong-size fault left by the last case, which could otherwise decide how the next
    // capture ends.
    m_host.windowCapture().setFaults({});

    // Another player starts while the compositor is asked: the source check ends the capture.
    std::optional<Rendered> answer;
    // Started without the render() helper, because the player has to change between the start of
    // the capture and its answer.
    ScheduledTask task = start(QStringLiteral("live-notch-compositor"), answer);
    MediaState playing;
    playing.available = true;
    playing.isPlaying = true;
    playing.title = QStringLiteral("Weightless");
    playing.sourceBundleIdentifier = QStringLiteral("com.spotify.client");
    MediaControllerTestAccess::applyRemote(m_store->media(), playing, 1);
    // Only work already due is run and the clock stands still. The capture goes through several
    // queued steps, so one turn may not reach its end.
    for (int turn = 0; turn < 5 && !answer; ++turn)
        m_time.runPending();
    EXPECT_EQ(status(answer), 409);
    EXPECT_EQ(error(answer), DevelopmentSurfaces::sourceChangedText());
}

TEST_F(DevelopmentSurfacesTest, ClosingTheConnectionMidRenderLeavesNothingBehind)
{
    // The scheduler and the clock are the same simulated time that drives the surfaces, so one
    // advance moves the control and its render together.
    DevelopmentServer::Environment environment;
    environment.scheduler = &m_time;
    environment.clock = &m_time;
    environment.paths = m_paths.get();
    // Not started here: the tests call the control directly. It is declared before the control,
    // which is built over it, and so is destroyed after it.
    DevelopmentServer server(std::move(environment), 8080);
    DevelopmentControl control(server, *m_store, nullptr, BundleInfo(QVariantMap()), m_paths->dataDirectory());
    // The control passes the name and the callback on to the surfaces; refusing a second render
    // while one is running is checked at the control, not at the surfaces.
    control.setRender([this](const QString &surface, DevelopmentTasks::RenderDone done) {
        return m_surfaces->render(surface, std::move(done));
    });
    const int windowsBefore = topLevelCount();

    // Two renders at once: the second is told to wait, the first completes.
    std::optional<Rendered> first;
    std::optional<Rendered> second;
    ScheduledTask a = control.render(QStringLiteral("lock"), [&](const Rendered &r) { first = r; });
    ScheduledTask b = control.render(QStringLiteral("weather"), [&](const Rendered &r) { second = r; });
    // Checked before any time passes: the second render is refused at once, not queued behind the
    // first.
    EXPECT_EQ(error(second), DevelopmentControl::rendererBusyText());
    EXPECT_EQ(status(second), 409);
    m_time.advance(DevelopmentSurfaces::SettleDelay);
    EXPECT_EQ(image(first).size(), QSize(460, 250));

    // Cancelled in its settling wait: no answer, no window left, the renderer free again.
    std::optional<Rendered> cancelled;
    ScheduledTask c = control.render(QStringLiteral("settings"), [&](const Rendered &r) { cancelled = r; });
    m_time.advance(40ms);
    c.cancel();
    // A full second lets any work that outlived the cancel run, so a late answer or a window left
    // open would show in the checks below.
    m_time.advance(1s);
    EXPECT_FALSE(cancelled.has_value());
    EXPECT_FALSE(control.rendererBusy());
    EXPECT_EQ(topLevelCount(), windowsBefore);

    // The picker's page mounts the output picker, whose refresh is the acceptance's evidence.
    std::optional<DevelopmentTasks::Accepted> accepted;
    ScheduledTask d = control.acceptAudioRefresh(true, [&](const DevelopmentTasks::Accepted &r) { accepted = r; });
    m_time.advance(DevelopmentSurfaces::SettleDelay);
    // Tests that an answer came before looking inside it: holds_alternative on an empty optional's
    // value would be undefined behaviour.
    ASSERT_TRUE(accepted && std::holds_alternative<QJsonObject>(*accepted));
    const QJsonArray evidence =
        std::get<QJsonObject>(*accepted).value(QStringLiteral("audioRefreshAcceptance")).toArray();
    ASSERT_FALSE(evidence.isEmpty());
    EXPECT_EQ(evidence.first().toObject().value(QStringLiteral("caller")).toString(), QStringLiteral("nativePicker"));
}

TEST_F(DevelopmentSurfacesTest, TheLockSurfaceDrawsItsMaterialEvenWithNothingEnabled)
{
    // With these switched off nothing is laid over the material, so a pixel in the middle shows
    // the surface's own fill.
    Preferences preferences = m_store->preferences();
    preferences.enableMedia = false;
    preferences.enableCalendar = false;
    preferences.enableWeather = false;
    preferences.enableBattery = false;
    preferences.enableFocus = false;
    preferences.enableBluetooth = false;
    for (const QString &style : {QStringLiteral("glass"), QStringLiteral("frosted")}) {
        preferences.nowPlayingStyle = style;
        m_store->setPreferences(preferences);
        const QImage drawn = image(render(QStringLiteral("lock")));
        // Fatal on a wrong size, because the pixel positions below are fixed for a 460 by 250
        // picture and would fall outside a smaller one.
        ASSERT_EQ(drawn.size(), QSize(460, 250)) << style.toStdString();
        // The empty column sits inside the rounded surface: the middle is the material, the
        // corners outside the rounding stay clear.
        const QColor middle = drawn.pixelColor(230, 125);
        // Only the opacity is compared, against the fill for the same style, so the test follows a
        // change of the material's alpha without a number of its own.
        EXPECT_EQ(middle.alpha(), LockSurfaceStyle::fill(LockSurfaceStyle::material(style)).alpha())
            << style.toStdString();
        EXPECT_EQ(drawn.pixelColor(0, 0).alpha(), 0) << style.toStdString();
        EXPECT_EQ(drawn.pixelColor(459, 249).alpha(), 0) << style.toStdString();
    }
}
