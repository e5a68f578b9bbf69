#pragma once

// The tabs of the expanded panel.

#include "Base/EnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>

enum class Tab { media, calendar, files, timer };

inline constexpr auto TabTexts = enumText<Tab>(
    {{Tab::media, u"media"}, {Tab::calendar, u"calendar"}, {Tab::files, u"files"}, {Tab::timer, u"timer"}});
inline constexpr std::array<Tab, 4> TabAllCases = TabTexts.cases();

// The raw text of a tab: its case name. It is also the tab's identity.
QString toString(Tab tab);
// Exact match of a raw text (letter case counts); false leaves *out unchanged.
bool fromString(QStringView text, Tab *out);
