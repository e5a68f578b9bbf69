#pragma once

#include "Ui/Common/X11ChildWindow.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSize>

#include <cstdint>

class QImage;
class QWindow;

// A few pixels of an X11 window that change many times a second, shown through a small child
// window of their own: each frame is one image sent to the X server, without Qt's repaint and
// backing-store flush of the whole window around it. The image is the child's background, so the
// server itself redraws it when another window uncovers it. The child takes no input (clicks reach
// the window beneath) and shows Qt's content beneath it again once hidden.
//
// Main thread only. Where the application does not run on X11 (Wayland, the off-screen
// platform) nothing is shown and the caller paints through Qt as usual.
class X11Strip final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(X11Strip)

public:
    explicit X11Strip(QObject *parent = nullptr);
    ~X11Strip() override;

    // The application runs on X11, so strips can be shown at all.
    static bool available();

    // Shows `image` (opaque, premultiplied ARGB32, in device pixels) at `place`, in device pixels
    // within `window`, a top-level window of this application. False when it cannot be shown
    // there (no X11, no native window yet, a pixel layout it does not send); the strip is then
    // hidden and the caller paints through Qt instead.
    bool show(QWindow *window, QPoint place, const QImage &image);
    // Takes the strip off the screen, and frees every kept image; what Qt drew beneath it shows
    // again.
    void hide();

    // Images sent ahead of their showing (a countdown's coming seconds), kept on the server until
    // shown or dropped: showing one sends no pixels. Each is an image as show() takes it, for a
    // strip shown already. Returns the kept image's key; 0 where it is not kept (no child window,
    // a pixel layout it does not send, the bounds below reached). Sent with the next flush.
    std::uint32_t keep(const QImage &image);
    // Sends what keep(), showKept() and drop() queued.
    void flush();
    // Shows the kept image `key` at `place`, as show() would show it, with the next flush; false
    // where it is not kept (dropped, or the child window went), and nothing changes then. The
    // caller flushes once it has dropped what this showing ends, so a second of a countdown is a
    // single write to the server.
    bool showKept(std::uint32_t key, QPoint place);
    // Frees a kept image; one on screen stays there until the next change.
    void drop(std::uint32_t key);
    void dropKept();
    qsizetype keptCount() const { return m_kept.size(); }

    // What may be kept at once.
    static constexpr qsizetype MostKept = 64;
    static constexpr qsizetype MostKeptBytes = 8 * 1024 * 1024;
    bool isShown() const { return m_child.isMapped(); }
    // The child window while one exists; 0 otherwise.
    std::uint32_t nativeId() const { return m_child.id(); }

private:
    void releaseImage();
    void releaseAll();

    X11ChildWindow m_child;
    // The server's copy of the shown image, the child's background; 0 while there is none.
    std::uint32_t m_image = 0;
    QSize m_imageSize;
    struct Kept
    {
        std::uint32_t key = 0;
        QSize size;
        qsizetype bytes = 0;
    };
    QList<Kept> m_kept;
    qsizetype m_keptBytes = 0;
};
