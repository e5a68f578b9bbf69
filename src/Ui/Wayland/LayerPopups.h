#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>

#include <cstdint>
#include <memory>
#include <vector>

class LayerSurface;
class QWidget;
class QWindow;
struct wl_surface;
struct xdg_popup;
struct xdg_surface;

// Makes the menus, popovers and tooltips that open from a layer-shell window xdg popups of its
// layer surface (and a submenu a popup of its menu), placed where the program placed the widget
// relative to the window it opens from, slid back onto the output where it would leave it. Qt
// would make each an ordinary window, floated or tiled, focused, far from its control, since the
// window it opens from has no xdg surface of its own.
//
// Qt gives such a popup no role (Qt::BypassWindowManagerHint, as for the panel itself); its role
// is made as the popup is first exposed, before Qt draws into it, and dropped as it hides. Every
// popup grabs the pointer, with the serial of the press or key that opened it, so a click outside
// it, on another program's window or the desktop, makes the compositor close it (the popup is
// hidden on popup_done), as a click on the panel makes Qt close it. Nothing is drawn into a popup
// before the compositor configured it; one it never configures closes. A popover that grows or
// moves while open is placed again.
//
// A menu also takes the keyboard while it is open (the layer surface asks for it), and gives it
// back once the last menu closed. A popover from which a menu can open asks for it too, before
// its grab starts: some compositors (sway) move no keyboard focus while a grab lasts, so the menu
// could not get it later. Other popovers leave it with the window that has it, on compositors
// that give a grabbing popup no keyboard.
class LayerPopups final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LayerPopups)
public:
    // Watches the popups that open from `window`, whose layer surface `layer` is; a child of
    // `layer`. Does nothing without the layer shell and xdg-shell.
    LayerPopups(LayerSurface &layer, QWidget *window);
    ~LayerPopups() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Popup
    {
        QPointer<QWidget> widget;
        QPointer<QWindow> handle;
        // The window it opens from: the layer-shell window or another popup.
        QPointer<QWidget> parent;
        bool grabs = false;
        bool isMenu = false;
        // A menu, or a popover from which one can open, while it is open.
        bool takesKeyboard = false;
        wl_surface *surface = nullptr;
        xdg_surface *xdg = nullptr;
        xdg_popup *popup = nullptr;
        bool configured = false;
        // The widget's geometry the compositor was last told of.
        QRect placedAs;
    };

    static void surfaceConfigure(void *data, xdg_surface *surface, std::uint32_t serial);
    static void popupConfigure(void *data, xdg_popup *popup, std::int32_t x, std::int32_t y, std::int32_t width,
                               std::int32_t height);
    static void popupDone(void *data, xdg_popup *popup);
    static void popupRepositioned(void *data, xdg_popup *popup, std::uint32_t token);

    bool opensFromWindow(const QWidget *widget) const;
    Popup *find(const QObject *object) const;
    void adopt(QWidget *widget);
    // False when the compositor never configured the popup, which then may not be drawn.
    bool attach(Popup &popup);
    // Tells the compositor of an open popup's new size and place.
    void reposition(Popup &popup);
    void detach(Popup &popup);
    void forget(Popup &popup);
    // Asks for the keyboard while a menu is open or `opening`.
    void followKeyboard(const Popup *opening);

    LayerSurface &m_layer;
    QWidget *m_window;
    std::vector<std::unique_ptr<Popup>> m_popups;
    std::uint32_t m_repositionToken = 0;
};
