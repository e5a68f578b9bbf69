#include "Platform/Simulated/SimulatedUrlOpener.h"

#include <QtCore/QFileInfo>
#include <QtGui/QDesktopServices>

bool SimulatedUrlOpener::open(const QUrl &url)
{
    m_opened.append(url);
    if (m_forwardToDesktop)
        return QDesktopServices::openUrl(url);
    return m_openSucceeds;
}

void SimulatedUrlOpener::reveal(const QList<QUrl> &files)
{
    m_revealed.append(files);
    // Desktop file managers have no common "select this file" call; show the folder instead.
    if (m_forwardToDesktop && !files.isEmpty() && files.first().isLocalFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(files.first().toLocalFile()).absolutePath()));
}

std::optional<QString> SimulatedUrlOpener::applicationIdentifierForURL(const QUrl &url) const
{
    const auto found = m_applications.constFind(url.scheme().toLower());
    if (found == m_applications.constEnd())
        return std::nullopt;
    return *found;
}

void SimulatedUrlOpener::setApplicationIdentifier(const QString &scheme, std::optional<QString> identifier)
{
    if (identifier)
        m_applications.insert(scheme.toLower(), *identifier);
    else
        m_applications.remove(scheme.toLower());
}
