#pragma once

#include "Platform/Automation.h"

// For a host on which no program scripts another: no player-script controls are offered, and a
// permission asked for all the same finds no process to ask about.
class UnsupportedAutomation final : public Automation
{
public:
    UnsupportedAutomation() = default;

    bool canScriptPlayers() const override { return false; }
    int determinePermission(qint32, bool) override { return ProcessNotFound; }
};
