#pragma once

#include "Models/HUD.h"

struct Preferences;

// The two preference fields of one HUD kind: its duration (0 stands for hudDuration) and its
// animation ("global" stands for hudSpeed).
struct PreferenceHUDFields
{
    double Preferences::*duration;
    QString Preferences::*speed;

    static PreferenceHUDFields of(HUDKind kind);
};
