#include "Ui/Notch/MivoCompositor.h"

#include <QtCore/QByteArray>
#include <QtGui/QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#if defined(TESSARYN_HAVE_XCB)
#include <xcb/xcb.h>

#include <cstdlib>
#endif

namespace {

std::function<MivoCompositor::Shaping()> &probeOverride()
{
    static std::function<MivoCompositor::Shaping()> probe;
    return probe;
}

#if defined(TESSARYN_HAVE_XCB)
bool x11CompositorRuns()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) {
        return false;
    }
    int screen = 0;
    if (const xcb_setup_t *setup = xcb_get_setup(connection); !setup) {
        return false;
    }
    // The default screen number sits after the dot of the display name ("host:0.1").
    const QByteArray display = qgetenv("DISPLAY");
    if (const qsizetype dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':')) {
        screen = std::atoi(display.constData() + dot + 1);
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom) {
        return false;
    }
    bool owned = false;
    if (atom->atom != XCB_ATOM_NONE) {
        xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        std::free(owner);
    }
    std::free(atom);
    return owned;
}
#endif

} // namespace

MivoCompositor::Shaping MivoCompositor::shaping()
{
    if (const auto &probe = probeOverride()) {
        return probe();
    }
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QLatin1StringView("wayland"))) {
        return Shaping::translucent;
    }
    if (platform == QLatin1StringView("xcb")) {
#if defined(TESSARYN_HAVE_XCB)
        return x11CompositorRuns() ? Shaping::translucent : Shaping::mask;
#else
        // Without a way to ask, cutting the window shows the shape either way.
        return Shaping::mask;
#endif
    }
    return Shaping::none;
}

void MivoCompositor::setProbe(std::function<Shaping()> probe) { probeOverride() = std::move(probe); }
