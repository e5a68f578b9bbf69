#pragma once

#include "Platform/Displays.h"

#include <QtCore/QList>

// Screens that mirror one another where every window shows on all of them: on X11 all screens
// are parts of one root window, so two screens at the same place show the same windows, and a
// user sees one display there. Each such set keeps one drawable member; the others are reported
// inactive, as a mirroring set's secondary displays are elsewhere, so no panel stands hidden
// beneath another at the same place.
class MirroredScreens final
{
public:
    MirroredScreens() = delete;

    // Marks every screen of `screens` that shares its frame with another as inactive but one:
    // the main display where it is one of them, else the first built-in one, else the first.
    static void markSecondaries(QList<DisplayDescription> &screens, quint32 mainId);
};
