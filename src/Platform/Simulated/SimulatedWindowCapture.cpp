/*
 * Answers window listings, filters and screenshots from the application's own Qt windows, bent by
 * a set of faults that a scenario can switch on. Listings and screenshots gather their result
 * during the call and deliver it through one shared helper, which either schedules the callback
 * or, when stalled, drops it. Filters are returned directly. The faults are read afresh on each
 * call, so a change affects later calls but not a result already gathered.
 */
#include "Platform/Simulated/SimulatedWindowCapture.h"

#include "Base/Scheduler.h"
#include "Platform/Simulated/SimulationScenario.h"

#include <QtCore/QJsonObject>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QWindow>

#include <cmath>
#include <memory>
#include <unistd.h>

namespace {

// {"width", "height"} with finite positive numbers; null clears.
bool readSize(const QJsonObject &object, const QString &key, std::optional<QSizeF> *out, QString *error)
{
    // A missing key succeeds and leaves the output alone, so the caller's current value survives;
    // null is the way to clear it.
    if (!object.contains(key))
        return true;
    const QJsonValue value = object.value(key);
    if (value.isNull()) {
        out->reset();
        return true;
    }
    const QJsonObject size = value.toObject();
    // The fallback of -1 turns a missing or non-numeric side into a value that the check below
    // rejects. {"width": 100} gives a height of -1 and fails.
    const double width = size.value(QStringLiteral("width")).toDouble(-1);
    const double height = size.value(QStringLiteral("height")).toDouble(-1);
    if (!value.isObject() || !std::isfinite(width) || !std::isfinite(height) || width <= 0 || height <= 0) {
        *error = QStringLiteral("\"%1\" must be {\"width\", \"height\"} with positive numbers, or null").arg(key);
        return false;
    }
    *out = QSizeF(width, height);
    return true;
}

} // namespace

SimulatedWindowCapture::SimulatedWindowCapture(Scheduler &scheduler) : m_scheduler(scheduler) { }

ScheduledTask SimulatedWindowCapture::answer(std::function<void()> fn)
{
    // The callback is discarded and never runs. The caller still gets a task object, one with a
    // fresh state that stands for no scheduled work.
    if (m_faults.stall)
        return ScheduledTask(std::make_shared<ScheduledTask::State>());
    // Even with no delay the answer goes through the scheduler, as any other scheduled work does.
    return m_scheduler.after(Scheduler::Duration::zero(), std::move(fn));
}

ScheduledTask SimulatedWindowCapture::currentProcessWindows(WindowsDone done)
{
    ++m_listings;
    // Two different outcomes: unavailable content reports no list at all, while dropped windows
    // give a list that is present but empty.
    std::optional<QList<Window>> windows;
    if (!m_faults.contentUnavailable) {
        windows.emplace();
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            // The handle is tested first because winId() would create a native window for one that
            // has none yet.
            if (!window->handle() || m_faults.dropWindows)
                continue;
            const QRectF frame = window->geometry();
            // A reported size replaces the size but keeps the position: a window at (10, 20) of
            // 800 by 600 with a reported size of 400 by 300 is listed at (10, 20) with 400 by 300.
            windows->append({static_cast<quint32>(window->winId()), static_cast<qint64>(::getpid()),
                             window->isVisible() && window->isExposed(),
                             m_faults.reportedSize ? QRectF(frame.topLeft(), *m_faults.reportedSize) : frame});
        }
    }
    return answer([done = std::move(done), windows] { done(windows); });
}

WindowCapture::Filter SimulatedWindowCapture::filter(const Window &window) const
{
    Filter filter;
    filter.windowStyle = !m_faults.notWindowStyle;
    const QWindow *found = ownWindow(window.windowID);
    // The fault wins, then the live window's own ratio; 1 is used when the window is no longer
    // found. The size below follows the same order, ending with the frame recorded in the listing.
    filter.pointPixelScale = m_faults.pixelScale.value_or(found ? static_cast<float>(found->devicePixelRatio()) : 1);
    const QSizeF size = m_faults.reportedSize.value_or(found ? QSizeF(found->size()) : window.frame.size());
    filter.contentRect = QRectF(QPointF(0, 0), size);
    return filter;
}

ScheduledTask SimulatedWindowCapture::screenshot(const Window &window, QSize pixelSize, ImageDone done)
{
    ++m_screenshots;
    // Stays empty, and is delivered so, when the fault is set, the window or its screen is not
    // found, or the grab yields nothing.
    std::optional<QImage> image;
    QWindow *found = ownWindow(window.windowID);
    if (!m_faults.screenshotFails && found && found->screen()) {
        // The screen's picture of the window alone; it comes back at the size that was asked.
        QImage grabbed = found->screen()->grabWindow(found->winId()).toImage();
        if (!grabbed.isNull()) {
            // The imageSize fault overrides the requested size: with 1600 by 1200 requested and a
            // fault of 800 by 600, the caller receives 800 by 600. Scaling ignores the aspect
            // ratio so that the result has exactly that size.
            const QSize size = m_faults.imageSize.value_or(pixelSize);
            if (grabbed.size() != size)
                grabbed = grabbed.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            image = grabbed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        }
    }
    // The picture was taken during the call, so later changes to the window do not show in it. A
    // stalled screenshot is still counted.
    return answer([done = std::move(done), image] { done(image); });
}

void SimulatedWindowCapture::registerScenarioMember(SimulationScenario &scenario)
{
    scenario.addObjectMember(
        QStringLiteral("windowCapture"),
        {QStringLiteral("contentUnavailable"), QStringLiteral("dropWindows"), QStringLiteral("reportedSize"),
         QStringLiteral("pixelScale"), QStringLiteral("notWindowStyle"), QStringLiteral("screenshotFails"),
         QStringLiteral("imageSize"), QStringLiteral("stall")},
        [this](const QJsonObject &object, QStringList *) {
            using Parsed = SimulationScenario::Parsed;
            // Edits go to a copy that replaces the faults as a whole, so an error in a later key
            // leaves the current faults untouched and keys left out keep their values.
            Faults next = m_faults;
            QString error;
            // readSize() works on fractional sizes while this fault is stored in whole pixels, so
            // the current value is widened here and rounded back afterwards: 99.6 by 50.2 becomes
            // 100 by 50.
            std::optional<QSizeF> imageSize = next.imageSize ? std::optional<QSizeF>(QSizeF(*next.imageSize))
                                                             : std::nullopt;
            if (!SimulationScenario::readBool(object, QStringLiteral("contentUnavailable"), &next.contentUnavailable,
                                              &error)
                || !SimulationScenario::readBool(object, QStringLiteral("dropWindows"), &next.dropWindows, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("notWindowStyle"), &next.notWindowStyle, &error)
                || !SimulationScenario::readBool(object, QStringLiteral("screenshotFails"), &next.screenshotFails,
                                                 &error)
                || !SimulationScenario::readBool(object, QStringLiteral("stall"), &next.stall, &error)
                || !readSize(object, QStringLiteral("reportedSize"), &next.reportedSize, &error)
                || !readSize(object, QStringLiteral("imageSize"), &imageSize, &error))
                return Parsed::failure(error);
            next.imageSize = imageSize ? std::optional<QSize>(imageSize->toSize()) : std::nullopt;
            // Read by hand because null must clear the fault, which brings back the window's own
            // ratio, whereas a missing key keeps it.
            if (object.contains(QStringLiteral("pixelScale"))) {
                const QJsonValue scale = object.value(QStringLiteral("pixelScale"));
                if (scale.isNull())
                    next.pixelScale.reset();
                else if (scale.isDouble() && std::isfinite(scale.toDouble()))
                    next.pixelScale = static_cast<float>(scale.toDouble());
                else
                    return Parsed::failure(QStringLiteral("\"pixelScale\" must be a finite number or null"));
            }
            return Parsed::ok([this, next] { setFaults(next); });
        });
}
