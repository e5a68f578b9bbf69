#pragma once

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QEvent;
class QPaintEvent;
class QWindow;

// The window of one notch panel: frameless, above other windows, translucent, never taking
// focus or activating the application when shown, kept out of the task bar and window cycling.
// Where no compositor blends windows on X11 it is opaque instead, black beneath its content, and
// cut to the panel's outline (see Compositor::cutsOpaqueWindows()).
// It is a managed window (not override-redirect) that tells the window manager its place
// (DesktopWindowRole): above normal windows on every workspace, reserving no space, and
// taking the keyboard only while the user types into one of its text fields.
//
// Every input event for the window, whichever child it is meant for, passes onEvent first;
// when that returns true the event is consumed and no widget sees it.
class NotchPanel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchPanel)
public:
    explicit NotchPanel(QWidget *content);
    ~NotchPanel() override;

    std::function<bool(QEvent *event)> onEvent;
    // Whether the content now draws every pixel of the window that shows: the opaque panel then
    // fills nothing beneath it, where it would only be drawn over.
    std::function<bool()> contentFillsWindow;

    QWidget *content() const { return m_content; }
    // Places the window. On X11 the window manager frames a window as it maps it, and Qt asks the
    // server where the window is when it hears the window configured; asked while the frame has
    // not yet been placed, it keeps a place the window never had (the frame's first corner), and
    // maps the pointer against that until the window moves again. A window that Qt then tells at
    // the size it was given but elsewhere is placed once more: the window manager answers that
    // with the place it keeps.
    void place(const QRect &geometry);
    // Shows the panel without activating the application or taking focus.
    void orderFrontRegardless();
    // Hides the panel, clears onEvent and closes it; the widget is deleted on a later turn of
    // the event loop, so a panel may be retired from inside its own event handling.
    void retire();
    bool isRetired() const { return m_retired; }
    // While the panel animates it redraws every area that changes on each frame, and the window
    // system exposes what a change of its shape uncovers, often the whole shape; those exposes are
    // put off until the animation ends, when whatever was exposed is drawn once.
    void setDeferringExposes(bool deferring);
    bool isDeferringExposes() const { return m_deferringExposes; }
    // While exposes are put off, a body that grows on every frame is exposed anew on every frame,
    // each notice a wake-up of Qt's event reader and of the main thread for nothing: each frame
    // sends its pixels with its shape. The server is asked to send none until the animation ends;
    // the whole window is drawn once then, as nothing tells what else was uncovered meanwhile.
    void muteExposes();

    // Whether the window was made opaque (no compositor when it was made): it is then always
    // cut to its shape, and made anew once a compositor could blend it.
    bool isOpaque() const { return m_opaque; }

    // Window title, for window lists and accessibility.
    static QString title() { return QStringLiteral("Tessaryn"); }
    // The window flags on a platform plugin. The off-screen plugin (tests, rendering) has no
    // window manager and cannot restack, so there the panel is a plain window: a tool window
    // would ask it to raise on every show.
    static Qt::WindowFlags windowFlagsFor(QStringView platformName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void confirmPlace();

    QWidget *m_content;
    bool m_opaque;
    bool m_retired = false;
    bool m_deferringExposes = false;
    bool m_exposedMeanwhile = false;
    bool m_exposesMuted = false;
    bool m_x11;
    std::optional<QRect> m_placed;
    bool m_placedAgain = false;
};
