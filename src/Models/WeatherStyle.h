#pragma once

#include "Base/EnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>

// The weather widget's styles; the weatherStyle preference stores the raw text.
enum class WeatherStyle { conditions, sun, precipitation };

inline constexpr auto WeatherStyleTexts = enumText<WeatherStyle>({{WeatherStyle::conditions, u"conditions"},
                                                                  {WeatherStyle::sun, u"sun"},
                                                                  {WeatherStyle::precipitation, u"precipitation"}});
inline constexpr std::array<WeatherStyle, 3> WeatherStyleAllCases = WeatherStyleTexts.cases();

QString toString(WeatherStyle style);
// Exact match (letter case counts); false leaves *out unchanged.
bool fromString(QStringView text, WeatherStyle *out);
