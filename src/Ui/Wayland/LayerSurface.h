#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QSize>

#include <cstdint>
#include <optional>

struct wl_event_queue;
struct wl_surface;
struct zwlr_layer_surface_v1;
class QScreen;
class QWidget;
class QWindow;

// Gives a top-level window that Qt left without a shell role (Qt::BypassWindowManagerHint) the
// layer-shell role: a layer surface on the output of the window's screen, anchored to its top
// edge and centred on it, the window's distance from the top edge as margin, reserving no space,
// sized to the window on every resize; a move Qt makes on its own is undone. The keyboard comes only on demand (the user's click)
// while asked for, else never.
//
// Qt destroys the window's surface when it hides and makes a new one when it shows, so each
// show gets a new layer surface: made as the window is first exposed, before Qt draws into it
// (the compositor wants the layer surface configured before the first buffer). A layer surface
// the compositor closes is dropped and, once, made again by hiding and showing the window. A new
// layer is taken the same way, by a new layer surface made on it: KWin 5.27 takes a layer asked
// for later (set_layer) into the surface's state but never restacks the surface, which is then
// drawn nowhere.
//
// While a dialog of the window is open the surface is set aside, above its output's top edge,
// on its layer: hiding the window would end the dialog, and no dialog can stand above the top
// layer.
class LayerSurface final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayerSurface)
public:
    enum class Layer { top, overlay };

    // Becomes a child of `window`; does nothing unless the layer shell is available.
    explicit LayerSurface(QWidget *window);
    ~LayerSurface() override;

    Layer layer() const { return m_layer; }
    void setLayer(Layer layer);
    bool isAside() const { return m_aside; }
    void setAside(bool aside);
    bool keyboardOnDemand() const { return m_keyboardOnDemand; }
    void setKeyboardOnDemand(bool onDemand);
    // Takes the keyboard at once, whatever was asked on demand (while a menu of the window is open).
    void setKeyboardExclusive(bool exclusive);

    // The layer surface of the window's current surface; null before the first show.
    zwlr_layer_surface_v1 *handle() const { return m_surface; }

    // A layer surface exists for the window's current surface and the compositor configured it.
    bool isConfigured() const { return m_surface && m_configured; }
    // The size the compositor configured last; empty before the first configure.
    QSize configuredSize() const { return m_configuredSize; }
    // The compositor closed the layer surface and it was not made again.
    bool wasClosed() const { return m_closed; }
    // Layer surfaces made so far (one per show).
    int surfacesMade() const { return m_surfacesMade; }

    static QString layerName(Layer layer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static void configure(void *data, zwlr_layer_surface_v1 *surface, std::uint32_t serial, std::uint32_t width,
                          std::uint32_t height);
    static void closed(void *data, zwlr_layer_surface_v1 *surface);

    void watchWindowHandle();
    void attach();
    void detach();
    // How changed state reaches the compositor: committed now; written for the commit of Qt's
    // next frame; or, for a new size or place of the window, with the frame Qt draws at them. A
    // new size waits for its frame whichever is asked, wherever one follows (see frameFollows()).
    enum class Send { now, uncommitted, withNextFrame };
    void update(Send send);
    // Qt is about to draw and commit a frame, unless the window is not exposed.
    void frameStarts();
    // The surface shows a frame of Qt's and Qt draws the next one when asked.
    bool frameFollows() const;
    void closedByCompositor();
    void showAgain();
    void restorePlace();

    QWidget *m_window;
    QPointer<QWindow> m_handle;
    wl_event_queue *m_queue = nullptr;
    zwlr_layer_surface_v1 *m_surface = nullptr;
    wl_surface *m_wlSurface = nullptr;
    Layer m_layer = Layer::top;
    bool m_keyboardOnDemand = false;
    bool m_keyboardExclusive = false;
    bool m_configured = false;
    bool m_closed = false;
    bool m_reopenedAfterClose = false;
    bool m_cycling = false;
    bool m_showAgainPending = false;
    bool m_aside = false;
    // A new size waits for the frame Qt draws at it.
    bool m_sizeWithFrame = false;
    // Qt drew a frame into the surface since its first configure.
    bool m_drawn = false;
    // A layer asked for while set aside, taken by a new layer surface once back.
    bool m_layerPending = false;
    QScreen *m_screen = nullptr;
    QSize m_configuredSize;
    int m_surfacesMade = 0;
    // Where the program placed the window last.
    std::optional<QPoint> m_placed;
    // What the compositor was told last.
    QSize m_sentSize;
    QRect m_sentPlace;
    int m_sentAnchor = -1;
    int m_sentKeyboard = -1;
};
