#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

// The pages of the settings window, in sidebar order. A page's raw text is its title and its
// identity.
enum class MivoSettingsPage { general, appearance, media, activities, weather, permissions, about };

inline constexpr std::array<MivoSettingsPage, 7> MivoSettingsPageAllCases{
    MivoSettingsPage::general, MivoSettingsPage::appearance,  MivoSettingsPage::media, MivoSettingsPage::activities,
    MivoSettingsPage::weather, MivoSettingsPage::permissions, MivoSettingsPage::about};

namespace MivoSettingsPages {
// "General", "Appearance", …: the title, which is also the raw text.
QString title(MivoSettingsPage page);
// The symbol shown beside the title in the sidebar.
QString symbol(MivoSettingsPage page);
// The line under the title in the page header.
QString subtitle(MivoSettingsPage page);
// The page whose title is exactly the text (letter case counts); none for any other text.
std::optional<MivoSettingsPage> fromTitle(QStringView title);
} // namespace MivoSettingsPages
