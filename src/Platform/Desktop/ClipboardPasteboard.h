#pragma once

#include "Platform/Pasteboard.h"

// Copies to the desktop's clipboard through Qt: a URL goes as the link and as its text. Fails
// only without a graphical application, which has no clipboard.
class ClipboardPasteboard final : public Pasteboard
{
public:
    ClipboardPasteboard() = default;

    bool writeURL(const QUrl &url) override;
};
