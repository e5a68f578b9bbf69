/*
 * Turns the drag events a panel's window receives into entered, left and dropped reports. The
 * object filters the panel widget's events to notice when its native window appears or is
 * replaced, and that window's events to follow the drag. The filter returns false on each path, so
 * events still travel on to the widgets.
 */
#include "Ui/Notch/PanelFileDrag.h"

#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>

PanelFileDrag::PanelFileDrag(QWidget *panel) : QObject(panel), m_panel(panel)
{
    panel->installEventFilter(this);
    // The panel may already have its native window, in which case no Show or WinIdChange need
    // follow.
    watchWindowHandle();
}

bool PanelFileDrag::carriesFiles(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return false;
    const QList<QUrl> urls = data->urls();
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) { return url.isLocalFile(); });
}

void PanelFileDrag::watchWindowHandle()
{
    QWindow *handle = m_panel->windowHandle();
    if (handle == m_watched)
        return;
    // The QPointer reads null once the old window is destroyed, so only a live one loses its
    // filter.
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = handle;
    if (handle)
        handle->installEventFilter(this);
}

void PanelFileDrag::report(Change change)
{
    const bool over = change == Change::entered;
    // DragMove keeps repeating the same answer, so just changes pass; a leave or drop with no
    // files over the window ends here too.
    if (over == m_over)
        return;
    // Set before the callback runs, so isOver() already gives the new state inside it.
    m_over = over;
    if (onFileDrag) {
        // Copied: the callback may clear or replace itself.
        const auto callback = onFileDrag;
        callback(change);
    }
}

bool PanelFileDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            watchWindowHandle();
        return false;
    }
    if (watched != m_watched)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
        // Only watched: the widget under the pointer decides whether it takes the files.
        report(carriesFiles(static_cast<QDropEvent *>(event)->mimeData()) ? Change::entered : Change::left);
        break;
    case QEvent::DragLeave:
        report(Change::left);
        break;
    case QEvent::Drop:
        report(Change::dropped);
        break;
    default:
        break;
    }
    return false;
}
