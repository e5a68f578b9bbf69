/*
 * Gathers the platform's screens and main display number, lets the preferences choose among them,
 * and writes the outcome to the store before returning the chosen screens.
 */
#include "Store/PanelDisplays.h"

#include "Store/Store.h"

QList<PanelDisplays::Entry> PanelDisplays::resolve(Store &store)
{
    QList<DisplayDescription> screens;
    quint32 mainId = 0;
    // Without a displays service the list stays empty and the main number 0, and the store still
    // gets a selection.
    if (const Displays *displays = store.platform().displays) {
        screens = displays->screens();
        mainId = displays->mainDisplayId();
    }
    const PanelScreenChoice::Resolution resolution = PanelScreenChoice::resolve(store.preferences(), screens, mainId);
    store.updateDisplaySelection(resolution.state);
    return resolution.screens;
}

QSet<quint32> PanelDisplays::fullscreenSized(const QList<Display> &displays, std::optional<qint64> frontmostPid,
                                             qint64 ownPid, const std::optional<QList<Window>> &windows)
{
    return FullscreenDisplays::fullscreenSizedDisplays(displays, frontmostPid, ownPid, windows);
}
