#include "Platform/Simulated/SimulatedPasteboard.h"

#include <QtCore/QMimeData>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

bool SimulatedPasteboard::writeURL(const QUrl &url)
{
    if (!m_writable)
        return false;
    m_written.append(url);
    if (m_forwardToDesktop && qGuiApp) {
        auto *data = new QMimeData;
        data->setUrls({url});
        data->setText(url.toString(QUrl::FullyEncoded));
        QGuiApplication::clipboard()->setMimeData(data);
    }
    return true;
}
