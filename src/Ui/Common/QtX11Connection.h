#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>

#include <cstdint>

class QRegion;
struct xcb_connection_t;

// The application's own connection to the X server (Qt's), for the window-manager conventions
// Qt has no interface for. Main thread only; everything is empty where the application does not
// run on X11 (Wayland, the off-screen platform).
class QtX11Connection final
{
public:
    QtX11Connection() = delete;

    // Qt's connection while the application runs on the xcb platform; null otherwise.
    static xcb_connection_t *connection();
    // The number of the default screen (the part after the dot of DISPLAY, ":0.1").
    static int screenNumber();
    // The root window of the default screen; 0 without a connection.
    static std::uint32_t rootWindow();
    // The atom for a name, interned once per connection; 0 when the server gives none. With
    // onlyIfExists the name is not created, so a name no client has used yet gives 0 (and is
    // asked for again next time).
    static std::uint32_t atom(const char *name, bool onlyIfExists = false);
    // Whether pixels of a drawable of this visual and depth on `connection`'s server are a
    // QImage's 32-bit words as they are: 8 bits a channel at red 16, green 8, blue 0, in words of
    // 32 bits in this machine's byte order.
    static bool takesImageWords(xcb_connection_t *connection, std::uint32_t visual, std::uint8_t depth);
    // The rectangles of `region` (device-independent pixels) in the device pixels of a window of
    // that `scale`, as the X server takes them: a window's shape and its pixels meet exactly.
    static QList<QRect> devicePixels(const QRegion &region, qreal scale);
};
