#pragma once

#include "Models/MivoHUD.h"

struct MivoPreferences;

// The two preference fields of one HUD kind: its duration (0 stands for hudDuration) and its
// animation ("global" stands for hudSpeed).
struct MivoPreferenceHUDFields
{
    double MivoPreferences::*duration;
    QString MivoPreferences::*speed;

    static MivoPreferenceHUDFields of(HUDKind kind);
};
