#pragma once

#include "Platform/AccessTrust.h"

// This desktop asks no permission to follow the notifications on the session bus or the keys a
// program grabs: access is always granted, and there is nothing to request.
class DesktopAccessTrust final : public AccessTrust
{
public:
    bool isProcessTrusted() const override { return true; }
    bool requestTrust() override { return true; }
};
