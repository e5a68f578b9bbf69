#pragma once

#include "Platform/Sharing.h"

// For a host without a share service: no share control is offered, and a picker shown all the
// same closes without a choice, after it was shown as a real one would.
class UnsupportedSharing final : public Sharing
{
public:
    UnsupportedSharing() = default;

    bool canShare() const override { return false; }
    SharingPicker *createPicker(const QList<QUrl> &items, QObject *parent) override;
    SharingService *airDrop() override { return nullptr; }
};
