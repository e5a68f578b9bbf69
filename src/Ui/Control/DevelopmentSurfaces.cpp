/*
 * Turns a named piece of the program's interface into a PNG for the development control server.
 * One table holds the surface names, and names(), size() and render() all read it, so they agree
 * on what exists. The kind in a row picks the path: the live notch panel is drawn in place,
 * captured through OwnedWindowCapture, or a fresh view is built in a window that never reaches the
 * screen and is drawn after a delay. Every path answers through the `done` callback, with PNG
 * bytes or a ControlError, and returns a task that is empty when the answer was given at once.
 */
#include "Ui/Control/DevelopmentSurfaces.h"

#include "Control/DevelopmentRoutes.h"
#include "Models/MediaState.h"
#include "Models/Preferences.h"
#include "Models/SystemState.h"
#include "Platform/Platform.h"
#include "Services/Media/MediaController.h"
#include "Services/System/SystemController.h"
#include "Services/Updates/Updater.h"
#include "Services/Weather/WeatherController.h"
#include "Store/Store.h"
#include "Store/StoreUpdatesPanel.h"
#include "Ui/Activities/TimerProgressView.h"
#include "Ui/Control/DevelopmentWindows.h"
#include "Ui/Control/OwnedWindowCapture.h"
#include "Ui/LockScreen/LockScreenView.h"
#include "Ui/Media/ArtworkTransitionView.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"
#include "Ui/Settings/SettingsSurfaceFactory.h"
#include "Ui/Weather/WeatherView.h"

#include <QtCore/QBuffer>
#include <QtCore/QLatin1StringView>
#include <QtGui/QImage>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <array>
#include <cmath>
#include <memory>

namespace {

using ControlError = DevelopmentServer::ControlError;

// `compositor` and `live` both need the panel that is already on screen; the others are views that
// build() makes anew for each picture. A new value needs a case in build(), and one in size()
// unless its size stands in the table.
enum class Kind { compositor, live, notch, onboarding, settings, lock, weather };

// One row of the table. Its strings are views of literals, so a row owns nothing and the whole
// table can be a compile-time constant.
struct Surface
{
    QLatin1StringView name;
    Kind kind;
    QSize size;               // fixed off-screen size; empty where it is computed or live
    QLatin1StringView page;   // the settings page's title
    bool withUpdater = false; // the settings view gets the application's updater
};

// In the order names are compared.
constexpr std::array<Surface, 12> Surfaces{{
    {QLatin1StringView("live-notch-compositor"), Kind::compositor, {}, {}},
    {QLatin1StringView("live-notch"), Kind::live, {}, {}},
    {QLatin1StringView("notch"), Kind::notch, {}, {}},
    {QLatin1StringView("onboarding"), Kind::onboarding, {700, 550}, {}},
    {QLatin1StringView("settings"), Kind::settings, {760, 550}, QLatin1StringView("General")},
    {QLatin1StringView("settings-appearance"), Kind::settings, {760, 550}, QLatin1StringView("Appearance")},
    {QLatin1StringView("settings-media"), Kind::settings, {760, 550}, QLatin1StringView("Media")},
    {QLatin1StringView("settings-activities"), Kind::settings, {760, 900}, QLatin1StringView("Activities")},
    {QLatin1StringView("settings-updates"), Kind::settings, {760, 760}, QLatin1StringView("About"), true},
    {QLatin1StringView("settings-weather"), Kind::settings, {760, 550}, QLatin1StringView("Weather")},
    {QLatin1StringView("lock"), Kind::lock, {460, 250}, {}},
    {QLatin1StringView("weather"), Kind::weather, {560, 760}, {}},
}};

// Exact, case-sensitive lookup: "lock" gives row 10, while "Lock" gives -1. A name that starts
// another is no trouble, since whole strings are compared: "settings" finds row 4 and not
// "settings-media".
int rowOf(const QString &name)
{
    for (int row = 0; row < int(Surfaces.size()); ++row) {
        if (name == Surfaces[size_t(row)].name)
            return row;
    }
    // Callers test for this before they index the table, as the row is cast to an unsigned type
    // there.
    return -1;
}

// The shared answer for a known surface that yielded no picture, be it for want of a usable size,
// a view or encoded bytes.
ControlError failed() { return ControlError::failed(DevelopmentRoutes::renderFailureText()); }

// The dark appearance every off-screen surface is drawn in, whatever the desktop uses.
QPalette darkAppearance()
{
    QPalette palette;
    const QColor window(0x1e, 0x1e, 0x1e);
    const QColor base(0x28, 0x28, 0x28);
    const QColor text(0xf2, 0xf2, 0xf2);
    const QColor secondary(0x98, 0x98, 0x9d);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0x32, 0x32, 0x32));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3c));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x4c));
    palette.setColor(QPalette::Midlight, QColor(0x3f, 0x3f, 0x41));
    palette.setColor(QPalette::Mid, QColor(0x2c, 0x2c, 0x2e));
    palette.setColor(QPalette::Dark, QColor(0x14, 0x14, 0x14));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, secondary);
    palette.setColor(QPalette::Link, QColor(0x40, 0x9c, 0xff));
    // Must come after the calls above: setColor() without a group writes the role for all groups,
    // so it would overwrite these disabled colours.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, secondary);
    return palette;
}

// The weather card as a vertical scroll view shows it, inset on every edge.
QWidget *weatherCard(Store &store, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    // The inset follows the width of the viewport, so the card is laid out to fit instead of being
    // cut at the side, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The card draws its own surface; around it the image stays transparent.
    scroll->viewport()->setAutoFillBackground(false);
    auto *inset = new QWidget(scroll);
    inset->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(inset);
    layout->setContentsMargins(20, 20, 20, 20);
    const Preferences &preferences = store.preferences();
    layout->addWidget(new WeatherView(store.weatherPanel(), WeatherView::preferredStyle(preferences),
                                      WeatherView::preferredMotion(preferences), store.clock(), store.scheduler(),
                                      store.platform().urlOpener, inset));
    // The only item with a stretch factor, so spare height goes below the card.
    layout->addStretch(1);
    scroll->setWidget(inset);
    return scroll;
}

// Lays out what is pending in a tree, outermost first, so a draw sees the final geometry.
void settle(QWidget &root)
{
    // Polishing comes first because a style can change the size hints that the layout reads next.
    root.ensurePolished();
    if (QLayout *layout = root.layout())
        layout->activate();
    // A null receiver means the pending layout requests of every object in this thread are
    // delivered, not just those within `root`. Other kinds of event stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

} // namespace

// The store is kept by reference and must outlive this object. The updater may be null; the
// updates page is then built without its panel.
DevelopmentSurfaces::DevelopmentSurfaces(Store &store, Updater *updater) : m_store(store), m_updater(updater) { }

QString DevelopmentSurfaces::noLiveNotchText()
{
    return QStringLiteral("No visible native notch content is available.");
}

// Given both when the session is locked and when the media differs from what was remembered.
QString DevelopmentSurfaces::sourceChangedText()
{
    return QStringLiteral(
        "The session or media source changed during owned-window capture. Read fresh state and retry.");
}

QStringList DevelopmentSurfaces::names()
{
    QStringList names;
    for (const Surface &surface : Surfaces)
        names.append(surface.name);
    return names;
}

// Empty for an unknown name and also for the two live kinds, whose size is whatever the panel has
// when it is pictured. A caller that must tell these apart has to check the name itself.
std::optional<QSize> DevelopmentSurfaces::size(const QString &surface) const
{
    const int row = rowOf(surface);
    if (row < 0)
        return std::nullopt;
    const Surface &entry = Surfaces[size_t(row)];
    switch (entry.kind) {
    case Kind::compositor:
    case Kind::live:
        return std::nullopt;
    case Kind::notch: {
        // The panel's current mode; the view fills it, so part of a point is drawn as a whole one.
        const QSizeF wanted = NotchView::desiredSize(m_store, std::nullopt, std::nullopt);
        // Rounded up so that the view is never cut: a wanted 380.2 by 32 becomes 381 by 32.
        return QSize(int(std::ceil(wanted.width())), int(std::ceil(wanted.height())));
    }
    default:
        return entry.size;
    }
}

// Takes the first top-level window that passes every test, or null if there is none. The pointer
// is not owned and is looked up afresh for each request, so don't hold it across a return to the
// event loop.
NotchPanel *DevelopmentSurfaces::liveNotchPanel()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        auto *panel = qobject_cast<NotchPanel *>(window);
        // The cast of the content also rejects a panel that has none, so isContentHidden() is only
        // asked about real content.
        if (panel && panel->isVisible() && qobject_cast<PanelTrackingView *>(panel->content())
            && !DevelopmentWindows::isContentHidden(panel->content()))
            return panel;
    }
    return nullptr;
}

// `area` is in the view's own logical coordinates; without it the whole view is drawn. Gives
// nothing for an empty area, an image that could not be allocated or an encoding that failed.
std::optional<QByteArray> DevelopmentSurfaces::png(QWidget &view, const std::optional<QRect> &area)
{
    const QRect source = area.value_or(view.rect());
    const qreal scale = view.devicePixelRatioF();
    // Logical size times the pixel ratio: 460 by 250 at a ratio of 1.5 gives 690 by 375 pixels.
    const QSize pixels = (QSizeF(source.size()) * scale).toSize();
    if (pixels.isEmpty())
        return std::nullopt;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // Lets the view paint in logical coordinates while the image keeps the full pixel resolution.
    // Without it, a view at ratio 2 would fill only a quarter of the image.
    image.setDevicePixelRatio(scale);
    // What no view draws stays fully transparent.
    image.fill(Qt::transparent);
    // The draw is nested in both calls and uses local variables by reference, so it has to be over
    // when the outer call returns: the image is encoded right after. Leaving out the window
    // background flag means that the view's own background is not painted, only what it and its
    // children draw. The top left corner of `source` lands at the image's origin.
    TimerProgressView::withCurrentPresentation(&view, [&] {
        ArtworkTransitionView::withCurrentPresentation(
            &view, [&] { view.render(&image, QPoint(), QRegion(source), QWidget::DrawChildren); });
    });
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// `done` may run before this returns, as it does for an unknown name or the live panel, so a
// caller must not count on holding the task by then. Only a picture that is still pending returns
// a task worth cancelling.
ScheduledTask DevelopmentSurfaces::render(const QString &surface, DevelopmentTasks::RenderDone done)
{
    const int row = rowOf(surface);
    if (row < 0) {
        done(ControlError::invalid(DevelopmentRoutes::unknownSurfaceText()));
        return {};
    }
    switch (Surfaces[size_t(row)].kind) {
    case Kind::compositor:
        return captureLiveNotch(std::move(done));
    case Kind::live: {
        // The panel at this instant: no settling, nothing changed about it.
        NotchPanel *panel = liveNotchPanel();
        QWidget *content = panel ? panel->content() : nullptr;
        if (!content) {
            done(ControlError::rejected(noLiveNotchText()));
            return {};
        }
        // Applies only layout that is already pending; unlike an off-screen surface, the panel
        // gets no delay before it is drawn.
        settle(*content);
        const auto *tracking = qobject_cast<const PanelTrackingView *>(content);
        // Cut to the tracking view's panel area, so the rest of the content widget is left out.
        const std::optional<QByteArray> bytes = png(*content,
                                                    tracking ? std::optional(tracking->panelArea()) : std::nullopt);
        done(bytes ? DevelopmentTasks::Rendered(*bytes) : failed());
        return {};
    }
    default:
        return renderOffscreen(row, std::move(done));
    }
}

// The view is made as a child of `window`, which therefore deletes it. `row` must be a valid
// index.
QWidget *DevelopmentSurfaces::build(int row, QWidget *window) const
{
    const Surface &entry = Surfaces[size_t(row)];
    switch (entry.kind) {
    case Kind::notch:
        return new NotchView(m_store, std::nullopt, window);
    case Kind::onboarding:
        return SettingsSurfaceFactory::onboarding(m_store, window);
    case Kind::settings:
        // The panel is passed only when the row asks for it and an updater exists;
        // "settings-updates" is the one row that asks.
        return SettingsSurfaceFactory::settings(
            entry.page, m_store, entry.withUpdater && m_updater ? &StoreUpdatesPanel::of(*m_updater) : nullptr, window);
    case Kind::lock:
        return new LockScreenView(m_store, m_store.weatherReadings(), m_store.clock(), m_store.scheduler(),
                                  m_store.platform().workspace, window);
    case Kind::weather:
        return weatherCard(m_store, window);
    // These kinds have no view to build. The null result makes renderOffscreen() answer with a
    // failure.
    case Kind::compositor:
    case Kind::live:
        break;
    }
    return nullptr;
}

// Builds the view, shows it unseen, waits for SettleDelay and then draws it. The window lives in a
// shared object held by both the delayed step and the returned task, so it outlasts this call, and
// either of them can close it.
ScheduledTask DevelopmentSurfaces::renderOffscreen(int row, DevelopmentTasks::RenderDone done)
{
    // Asked of size() and not read from the table, because the "notch" row has no fixed size
    // there.
    const std::optional<QSize> frame = size(Surfaces[size_t(row)].name);
    if (!frame || frame->isEmpty()) {
        done(failed());
        return {};
    }

    // A frameless window that is never put on screen, holding the view at exactly the surface's
    // size. Showing it runs the views' show events and layouts as on screen.
    struct Offscreen
    {
        std::unique_ptr<QWidget> window;
        ScheduledTask wait;

        // Can be called repeatedly: once the window is gone, a later call finds nothing left to
        // close.
        void close()
        {
            wait.cancel();
            if (window) {
                window->close();
                window.reset();
            }
        }
    };
    auto offscreen = std::make_shared<Offscreen>();
    offscreen->window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    QWidget &window = *offscreen->window;
    // Has to be set before show(), or the window would appear on the desktop.
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Set before the view is built, so a view that reads its palette while being constructed
    // already gets these colours.
    window.setPalette(darkAppearance());
    window.setFixedSize(*frame);
    QWidget *view = build(row, &window);
    if (!view) {
        offscreen->close();
        done(failed());
        return {};
    }
    auto *layout = new QVBoxLayout(&window);
    // A style's default margins would make the view smaller than the frame; with none, a 460 by
    // 250 surface gets a view of just that size.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(view);
    window.show();
    settle(window);

    // The delay returns to the event loop, so work the views queued when shown can run before the
    // picture is taken.
    offscreen->wait = m_store.scheduler().after(SettleDelay, [offscreen, done = std::move(done)] {
        std::optional<QByteArray> bytes;
        if (QWidget *shown = offscreen->window.get()) {
            // Settled a second time, since the views may have asked for a new layout during the
            // wait.
            settle(*shown);
            bytes = png(*shown);
        }
        // The window goes before the answer is given, so `done` can start another render without
        // this one still open. The bytes are held separately and survive it.
        offscreen->close();
        done(bytes ? DevelopmentTasks::Rendered(*bytes) : failed());
    });
    // Cancelling stops the wait and frees the window without calling `done`. After the picture was
    // taken it has no window left to close.
    return DevelopmentTasks::cancellable([offscreen] { offscreen->close(); });
}

ScheduledTask DevelopmentSurfaces::captureLiveNotch(DevelopmentTasks::RenderDone done)
{
    NotchPanel *panel = liveNotchPanel();
    if (!panel) {
        done(ControlError::rejected(noLiveNotchText()));
        return {};
    }
    const Platform &platform = m_store.platform();
    // Holds either a failure or the capture. The failure returns just below, which is what makes
    // the std::get further down valid.
    auto made = OwnedWindowCapture::make(panel, platform.windowCapture, platform.session);
    if (const auto *failure = std::get_if<OwnedWindowCapture::Failure>(&made)) {
        done(ControlError::rejected(failure->message));
        return {};
    }

    // The picture must show the session and the media that the caller read beforehand. Kept
    // behind one pointer, so the check is cheap to copy at every guard.
    struct Source
    {
        QString bundleIdentifier;
        std::optional<QString> seekTarget;
        bool available = false;
    };
    // The three values are copied out, as this reference follows the controller's state and could
    // not show a later change.
    const MediaState &media = m_store.media().state();
    const auto remembered = std::make_shared<const Source>(
        Source{media.sourceBundleIdentifier, media.seekTarget, media.available});
    // Becomes null when the store is destroyed, so the check can still run after that and reject
    // instead of reading freed memory.
    const QPointer<Store> store(&m_store);
    auto sourceUnchanged = [store, remembered]() -> std::optional<ControlError> {
        if (!store || store->system().state().isLocked)
            return ControlError::rejected(sourceChangedText());
        const MediaState &now = store->media().state();
        // Any one difference rejects the picture, for example a seek target that was unset and now
        // has a value. Changes in other media fields are let through.
        if (now.sourceBundleIdentifier != remembered->bundleIdentifier || now.seekTarget != remembered->seekTarget
            || now.available != remembered->available)
            return ControlError::rejected(sourceChangedText());
        // No error: the capture may go on.
        return std::nullopt;
    };
    return std::get<std::shared_ptr<OwnedWindowCapture>>(made)->png(
        std::move(sourceUnchanged), [done = std::move(done)](const OwnedWindowCapture::Result &result) {
            // A capture failure becomes a rejection with its own message, while a ControlError is
            // handed on unchanged.
            if (const auto *bytes = std::get_if<QByteArray>(&result))
                done(*bytes);
            else if (const auto *failure = std::get_if<OwnedWindowCapture::Failure>(&result))
                done(ControlError::rejected(failure->message));
            else
                done(std::get<ControlError>(result));
        });
}
