#pragma once

#include "Models/Preferences.h"

// Preferences that let the lock-screen widgets show: private interfaces and the lock-screen
// switch on.
inline Preferences lockScreenShowingPreferences()
{
    Preferences preferences;
    preferences.enablePrivateAPIs = true;
    preferences.showOnLockScreen = true;
    return preferences;
}
