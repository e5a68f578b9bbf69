#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

struct DisplayDescription;
struct Preferences;

// Where a display's notch panel goes: the camera housing, the notch the collapsed panel hugs,
// and the pixel-aligned frame for a requested content size. Built once per display per layout
// pass; pure values, no state.
//
// All rectangles here are in panel coordinates: points with the origin at the bottom left of
// the primary screen and y growing upwards, so "top" is maxY. Space converts to and from Qt's
// global coordinates (origin top left, y down) at the window.
struct PanelGeometry
{
    // Between Qt's global coordinates and panel coordinates: a flip about the primary screen.
    class Space final
    {
    public:
        // primaryScreenFrame: the primary screen's frame in Qt's global coordinates.
        explicit Space(const QRectF &primaryScreenFrame);

        QRectF fromWindowCoordinates(const QRectF &qtRect) const;
        // A panel frame as a Qt window geometry. Qt keeps window geometry in whole logical
        // pixels; rounding is left to the window.
        QRectF toWindowCoordinates(const QRectF &panelRect) const;

    private:
        double m_left;
        double m_bottom; // the primary screen's bottom edge in Qt's y
    };

    // What the rules read of a screen, in panel coordinates.
    struct Screen
    {
        QRectF frame;
        double backingScaleFactor = 1;
        // Height of the strip the camera housing covers; 0 without one.
        double safeAreaTopInset = 0;
        // The usable strips left and right of the housing; none counts as empty.
        std::optional<QRectF> auxiliaryTopLeftArea;
        std::optional<QRectF> auxiliaryTopRightArea;

        static Screen fromDisplay(const DisplayDescription &display, const Space &space);
    };

    QRectF screenFrame;
    // Device pixels per point, at least 1.
    double scale = 1;
    // The notch the collapsed panel hugs.
    double notchWidth = 0;
    double notchHeight = 0;
    // The hardware notch; 0 when the display has none.
    double physicalNotchWidth = 0;
    double physicalNotchHeight = 0;
    // Flush against the top edge (hardware notch or simulateNotch); else it floats below it.
    bool isAttached = false;
    // Horizontal centre of the notch.
    double centerX = 0;

    PanelGeometry() = default;
    // Finds the hardware notch: a positive top inset and two non-empty auxiliary areas leaving
    // a gap between them narrower than the screen. Without one the notch size comes from the
    // preferences (width at least 80, height at least 16) and the panel is centred.
    PanelGeometry(const Screen &screen, const Preferences &preferences);

    // The panel frame for a requested size: whole device pixels, no larger than the screen,
    // centred on the notch and kept on the screen, hanging from the top edge (or 6 points below
    // it when not attached). A non-finite request takes the notch size; requests under 1 point
    // count as 1.
    QRectF frame(double width, double height) const;

    // The size asked of frame(): the content's desired size, never smaller than the notch;
    // while the compact panel hides when idle, the height drops to a sliver of at most 3 points.
    QSizeF requestedSize(const QSizeF &desired, bool hidesCompactWhenIdle) const;

    QSizeF physicalNotchSize() const { return QSizeF(physicalNotchWidth, physicalNotchHeight); }

    // Height of the top strip inside which an expanded panel takes pointer gestures: the
    // resolved cut-out height (simulated notches count) plus 40, at least 32.
    static double gestureStripHeight(const QSizeF &physicalNotch, const Preferences &preferences);

    // Height of the idle sliver.
    static constexpr double IdleHiddenHeight = 3;
    // How far an unattached panel floats below the top edge.
    static constexpr double FloatingInset = 6;

    bool operator==(const PanelGeometry &) const = default;
};
