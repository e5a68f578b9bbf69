#pragma once

#include "Base/MivoEnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>

// The weather widget's styles; the weatherStyle preference stores the raw text.
enum class MivoWeatherStyle { conditions, sun, precipitation };

inline constexpr auto MivoWeatherStyleTexts = mivoEnumText<MivoWeatherStyle>(
    {{MivoWeatherStyle::conditions, u"conditions"},
     {MivoWeatherStyle::sun, u"sun"},
     {MivoWeatherStyle::precipitation, u"precipitation"}});
inline constexpr std::array<MivoWeatherStyle, 3> MivoWeatherStyleAllCases = MivoWeatherStyleTexts.cases();

QString toString(MivoWeatherStyle style);
// Exact match (letter case counts); false leaves *out unchanged.
bool fromString(QStringView text, MivoWeatherStyle *out);
