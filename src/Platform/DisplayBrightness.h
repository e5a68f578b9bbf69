#pragma once

#include "Platform/KeyTapEvent.h"

#include <QtCore/QList>

#include <functional>
#include <memory>

// The loaded brightness interface of the displays (on Linux: the sysfs backlight). Destroying
// it unloads it. A status of 0 is success; anything else is the interface's own error code.
class DisplayBrightnessLibrary
{
public:
    DisplayBrightnessLibrary() = default;
    virtual ~DisplayBrightnessLibrary() = default;
    DisplayBrightnessLibrary(const DisplayBrightnessLibrary &) = delete;
    DisplayBrightnessLibrary &operator=(const DisplayBrightnessLibrary &) = delete;

    // The level of a display, 0 to 1 (a confused display may report any number).
    virtual int getBrightness(quint32 display, float *level) = 0;
    // The level setter and the settability test may be missing from an interface version.
    virtual bool hasSetBrightness() const = 0;
    virtual int setBrightness(quint32 display, float level) = 0;
    virtual bool hasCanChangeBrightness() const = 0;
    virtual bool canChangeBrightness(quint32 display) = 0;
};

// A listen-only tap on the session's key events. Destroying it disables and releases it.
class KeyEventTap
{
public:
    KeyEventTap() = default;
    virtual ~KeyEventTap() = default;
    KeyEventTap(const KeyEventTap &) = delete;
    KeyEventTap &operator=(const KeyEventTap &) = delete;

    // Connects the tap to the main thread's event loop; false when that cannot be done.
    virtual bool attachToMainLoop() = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
};

// Display brightness and the brightness keys.
class DisplayBrightness
{
public:
    DisplayBrightness() = default;
    virtual ~DisplayBrightness() = default;
    DisplayBrightness(const DisplayBrightness &) = delete;
    DisplayBrightness &operator=(const DisplayBrightness &) = delete;

    // Loads the brightness interface; none when it is missing.
    virtual std::unique_ptr<DisplayBrightnessLibrary> load() = 0;
    // The active displays' numbers (at most 32); non-zero when they cannot be listed.
    virtual int activeDisplays(QList<quint32> *displays) const = 0;

    // Input Monitoring is granted (checked without asking).
    virtual bool preflightListenEventAccess() const = 0;
    // A listen-only tap on system-defined events, calling `handler` on the main thread for
    // each; none when the system refuses one.
    virtual std::unique_ptr<KeyEventTap> createListenOnlyTap(std::function<void(const KeyTapEvent &)> handler) = 0;
};
