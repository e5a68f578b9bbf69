#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <array>
#include <optional>

// The pages of the settings window, in sidebar order. A page's raw text is its title and its
// identity.
enum class SettingsPage { general, appearance, media, activities, weather, permissions, about };

inline constexpr std::array<SettingsPage, 7> SettingsPageAllCases{
    SettingsPage::general, SettingsPage::appearance,  SettingsPage::media, SettingsPage::activities,
    SettingsPage::weather, SettingsPage::permissions, SettingsPage::about};

namespace SettingsPages {
// "General", "Appearance", …: the title, which is also the raw text.
QString title(SettingsPage page);
// The symbol shown beside the title in the sidebar.
QString symbol(SettingsPage page);
// The line under the title in the page header.
QString subtitle(SettingsPage page);
// The page whose title is exactly the text (letter case counts); none for any other text.
std::optional<SettingsPage> fromTitle(QStringView title);
} // namespace SettingsPages
