#pragma once

#include "Ui/Common/WindowSystem.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <cstdint>

class LayerSurface;
class QEvent;
class QWidget;
class QWindow;

// How a panel window takes its place among the desktop's other windows. Qt's window flags give
// a frameless, stay-on-top window that refuses focus; on X11 this adds what the window manager
// needs to keep it there: a dock window (above normal windows, never decorated, focused or
// cycled to, and reserving no screen space, since it sets no strut) on every workspace, kept out
// of the task bar and the pager. Declared before every map, as the window manager reads these
// when it takes the window and forgets its state when the window is withdrawn.
//
// On a Wayland compositor with the layer shell the window is a layer surface instead
// (LayerSurface): at the top centre of its display, on the top layer, or the overlay layer
// when it stays above full-screen windows, reserving no space, and taking the keyboard on the
// user's click only while the pointer is over one of its text fields or one is being edited.
// Elsewhere on Wayland the window is an ordinary one (see WindowSystem).
//
// A panel that holds a text field takes the keyboard only while the user types in one: a click
// into the field gives the panel the input focus, and once the field loses it (editing ends,
// Escape, the panel collapses or goes away) the keyboard goes back to the window that had it,
// unless the user has moved on to another window meanwhile.
class DesktopWindowRole final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopWindowRole)
public:
    enum class Keyboard {
        never,         // clicks never give the window the keyboard
        forTextFields, // a click into an editable text field does, until its editing ends
    };

    // Gives a top-level widget the role; the widget owns it. Install it before any event filter
    // of the widget's own that may take a click, so that a click the widget takes for itself
    // never moves the keyboard.
    static DesktopWindowRole *install(QWidget *window, Keyboard keyboard);
    // The role installed on a widget, or null.
    static DesktopWindowRole *of(const QWidget *window);

    // The window flags a panel window adds to its own on this platform: no shell role from Qt
    // where it takes the layer-shell one.
    static Qt::WindowFlags platformWindowFlags();

    WindowSystem::PanelRole panelRole() const;
    // The layer surface of a layer-shell panel; null otherwise.
    LayerSurface *layerSurface() const { return m_layerSurface; }
    // Whether the window stays above full-screen windows (the overlay layer) or lets them cover
    // it (the top layer). Only the layer shell distinguishes them; an X11 dock stays above.
    void setStaysAboveFullScreen(bool above);
    // A modal dialog of the window (the file picker) is open. A layer-shell panel is then set
    // aside, off its output on its layer, since no dialog can stand above the top layer; an X11
    // dock steps among normal windows (kept below), so that the dialog, which asks for no place
    // above others, stands above it but not above another window the user turns to meanwhile.
    bool isBlockedByDialog() const { return m_blockedByDialog; }

    // A widget in which the user can type.
    static bool isEditableText(const QWidget *widget);

    // Gives the keyboard back now, if the window holds it. The window calls it before it goes
    // away, while the window that had the keyboard can still be found.
    void returnKeyboard();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    DesktopWindowRole(QWidget *window, Keyboard keyboard);

    void watchWindowHandle();
    void declareToWindowManager();
    void takeKeyboard(unsigned long timestamp);
    void focusChanged(QWidget *old, QWidget *now);
    // Layer shell: the keyboard is on offer while the pointer rests on a text field or one is
    // being edited, so that the click into the field is the one that gives it the keyboard.
    void offerKeyboard(bool pointerOverText);
    void applyLayer();

    QWidget *m_window;
    Keyboard m_keyboard;
    QPointer<QWindow> m_watchedHandle;
    LayerSurface *m_layerSurface = nullptr;
    bool m_holdsKeyboard = false;
    bool m_aboveFullScreen = false;
    bool m_blockedByDialog = false;
    // Who had the keyboard before the window took it: the window manager's active window when
    // it names one, else the window the X server had the focus on.
    std::uint32_t m_previousWindow = 0;
    bool m_previousWasActive = false;
};
