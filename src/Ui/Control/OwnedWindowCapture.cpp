/*
 * Pictures the live notch panel in two stages. make() records the panel's identity, geometry,
 * scale and covered area, and png() then runs a chain of asynchronous steps: list this process's
 * windows, check the filter and compute the pixel size, take the screenshot, list again, crop and
 * encode. The steps share one Run, whose guard() compares the live panel with the recorded values
 * through validateWindow() and whose finish() delivers the single result. Each step stores the
 * next request in Run::pending, so cancelling always reaches the one in flight.
 */
#include "Ui/Control/OwnedWindowCapture.h"

#include "Control/DevelopmentTasks.h"
#include "Platform/SessionMonitor.h"
#include "Ui/Notch/NotchPanel.h"
#include "Ui/Notch/NotchView.h"
#include "Ui/Notch/PanelTrackingView.h"

#include <QtCore/QBuffer>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cmath>
#include <unistd.h>

namespace {

// Only `a` needs the finite test: a NaN or infinite `b` makes the comparison false by itself.
bool closeTo(double a, double b, double tolerance) { return std::isfinite(a) && std::abs(a - b) <= tolerance; }

} // namespace

QString OwnedWindowCapture::unavailableText()
{
    return QStringLiteral("The owned native notch window is unavailable.");
}
QString OwnedWindowCapture::windowCheckText()
{
    return QStringLiteral(
        "The owned notch window is hidden, retired, resized, or outside the active session. Read fresh state and retry.");
}
QString OwnedWindowCapture::contentUnavailableText()
{
    return QStringLiteral(
        "The window system has no content of this program's windows. No permission request or fallback was used.");
}
QString OwnedWindowCapture::absentText()
{
    return QStringLiteral("The owned notch window is absent or changed in current-process compositor content. No "
                          "desktop fallback was used.");
}
QString OwnedWindowCapture::scaleChangedText()
{
    return QStringLiteral("The owned window's compositor size or scale changed. Retry after layout settles.");
}
// The figures in this text repeat MaxImageEdge and MaxImageArea (4194304 is 4 x 1024 x 1024) and
// have to change together with them.
QString OwnedWindowCapture::limitText()
{
    return QStringLiteral("Owned-window capture exceeds the 4096-pixel edge or 4-megapixel limit.");
}
QString OwnedWindowCapture::captureFailedText()
{
    return QStringLiteral(
        "The window system could not capture the owned notch window. No permission request or fallback was used.");
}
QString OwnedWindowCapture::pixelsText()
{
    return QStringLiteral("The window system returned unexpected or oversized owned-window pixels.");
}
QString OwnedWindowCapture::encodingText()
{
    return QStringLiteral("Owned-window PNG encoding failed or exceeded the 16 MiB limit.");
}

std::variant<std::shared_ptr<OwnedWindowCapture>, OwnedWindowCapture::Failure>
OwnedWindowCapture::make(NotchPanel *window, WindowCapture *capture, const SessionMonitor *session)
{
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr because png() calls shared_from_this().
    std::shared_ptr<OwnedWindowCapture> made(new OwnedWindowCapture);
    made->m_pid = static_cast<qint64>(::getpid());
    // A window that has no native counterpart yet has no number either.
    const WId id = window && window->windowHandle() ? window->internalWinId() : 0;
    // The identifier is kept in 32 bits for comparison with the compositor's listing, so a wider
    // one is refused here, before the cast below could cut it down to another window's number.
    if (!window || !window->content() || id == 0 || id > 0xFFFFFFFFu)
        return Failure{unavailableText()};
    made->m_window = window;
    made->m_content = window->content();
    made->m_capture = capture;
    made->m_session = session;
    made->m_windowID = static_cast<quint32>(id);
    made->m_frame = QRectF(window->geometry());
    made->m_bounds = QRectF(window->content()->rect());
    made->m_scale = window->devicePixelRatioF();
    if (const auto *tracking = qobject_cast<const PanelTrackingView *>(window->content()))
        made->m_area = tracking->panelArea();
    // The comparisons with recorded values hold trivially at this point; what this first call
    // tests is the state and the ranges. Content that is no tracking view left m_area empty and
    // fails here too.
    if (std::optional<Failure> failure = made->validateWindow())
        return *failure;
    return made;
}

// Compares the panel as it is now with what make() recorded. Every failed condition gives the same
// text, so the answer does not tell which one it was. The early tests protect the later ones:
// pointers are checked before they are used, and the native handle before its exposure and screen
// are asked for.
std::optional<OwnedWindowCapture::Failure> OwnedWindowCapture::validateWindow() const
{
    const Failure failure{windowCheckText()};
    QWidget *window = m_window;
    QWidget *content = m_content;
    if (!window || !content || !QApplication::topLevelWidgets().contains(window))
        return failure;
    if (QGuiApplication::applicationState() == Qt::ApplicationHidden)
        return failure;
    // internalWinId() reads the current identifier without creating a native window, as winId()
    // would. A window that was recreated has another identifier and fails.
    if (!window->windowHandle() || window->internalWinId() != m_windowID)
        return failure;
    const auto *panel = qobject_cast<const NotchPanel *>(window);
    if (!panel || panel->content() != content || content->window() != window)
        return failure;
    // Visible means shown together with every ancestor.
    if (!content->isVisible())
        return failure;
    if (!window->isVisible() || window->isMinimized() || !window->windowHandle()->isExposed()
        || !(window->windowOpacity() > 0))
        return failure;
    const auto *tracking = qobject_cast<const PanelTrackingView *>(content);
    if (!tracking || !tracking->hosting() || tracking->hosting()->isHidden() || tracking->panelArea() != m_area
        || m_area.isEmpty())
        return failure;
    if (!window->windowHandle()->screen())
        return failure;
    if (QRectF(window->geometry()) != m_frame || QRectF(content->rect()) != m_bounds)
        return failure;
    const double scale = window->devicePixelRatioF();
    // The lower bound of 1 also keeps the tolerance 1 / m_scale used elsewhere finite and no
    // larger than one logical unit.
    if (scale != m_scale || !std::isfinite(scale) || scale < 1 || scale > 4)
        return failure;
    const double width = m_frame.width();
    const double height = m_frame.height();
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0 || width > MaxWindowEdge
        || height > MaxWindowEdge)
        return failure;
    // The content has to be as large as the window, because png() applies m_area, given in content
    // coordinates, to a picture of the whole window. Only sizes are compared, since m_bounds
    // starts at the origin and m_frame at the window's position.
    if (m_bounds.size() != m_frame.size())
        return failure;
    const std::optional<SessionInfo> session = m_session ? m_session->currentSession() : std::nullopt;
    if (!session || !session->isActiveConsoleSession())
        return failure;
    return std::nullopt;
}

std::variant<WindowCapture::Window, OwnedWindowCapture::Failure>
OwnedWindowCapture::shareableWindow(const QList<WindowCapture::Window> &windows) const
{
    std::optional<WindowCapture::Window> found;
    int matches = 0;
    for (const WindowCapture::Window &window : windows) {
        if (window.windowID == m_windowID && window.processID == m_pid) {
            found = window;
            ++matches;
        }
    }
    // The sizes may differ by one device pixel: at scale 2 that is 0.5 logical units. Testing the
    // match count first makes it safe to read `found`, and refuses a duplicate entry as well as a
    // missing one.
    const double tolerance = 1 / m_scale;
    if (matches != 1 || !found->onScreen || !closeTo(found->frame.width(), m_frame.width(), tolerance)
        || !closeTo(found->frame.height(), m_frame.height(), tolerance))
        return Failure{absentText()};
    return *found;
}

// One capture in progress: the steps run one after another on the main thread, each behind a
// guard, and only the first ending reaches the caller.
struct OwnedWindowCapture::Run
{
    // Keeps the capture object alive as long as the run, even if the caller drops its own pointer.
    std::shared_ptr<OwnedWindowCapture> owner;
    Validate validate;
    Done done;
    ScheduledTask pending;
    bool over = false;
    QSize pixels;

    void finish(const Result &result)
    {
        if (over)
            return;
        // Set before the cancel and the callback, so that a second ending reached from inside
        // either one returns at once.
        over = true;
        pending.cancel();
        done(result);
    }

    // Cancellation, then the caller's check, then the window check.
    bool guard()
    {
        // A false result means the run has already ended and any error has been delivered, so
        // callers just return.
        if (over)
            return false;
        if (validate) {
            if (std::optional<ControlError> error = validate()) {
                finish(*error);
                return false;
            }
        }
        if (std::optional<Failure> failure = owner->validateWindow()) {
            finish(*failure);
            return false;
        }
        return true;
    }
};

ScheduledTask OwnedWindowCapture::png(Validate validateSource, Done done)
{
    auto run = std::make_shared<Run>();
    run->owner = shared_from_this();
    run->validate = std::move(validateSource);
    run->done = std::move(done);
    // The steps hold the run weakly and the returned handle's cancel function holds it strongly. A
    // strong reference in the steps would form a cycle through `pending`.
    const std::weak_ptr<Run> weak = run;
    WindowCapture *capture = m_capture;

    auto afterSecondListing = [weak](const std::optional<QList<WindowCapture::Window>> &windows, const QImage &image) {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run || run->over)
            return;
        if (!windows)
            return run->finish(Failure{contentUnavailableText()});
        // The window is looked up again after the screenshot, so a picture is refused if the
        // window vanished or changed size while it was taken.
        const auto entry = run->owner->shareableWindow(*windows);
        if (const auto *failure = std::get_if<Failure>(&entry))
            return run->finish(*failure);
        if (!run->guard())
            return;
        // The size test comes first: `pixels` is never empty, so past it the height is above zero
        // and the division is safe. Dividing the limit avoids multiplying row bytes by height.
        if (image.size() != run->pixels || image.depth() != 32 || image.bytesPerLine() < 1
            || image.bytesPerLine() > MaxBytes / image.height())
            return run->finish(Failure{pixelsText()});
        const OwnedWindowCapture &owner = *run->owner;
        // Cuts out the panel's part, converted from logical units to pixels and rounded outwards.
        // At scale 1.25 an area at (10, 0) of 101 x 30 becomes (12.5, 0) of 126.25 x 37.5, which
        // is cut as (12, 0) of 127 x 38.
        const QImage shown = QRectF(owner.m_area) == owner.m_bounds
            ? image
            : image.copy(
                QRectF(QPointF(owner.m_area.topLeft()) * owner.m_scale, QSizeF(owner.m_area.size()) * owner.m_scale)
                    .toAlignedRect());
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!shown.save(&buffer, "PNG") || bytes.isEmpty() || bytes.size() > MaxBytes)
            return run->finish(Failure{encodingText()});
        // Checked once more after encoding, so finished bytes are dropped if the panel, the
        // session or the caller's condition changed meanwhile.
        if (!run->guard())
            return;
        run->finish(bytes);
    };

    auto afterScreenshot = [weak, capture, afterSecondListing](const std::optional<QImage> &image) {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run || run->over)
            return;
        // A capture that failed because something changed reports the change.
        if (!run->guard())
            return;
        if (!image)
            return run->finish(Failure{captureFailedText()});
        run->pending = capture->currentProcessWindows(
            [afterSecondListing, image = *image](const std::optional<QList<WindowCapture::Window>> &windows) {
                afterSecondListing(windows, image);
            });
    };

    auto afterListing = [weak, capture, afterScreenshot](const std::optional<QList<WindowCapture::Window>> &windows) {
        const std::shared_ptr<Run> run = weak.lock();
        if (!run || run->over)
            return;
        if (!windows)
            return run->finish(Failure{contentUnavailableText()});
        const auto entry = run->owner->shareableWindow(*windows);
        if (const auto *failure = std::get_if<Failure>(&entry))
            return run->finish(*failure);
        const WindowCapture::Window window = std::get<WindowCapture::Window>(entry);
        if (!run->guard())
            return;
        const WindowCapture::Filter filter = capture->filter(window);
        const double scale = filter.pointPixelScale;
        const double recorded = run->owner->m_scale;
        const double tolerance = 1 / recorded;
        const QRectF frame = run->owner->m_frame;
        // The filter's scale must match the recorded one to within 0.001, and its content size to
        // within one device pixel.
        if (!filter.windowStyle || !std::isfinite(scale) || scale < 1 || scale > 4
            || !(std::abs(scale - recorded) < 0.001) || !closeTo(filter.contentRect.width(), frame.width(), tolerance)
            || !closeTo(filter.contentRect.height(), frame.height(), tolerance))
            return run->finish(Failure{scaleChangedText()});
        // Part pixels round up: 421 units at scale 1.5 give 631.5, hence 632. A window within
        // MaxWindowEdge can still be too large here: 2048 x 600 at scale 2 is 4096 x 1200, or
        // 4915200 pixels, above MaxImageArea.
        const double width = std::ceil(filter.contentRect.width() * scale);
        const double height = std::ceil(filter.contentRect.height() * scale);
        if (!(width > 0) || width > MaxImageEdge || !(height > 0) || height > MaxImageEdge
            || width * height > MaxImageArea)
            return run->finish(Failure{limitText()});
        // Stored before the request, because the last step compares the delivered image with it.
        run->pixels = QSize(static_cast<int>(width), static_cast<int>(height));
        run->pending = capture->screenshot(window, run->pixels, afterScreenshot);
    };

    // A failure here calls `done` before png() returns, so the caller must be ready for the result
    // before it has the handle.
    if (run->guard()) {
        if (!capture)
            run->finish(Failure{contentUnavailableText()});
        else
            run->pending = capture->currentProcessWindows(afterListing);
    }
    return DevelopmentTasks::cancellable([run] {
        // Marking the run as over without finish() is what keeps `done` from being called; a step
        // that still arrives sees the flag and returns.
        run->over = true;
        run->pending.cancel();
    });
}
