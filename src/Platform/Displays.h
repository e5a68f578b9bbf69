#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

// One display as the system describes it. Geometry is in Qt's global coordinates (logical
// pixels, origin at the top left of the primary screen, y growing downwards).
struct DisplayDescription
{
    // The system's display number; 0 when the screen carries none (such a screen is unusable).
    quint32 id = 0;
    // The display's UUID text as the system writes it; none when the system gives none.
    std::optional<QString> uuid;
    // The name shown to people, as the system gives it (uncut).
    QString name;
    bool isBuiltIn = false;
    // The display is connected, drawing, and not asleep.
    bool isOnline = true;
    bool isActive = true;
    bool isAsleep = false;
    QRectF frame;
    // The frame without system bars (panels, docks).
    QRectF visibleFrame;
    // Device pixels per logical pixel.
    double scale = 1.0;
    // Height of the strip at the top that the camera housing covers; 0 without a notch.
    double safeAreaTopInset = 0.0;
    // The usable strips left and right of the camera housing; none without a notch.
    std::optional<QRectF> auxiliaryTopLeftArea;
    std::optional<QRectF> auxiliaryTopRightArea;
    // Name of the QScreen this display is, to place windows on it; empty when the display
    // exists only in a simulation.
    QString screenName;

    bool operator==(const DisplayDescription &) const = default;
};

// The displays attached to the machine. Changes are announced by
// Workspace::screenParametersDidChange.
class Displays
{
public:
    Displays() = default;
    virtual ~Displays() = default;
    Displays(const Displays &) = delete;
    Displays &operator=(const Displays &) = delete;

    // Every screen in the system's order, read afresh (offline, inactive, asleep and
    // duplicate entries included, as the system lists them).
    virtual QList<DisplayDescription> screens() const = 0;
    // The display number of the main display (the one with keyboard focus and the menu bar);
    // 0 when there is none.
    virtual quint32 mainDisplayId() const = 0;
};
