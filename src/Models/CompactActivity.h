#pragma once

// What the collapsed panel shows beside the notch. Not a stored form: the preference
// `compactActivity` keeps text ("automatic" or one of the first three raw texts), and a
// text that is no case here means automatic choice.

#include "Base/EnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

enum class CompactActivity { media, calendar, timer, clock };

inline constexpr auto CompactActivityTexts = enumText<CompactActivity>({{CompactActivity::media, u"media"},
                                                                        {CompactActivity::calendar, u"calendar"},
                                                                        {CompactActivity::timer, u"timer"},
                                                                        {CompactActivity::clock, u"clock"}});

// The raw text of an activity: its case name.
QString toString(CompactActivity activity);
// Exact match of a raw text (letter case counts); "automatic" is no case. False leaves *out unchanged.
bool fromString(QStringView text, CompactActivity *out);
// The name the panel's menus give an activity ("Now Playing", "Calendar", …).
QString displayName(CompactActivity activity);
