#pragma once

#include "Platform/UrlOpener.h"

#include <QtCore/QHash>

#include <memory>

class SimulationScenario;

// Records what the application opened and revealed, and hands nothing to the desktop (a test run
// never starts the tester's browser). Opening succeeds unless told otherwise.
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

    // Registers the "links" member: {"handlers": {scheme: application identifier or null},
    // "opens": true or false}; a scheme or key left out keeps its value.
    void registerScenarioMember(SimulationScenario &scenario);

private:
    QList<QUrl> m_opened;
    QList<QList<QUrl>> m_revealed;
    QHash<QString, QString> m_applications;
    bool m_openSucceeds = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
