#pragma once

#include "Platform/DisplayBrightness.h"
#include "Platform/KeyTapEvent.h"

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

// An active tap on the session's key events: it sees them ahead of the system and may drop
// them. Destroying it disables it, detaches it from the event loop and releases it.
class ActiveKeyTap : public KeyEventTap
{
public:
    // The tap's port still exists (the system can invalidate it).
    virtual bool isValid() const = 0;
};

// Input Monitoring and the active key tap that replacing the system's volume and brightness
// indicators needs; Accessibility trust is the platform's access trust. Main thread only.
class HardwareKeys
{
public:
    enum class Disposition { pass, consume };
    // Called for each event the tap sees, normally on the main thread; the answer decides
    // whether the system gets the event.
    using Handler = std::function<Disposition(const KeyTapEvent &event)>;

    HardwareKeys() = default;
    virtual ~HardwareKeys() = default;
    HardwareKeys(const HardwareKeys &) = delete;
    HardwareKeys &operator=(const HardwareKeys &) = delete;

    // The system lets an active tap see keys only once the process is trusted for Accessibility.
    virtual bool tapNeedsAccessibility() const { return true; }
    // Why no tap can exist on this session whatever access is granted (a sentence); none when
    // one can.
    virtual std::optional<QString> unavailableReason() const { return std::nullopt; }
    // Input Monitoring is granted (checked without asking).
    virtual bool preflightListenEventAccess() const = 0;
    // Asks the system for Input Monitoring; returns at once with the current answer.
    virtual bool requestListenEventAccess() = 0;
    // An active tap at the head of the session's taps for system-defined events; none when the
    // system refuses one. It starts detached and disabled.
    virtual std::unique_ptr<ActiveKeyTap> createActiveTap(Handler handler) = 0;
};
