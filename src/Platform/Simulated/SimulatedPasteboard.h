#pragma once

#include "Platform/Desktop/ClipboardPasteboard.h"
#include "Platform/Pasteboard.h"

#include <QtCore/QList>

// Records what the application copied. Writing succeeds unless told otherwise; with desktop
// forwarding on (the running application) the URL also goes to the desktop's clipboard.
class SimulatedPasteboard final : public Pasteboard
{
public:
    SimulatedPasteboard() = default;

    bool writeURL(const QUrl &url) override;

    // Everything written, oldest first; the last one is the pasteboard's content.
    const QList<QUrl> &written() const { return m_written; }
    void setWritable(bool writable) { m_writable = writable; }
    void setForwardToDesktop(bool forward) { m_forwardToDesktop = forward; }

private:
    QList<QUrl> m_written;
    bool m_writable = true;
    bool m_forwardToDesktop = false;
    ClipboardPasteboard m_desktop;
};
