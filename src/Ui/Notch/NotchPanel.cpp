#include "Ui/Notch/NotchPanel.h"

#include "Ui/Common/Compositor.h"
#include "Ui/Common/DesktopWindowRole.h"
#include "Ui/Common/OutermostLoop.h"

#include <QtCore/QEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>

#include <utility>

namespace {

// Input that the panel's event hook may take before the widgets do.
bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

} // namespace

Qt::WindowFlags NotchPanel::windowFlagsFor(QStringView platformName)
{
    Qt::WindowFlags hints = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
        | Qt::NoDropShadowWindowHint;
    // On Wayland, where the panel becomes a layer surface, Qt must give it no shell role.
    if (platformName.startsWith(u"wayland"))
        hints |= DesktopWindowRole::platformWindowFlags();
    return (platformName == u"offscreen" ? Qt::Window : Qt::Tool) | hints;
}

NotchPanel::NotchPanel(QWidget *content)
    : QWidget(nullptr, windowFlagsFor(QGuiApplication::platformName())),
      m_content(content),
      m_opaque(Compositor::cutsOpaqueWindows()),
      m_x11(QGuiApplication::platformName() == QLatin1StringView("xcb"))
{
    setWindowTitle(title());
    if (m_opaque) {
        // Every pixel is painted: black beneath the content, as the clear pixels of a
        // translucent window show without a compositor.
        setAttribute(Qt::WA_OpaquePaintEvent);
    } else {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content);

    // The platform window sees every input event of the panel before any child widget does; a
    // click the panel's hook takes never reaches the role, so it never moves the keyboard.
    create();
    DesktopWindowRole::install(this, DesktopWindowRole::Keyboard::forTextFields);
    if (QWindow *window = windowHandle()) {
        window->installEventFilter(this);
    }
}

NotchPanel::~NotchPanel() { onEvent = nullptr; }

void NotchPanel::orderFrontRegardless()
{
    if (m_retired) {
        return;
    }
    // Showing a stay-on-top window puts it above the others; no raise needed.
    show();
}

void NotchPanel::place(const QRect &geometry)
{
    m_placed = geometry;
    m_placedAgain = false;
    setGeometry(geometry);
}

void NotchPanel::confirmPlace()
{
    QWindow *window = windowHandle();
    if (!m_x11 || !m_placed || m_placedAgain || m_retired || !window || !isVisible()) {
        return;
    }
    const QRect told = window->geometry();
    // Another size is a resize of the window manager's or an earlier placement's notice; once
    // per placement, so a window manager that keeps the window elsewhere is not asked forever.
    if (told.size() != m_placed->size() || told.topLeft() == m_placed->topLeft()) {
        return;
    }
    m_placedAgain = true;
    window->setGeometry(*m_placed);
}

void NotchPanel::retire()
{
    if (m_retired) {
        return;
    }
    m_retired = true;
    onEvent = nullptr;
    contentFillsWindow = nullptr;
    // While the window is still there to tell whether it holds the keyboard.
    if (DesktopWindowRole *role = DesktopWindowRole::of(this)) {
        role->returnKeyboard();
    }
    hide();
    close();
    // Not inside a menu's, a dialog's or a drag's loop that runs in it.
    OutermostLoop::deleteLater(this);
}

void NotchPanel::paintEvent(QPaintEvent *event)
{
    if (!m_opaque || (contentFillsWindow && contentFillsWindow())) {
        return;
    }
    QPainter painter(this);
    for (const QRect &rect : event->region()) {
        painter.fillRect(rect, Qt::black);
    }
}

void NotchPanel::setDeferringExposes(bool deferring)
{
    if (deferring == m_deferringExposes) {
        return;
    }
    m_deferringExposes = deferring;
    if (!deferring && std::exchange(m_exposesMuted, false)) {
        Compositor::setExposureNotices(this, true);
        m_exposedMeanwhile = true;
    }
    if (!deferring && std::exchange(m_exposedMeanwhile, false)) {
        update();
    }
}

void NotchPanel::muteExposes()
{
    if (m_deferringExposes && !m_exposesMuted && !m_retired && testAttribute(Qt::WA_Mapped)) {
        m_exposesMuted = Compositor::setExposureNotices(this, false);
    }
}

bool NotchPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == windowHandle() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        confirmPlace();
    }
    // Only a window already shown and drawn: the first expose maps it.
    if (m_deferringExposes && watched == windowHandle() && event->type() == QEvent::Expose && !m_retired
        && testAttribute(Qt::WA_Mapped) && windowHandle()->isExposed()) {
        m_exposedMeanwhile = true;
        return true;
    }
    if (watched == windowHandle() && onEvent && !m_retired && isInputEvent(event->type())) {
        // Copied: the hook may retire the panel.
        const auto hook = onEvent;
        if (hook(event)) {
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
