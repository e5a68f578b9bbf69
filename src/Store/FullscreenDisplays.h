#pragma once

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSet>

#include <optional>

// Which displays a full-screen-sized window of the frontmost application covers, so their
// notch panels can step aside while it lasts. Rectangles are in the window system's global
// coordinates (origin top left), the same for displays and windows.
class FullscreenDisplays final
{
public:
    FullscreenDisplays() = delete;

    struct Display
    {
        quint32 id = 0;
        QRectF bounds;
    };

    // One entry of the on-screen window list. A field the window system did not report is none.
    struct Window
    {
        std::optional<qint64> ownerPid;
        std::optional<qint64> layer;
        std::optional<double> alpha;
        std::optional<QRectF> bounds;
    };

    // Displays whose bounds a counting window matches within 1 point on x, y, width and height.
    // A window counts when it belongs to the frontmost application, sits on the normal layer
    // (0), is not fully transparent (a missing alpha passes) and has finite bounds. Empty when
    // there is no frontmost application, when it is this application, or without a window list.
    static QSet<quint32> fullscreenSizedDisplays(const QList<Display> &displays, std::optional<qint64> frontmostPid,
                                                 qint64 ownPid, const std::optional<QList<Window>> &windows);

    // Largest difference, in points, at which a window still counts as filling a display.
    static constexpr double Tolerance = 1;
};
