#pragma once

#include "Platform/SettingsPanels.h"

class UrlOpener;

// Every panel is offered and opens as an address of the settings' own scheme
// ("system-settings:notifications") handed to the host's opener of links, which records it.
class SimulatedSettingsPanels final : public SettingsPanels
{
public:
    // The opener must outlive this.
    explicit SimulatedSettingsPanels(UrlOpener &opener) : m_opener(opener) { }

    static QString address(Panel panel);

    std::optional<QString> title(Panel panel) const override;
    bool open(Panel panel) override;

private:
    UrlOpener &m_opener;
};
