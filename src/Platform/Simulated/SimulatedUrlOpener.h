#pragma once

#include "Platform/UrlOpener.h"

#include <QtCore/QHash>

#include <memory>

class SimulationScenario;

// Records what the application opened and revealed. Opening succeeds unless told otherwise;
// with desktop forwarding on (the running application) links and files are also handed to
// the desktop's default applications, and the desktop's answer is the result. A link whose
// scheme has a simulated application (a calendar's, a meeting application's) goes to that
// application alone: recorded, never forwarded.
class SimulatedUrlOpener final : public UrlOpener
{
public:
    SimulatedUrlOpener() = default;

    bool open(const QUrl &url) override;
    void reveal(const QList<QUrl> &files) override;
    std::optional<QString> applicationIdentifierForURL(const QUrl &url) const override;

    const QList<QUrl> &opened() const { return m_opened; }
    const QList<QList<QUrl>> &revealed() const { return m_revealed; }

    // The answer of open() when not forwarding (true by default).
    void setOpenSucceeds(bool succeeds) { m_openSucceeds = succeeds; }
    // The application that opens URLs of a scheme (compared case-insensitively); none removes it.
    void setApplicationIdentifier(const QString &scheme, std::optional<QString> identifier);
    void setForwardToDesktop(bool forward) { m_forwardToDesktop = forward; }

    // Registers the "links" member: {"handlers": {scheme: application identifier or null},
    // "opens": true or false}; a scheme or key left out keeps its value.
    void registerScenarioMember(SimulationScenario &scenario);

private:
    QList<QUrl> m_opened;
    QList<QList<QUrl>> m_revealed;
    QHash<QString, QString> m_applications;
    bool m_openSucceeds = true;
    bool m_forwardToDesktop = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
