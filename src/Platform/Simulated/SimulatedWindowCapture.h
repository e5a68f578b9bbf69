#pragma once

#include "Platform/WindowCapture.h"

#include <QtCore/QSize>
#include <QtCore/QSizeF>

#include <optional>

class Scheduler;
class SimulationScenario;

// Window capture on the simulated host: lists this process's own top-level windows as Qt shows
// them and takes their pixels from the screen they are on. Faults, set by tests or by the
// scenario's "windowCapture" member, make it drop or resize a window, report another pixel
// scale, return a wrong-size image, fail or never answer.
class SimulatedWindowCapture final : public WindowCapture
{
public:
    struct Faults
    {
        bool contentUnavailable = false;
        // The windows are left out of the listing.
        bool dropWindows = false;
        // The size the compositor reports for every window and filter.
        std::optional<QSizeF> reportedSize;
        std::optional<float> pixelScale;
        bool notWindowStyle = false;
        bool screenshotFails = false;
        // The screenshot comes back at this size whatever was asked.
        std::optional<QSize> imageSize;
        // No answer ever comes (until cancelled).
        bool stall = false;
        bool operator==(const Faults &) const = default;
    };

    // The scheduler delivers answers on the main thread and must outlive the capture.
    explicit SimulatedWindowCapture(Scheduler &scheduler);

    void registerScenarioMember(SimulationScenario &scenario);
    void setFaults(const Faults &faults) { m_faults = faults; }
    const Faults &faults() const { return m_faults; }
    int listings() const { return m_listings; }
    int screenshots() const { return m_screenshots; }

    ScheduledTask currentProcessWindows(WindowsDone done) override;
    Filter filter(const Window &window) const override;
    ScheduledTask screenshot(const Window &window, QSize pixelSize, ImageDone done) override;

private:
    ScheduledTask answer(std::function<void()> fn);

    Scheduler &m_scheduler;
    Faults m_faults;
    int m_listings = 0;
    int m_screenshots = 0;
};
