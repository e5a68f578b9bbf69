#include "Platform/Desktop/MirroredScreens.h"

#include <algorithm>

namespace {

// Which member of a set of mirrors stays: the main display, else a built-in one, else the first.
int rank(const DisplayDescription &screen, quint32 mainId)
{
    if (mainId != 0 && screen.id == mainId)
        return 0;
    return screen.isBuiltIn ? 1 : 2;
}

} // namespace

void MirroredScreens::markSecondaries(QList<DisplayDescription> &screens, quint32 mainId)
{
    // The screen kept so far for each place, by index: a machine has a handful of screens.
    QList<qsizetype> kept;
    for (qsizetype i = 0; i < screens.size(); ++i) {
        DisplayDescription &screen = screens[i];
        if (screen.frame.isEmpty() || !screen.isActive)
            continue;
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [&](qsizetype k) { return screens.at(k).frame == screen.frame; });
        if (found == kept.end()) {
            kept.append(i);
            continue;
        }
        DisplayDescription &first = screens[*found];
        if (rank(screen, mainId) < rank(first, mainId)) {
            first.isActive = false;
            *found = i;
        } else {
            screen.isActive = false;
        }
    }
}
