#pragma once

#include "Models/MivoPreferences.h"

// Preferences that let the lock-screen widgets show: private interfaces and the lock-screen
// switch on.
inline MivoPreferences lockScreenShowingPreferences()
{
    MivoPreferences preferences;
    preferences.enablePrivateAPIs = true;
    preferences.showOnLockScreen = true;
    return preferences;
}
