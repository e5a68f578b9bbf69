#pragma once

#include <QtGui/QImage>
#include <QtGui/QRegion>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// Frames of an animating opaque top-level X11 window, drawn straight onto it through a connection
// of its own instead of through Qt's repaint: Qt's backing store waits for the X server before
// every paint that touches what it sent the paint before, a round trip and a wake-up of its event
// reader on each frame. Here the pixels go through memory shared with the server, in two buffers
// (one is drawn while the server may still read the other, which is drawn again only once the
// server has answered a request sent after its pixels), with the window's new cut just before
// them, so both arrive together. Nothing listens to the connection and nothing waits per frame.
//
// What it sends is unknown to Qt: once the frames end, finish() lets the server apply them all
// before Qt's connection draws the window again, and the caller has Qt draw the areas it sent.
//
// Main thread only. Where the application does not run on X11, the window is translucent, the
// server lacks shared memory or shapes, or anything fails, send() reports false and the caller
// draws through Qt.
class X11WindowFrames final
{
public:
    // Draws `area` (the window's coordinates) into `frame`: the window's size in device pixels, its
    // pixel ratio set, opaque premultiplied ARGB32. Only the area's pixels are sent.
    using Render = std::function<void(QImage &frame, const QRegion &area)>;

    X11WindowFrames();
    ~X11WindowFrames();
    X11WindowFrames(const X11WindowFrames &) = delete;
    X11WindowFrames &operator=(const X11WindowFrames &) = delete;

    // Sends `area` of `window` (a top-level window of this application, in its coordinates),
    // drawn by `render`, after the window's new bounding cut `shape` (its coordinates) when given.
    // False when nothing was sent; the caller draws the area and sets the cut itself then.
    bool send(QWidget *window, const QRegion &area, const std::optional<QRegion> &shape, const Render &render);
    // Waits until the server has applied everything sent: one round trip, none when nothing was
    // sent since the last. False where something sent failed.
    bool finish();
    // Frees the shared memory and the connection; the next send() opens them again.
    void release();

private:
    struct Server;

    bool open();
    bool bind(QWidget *window);
    bool awaitBuffer(int index);
    bool reserve(int index, qsizetype bytes);
    void freeBuffer(int index);
    bool errorsQueued();
    void refuse();

    std::unique_ptr<Server> m_server;
    // Where the display cannot take these frames at all.
    bool m_lostForGood = false;
    // A window a request failed for: its frames go through Qt from then on.
    std::uint32_t m_refused = 0;
    bool m_unfinished = false;
};
