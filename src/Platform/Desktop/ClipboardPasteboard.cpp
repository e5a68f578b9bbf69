/*
 * Hands Qt's clipboard a heap-allocated object, which the clipboard then owns; the early exit
 * comes before that allocation.
 */
#include "Platform/Desktop/ClipboardPasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

bool ClipboardPasteboard::writeURL(const QUrl &url)
{
    if (!qGuiApp)
        return false;
    auto *data = new QMimeData;
    data->setUrls({url});
    data->setText(url.toString(QUrl::FullyEncoded));
    QGuiApplication::clipboard()->setMimeData(data);
    return true;
}
