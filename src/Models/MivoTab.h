#pragma once

// The tabs of the expanded panel.

#include "Base/MivoEnumText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>

enum class MivoTab { media, calendar, files, timer };

inline constexpr auto MivoTabTexts = mivoEnumText<MivoTab>({{MivoTab::media, u"media"},
                                                            {MivoTab::calendar, u"calendar"},
                                                            {MivoTab::files, u"files"},
                                                            {MivoTab::timer, u"timer"}});
inline constexpr std::array<MivoTab, 4> MivoTabAllCases = MivoTabTexts.cases();

// The raw text of a tab: its case name. It is also the tab's identity.
QString toString(MivoTab tab);
// Exact match of a raw text (letter case counts); false leaves *out unchanged.
bool fromString(QStringView text, MivoTab *out);
