/*
 * Records each accepted URL and reports success, whatever becomes of the optional desktop copy.
 */
#include "Platform/Simulated/SimulatedPasteboard.h"

bool SimulatedPasteboard::writeURL(const QUrl &url)
{
    if (!m_writable)
        return false;
    m_written.append(url);
    if (m_forwardToDesktop)
        m_desktop.writeURL(url);
    return true;
}
