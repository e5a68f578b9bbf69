#pragma once

#include "Platform/HapticFeedback.h"

// For a host without a force-feedback trackpad: every pattern is felt by nobody.
class UnsupportedHapticFeedback final : public HapticFeedback
{
public:
    UnsupportedHapticFeedback() = default;

    void perform(HapticPattern) override { }
    bool isAvailable() const override { return false; }
};
