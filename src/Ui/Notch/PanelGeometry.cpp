/*
 * Works out where a notch panel sits on a display and how large it may be. Space flips a display's
 * rectangles into panel coordinates, and the constructor then settles the notch size, centre,
 * scale and attachment. The sizing methods only read those values: requestedSize() raises a
 * content size to at least the notch, or shrinks it to the idle sliver, and frame() turns a size
 * into a rectangle hanging from the top. gestureStripHeight() needs no geometry object and works
 * from the cut-out alone.
 */
#include "Ui/Notch/PanelGeometry.h"

#include "Models/Preferences.h"
#include "Platform/Displays.h"
#include "Ui/Notch/NotchCutout.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double MinimumNotchWidth = 80;
constexpr double FallbackNotchWidth = 190;
constexpr double MinimumNotchHeight = 16;
constexpr double FallbackNotchHeight = 32;
constexpr double GestureStripExtra = 40;
constexpr double MinimumGestureStrip = 32;

double areaWidth(const std::optional<QRectF> &area) { return area ? area->width() : 0.0; }

double preferredLength(double preference, double minimum, double fallback)
{
    // A finite value that is too small is raised to the minimum, while NaN and infinity take the
    // fallback: as a notch width, 50 becomes 80 and NaN becomes 190.
    return std::isfinite(preference) ? std::max(preference, minimum) : fallback;
}

// Nearest device pixel, halves away from zero.
double snapped(double value, double scale) { return std::round(value * scale) / scale; }

// Whole device pixels, rounding up.
double raisedToPixels(double value, double scale) { return std::ceil(value * scale) / scale; }

} // namespace

PanelGeometry::Space::Space(const QRectF &primaryScreenFrame)
    : m_left(primaryScreenFrame.left()),
      m_bottom(primaryScreenFrame.top() + primaryScreenFrame.height())
{
}

QRectF PanelGeometry::Space::fromWindowCoordinates(const QRectF &qtRect) const
{
    // The rectangle's lower edge becomes its origin. With a primary screen 1000 high at the
    // origin, Qt's y of 100 and a height of 50 give 1000 - 150 = 850.
    return QRectF(qtRect.x() - m_left, m_bottom - (qtRect.y() + qtRect.height()), qtRect.width(), qtRect.height());
}

QRectF PanelGeometry::Space::toWindowCoordinates(const QRectF &panelRect) const
{
    // Vertically the flip is its own inverse: y 850 with height 50 gives 1000 - 900 = 100 again.
    return QRectF(panelRect.x() + m_left, m_bottom - (panelRect.y() + panelRect.height()), panelRect.width(),
                  panelRect.height());
}

PanelGeometry::Screen PanelGeometry::Screen::fromDisplay(const DisplayDescription &display, const Space &space)
{
    Screen screen;
    screen.frame = space.fromWindowCoordinates(display.frame);
    screen.backingScaleFactor = display.scale;
    screen.safeAreaTopInset = display.safeAreaTopInset;
    if (display.auxiliaryTopLeftArea) {
        screen.auxiliaryTopLeftArea = space.fromWindowCoordinates(*display.auxiliaryTopLeftArea);
    }
    if (display.auxiliaryTopRightArea) {
        screen.auxiliaryTopRightArea = space.fromWindowCoordinates(*display.auxiliaryTopRightArea);
    }
    return screen;
}

PanelGeometry::PanelGeometry(const Screen &screen, const Preferences &preferences) : screenFrame(screen.frame)
{
    const double inset = screen.safeAreaTopInset;
    const double leftWidth = areaWidth(screen.auxiliaryTopLeftArea);
    const double rightWidth = areaWidth(screen.auxiliaryTopRightArea);
    const double screenWidth = screen.frame.width();
    // A screen 1500 wide with 650 usable on either side leaves a gap of 200, which becomes the
    // notch width.
    const double gap = screenWidth - leftWidth - rightWidth;
    const bool hasHardwareNotch = inset > 0 && leftWidth > 0 && rightWidth > 0 && gap > 0 && gap < screenWidth;

    if (hasHardwareNotch) {
        notchWidth = gap;
        physicalNotchWidth = gap;
        physicalNotchHeight = inset;
        isAttached = true;
        // Measured from the left area rather than the middle of the screen, as the two areas may
        // differ in width.
        centerX = screen.frame.left() + leftWidth + gap / 2;
    } else {
        notchWidth = preferredLength(preferences.notchWidth, MinimumNotchWidth, FallbackNotchWidth);
        isAttached = preferences.simulateNotch;
        centerX = screen.frame.center().x();
    }
    // A positive inset sets the height even when no hardware notch was found, for instance when
    // one auxiliary area is missing.
    notchHeight = inset > 0 ? inset : preferredLength(preferences.notchHeight, MinimumNotchHeight, FallbackNotchHeight);
    const double backing = screen.backingScaleFactor;
    // Staying at 1 or above also keeps the pixel rounding helpers from dividing by zero.
    scale = std::isfinite(backing) ? std::max(backing, 1.0) : 1.0;
}

QRectF PanelGeometry::frame(double width, double height) const
{
    const double s = scale;
    double w = std::isfinite(width) ? std::max(width, 1.0) : notchWidth;
    double h = std::isfinite(height) ? std::max(height, 1.0) : notchHeight;
    // Rounded up so the content is not cut, then limited to the screen: at a scale of 2, 200.3
    // becomes ceil(400.6) / 2 = 200.5.
    w = std::min(raisedToPixels(w, s), screenFrame.width());
    h = std::min(raisedToPixels(h, s), screenFrame.height());

    // The lower bound wins, so a frame as wide as the screen starts at its left edge.
    const double x = std::max(screenFrame.left(), std::min(snapped(centerX - w / 2, s), screenFrame.right() - w));

    const double screenTop = screenFrame.top() + screenFrame.height(); // maxY: y grows upwards here
    // Only the top edge is snapped. The height is already in whole pixels unless the screen limit
    // cut it, so the bottom edge then falls on a pixel too.
    const double top = snapped(isAttached ? screenTop : screenTop - FloatingInset, s);
    return QRectF(x, top - h, w, h);
}

QSizeF PanelGeometry::requestedSize(const QSizeF &desired, bool hidesCompactWhenIdle) const
{
    const double width = std::max(notchWidth, desired.width());
    if (hidesCompactWhenIdle) {
        // The notch height caps the sliver, since a top inset may be smaller than 3 points. The
        // width stays as it would be when not hidden.
        return QSizeF(width, std::min(notchHeight, IdleHiddenHeight));
    }
    return QSizeF(width, std::max(notchHeight, desired.height()));
}

double PanelGeometry::gestureStripHeight(const QSizeF &physicalNotch, const Preferences &preferences)
{
    const double cutoutHeight = NotchCutout::resolve(physicalNotch, preferences).height();
    return std::max(cutoutHeight + GestureStripExtra, MinimumGestureStrip);
}
