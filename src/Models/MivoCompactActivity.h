#pragma once

// What the collapsed panel shows beside the notch. Not a stored form: the preference
// `compactActivity` keeps text ("automatic" or one of the first three raw texts), and a
// text that is no case here means automatic choice.

#include "Base/MivoEnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

enum class MivoCompactActivity { media, calendar, timer, clock };

inline constexpr auto MivoCompactActivityTexts = mivoEnumText<MivoCompactActivity>(
    {{MivoCompactActivity::media, u"media"},
     {MivoCompactActivity::calendar, u"calendar"},
     {MivoCompactActivity::timer, u"timer"},
     {MivoCompactActivity::clock, u"clock"}});

// The raw text of an activity: its case name.
QString toString(MivoCompactActivity activity);
// Exact match of a raw text (letter case counts); "automatic" is no case. False leaves *out unchanged.
bool fromString(QStringView text, MivoCompactActivity *out);
// The name the panel's menus give an activity ("Now Playing", "Calendar", …).
QString displayName(MivoCompactActivity activity);
