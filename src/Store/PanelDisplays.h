#pragma once

#include "Store/FullscreenDisplays.h"
#include "Store/PanelScreenChoice.h"

#include <QtCore/QList>
#include <QtCore/QSet>

#include <optional>

class Store;

// Which displays carry the notch panel, as the store decides it for the panel controller on
// every layout pass: the display choice of the preferences applied to the screens the platform
// reports now, published as the store's display selection, and the displays a full-screen window
// of the frontmost application covers. Keeps no state.
class PanelDisplays final
{
public:
    PanelDisplays() = delete;

    // One screen that gets a panel.
    using Entry = PanelScreenChoice::Entry;
    using Display = FullscreenDisplays::Display;
    // One entry of the window system's on-screen window list.
    using Window = FullscreenDisplays::Window;

    // The screens that get a panel, in the system's screen order; the store's display selection
    // follows them.
    static QList<Entry> resolve(Store &store);
    // The displays a counting window of the frontmost application fills (see
    // FullscreenDisplays); none without a frontmost application or a window list.
    static QSet<quint32> fullscreenSized(const QList<Display> &displays, std::optional<qint64> frontmostPid,
                                         qint64 ownPid, const std::optional<QList<Window>> &windows);
};
