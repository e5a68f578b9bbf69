#include "Ui/Common/CompositorWatch.h"

#include "Ui/Common/Compositor.h"
#include "Ui/Common/QtX11Connection.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#if defined(TESSARYN_HAVE_XCB_XFIXES)
#include <cstdlib>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#endif

CompositorWatch::CompositorWatch(QObject *parent) : QObject(parent)
{
#if defined(TESSARYN_HAVE_XCB_XFIXES)
    xcb_connection_t *connection = QtX11Connection::connection();
    if (!connection)
        return;
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!extension || !extension->present)
        return;
    // The server takes a client's XFixes requests only once the client has told the version it
    // speaks.
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(QtX11Connection::screenNumber());
    m_root = QtX11Connection::rootWindow();
    m_selection = m_root ? QtX11Connection::atom(name.constData()) : 0;
    if (!m_selection)
        return;
    m_notifyType = std::uint8_t(extension->first_event + XCB_XFIXES_SELECTION_NOTIFY);
    // A compositor that quits, crashes or is replaced: each is a notice.
    xcb_xfixes_select_selection_input(connection, m_root, m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                          | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
#endif
}

// The selection input stays: Qt's connection closes with the application anyway.
CompositorWatch::~CompositorWatch()
{
    if (m_selection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool CompositorWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
#if defined(TESSARYN_HAVE_XCB_XFIXES)
    if (!m_selection || eventType != QByteArrayLiteral("xcb_generic_event_t") || !message)
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7F) != m_notifyType)
        return false;
    const auto *notice = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notice->selection != m_selection || notice->window != m_root)
        return false;
    // The notice itself is the answer from now on: Qt may hear of the change on a notice of its own
    // that comes later.
    Compositor::heardSelectionOwner(notice->owner != XCB_NONE);
    // Told outside Qt's reading of events: whoever hears it may remake windows.
    QMetaObject::invokeMethod(this, &CompositorWatch::announce, Qt::QueuedConnection);
#else
    Q_UNUSED(eventType);
    Q_UNUSED(message);
#endif
    return false;
}

QEvent::Type CompositorWatch::changeEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void CompositorWatch::announce()
{
    emit changed();
    // Every view, not only windows: the lock-screen view is the content of its window. Watched
    // through QPointer, as a view may take down another on hearing it.
    QList<QPointer<QWidget>> views;
    const QWidgetList widgets = QApplication::allWidgets();
    views.reserve(widgets.size());
    for (QWidget *widget : widgets) {
        views.append(widget);
    }
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        if (view) {
            QEvent event(changeEvent());
            QCoreApplication::sendEvent(view, &event);
        }
    }
}
