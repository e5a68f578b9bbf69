#pragma once

#include <QtCore/QMargins>
#include <QtCore/QRect>
#include <QtCore/QSize>

class QScreen;
class QWidget;

// Where the settings window opens: its preferred size, shrunk to the available area of its screen
// (the desktop's panels left out, in logical pixels, so at any scale factor), and centred there.
// Its pages scroll, so a small screen loses room, never controls.
namespace SettingsWindowFrame {

inline constexpr QSize Preferred{800, 580};
inline constexpr QSize Minimum{640, 380};
// Room kept for the window manager's title bar and borders, which are not known before the window
// is first shown.
inline constexpr QMargins Decoration{8, 40, 8, 8};

// The window's content frame on a screen with this available area: within the area with its
// decoration, centred in it.
QRect fitted(const QRect &available);
// The smallest content size the window allows on a screen with this available area.
QSize minimum(const QRect &available);
// Sizes and places the window for the screen (none: the preferred size, where it stands).
void apply(QWidget &window, const QScreen *screen);

} // namespace SettingsWindowFrame
