/*
 * Keeps the fixed texts of the settings pages in one table and reads it in two ways: by page,
 * where the enum value is the row index, and by title, where the rows are searched in turn.
 */
#include "Ui/Settings/SettingsPage.h"

namespace {

struct PageText
{
    SettingsPage page;
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *subtitle;
};

// One row per page, in sidebar order.
constexpr PageText Pages[] = {
    {SettingsPage::general, u"General", u"gearshape", u"Make Tessaryn fit the way you use your desktop."},
    {SettingsPage::appearance, u"Appearance", u"paintpalette", u"A small space, made yours."},
    {SettingsPage::media, u"Media", u"music.note", u"Keep playback within reach."},
    {SettingsPage::activities, u"Activities", u"square.stack.3d.up", u"Choose what appears in your panel."},
    {SettingsPage::weather, u"Weather", u"cloud.sun", u"Weather for the location you choose."},
    {SettingsPage::permissions, u"Permissions", u"hand.raised", u"You choose which access to grant."},
    {SettingsPage::about, u"About", u"info.circle", u"A little more room for what matters."},
};

// The order of the rows must match the enum: weather has the value 4 and so reads the fifth row.
// The index is not checked, so a new page needs its row at the same position.
const PageText &entry(SettingsPage page) { return Pages[static_cast<int>(page)]; }

} // namespace

namespace SettingsPages {

QString title(SettingsPage page) { return QString::fromUtf16(entry(page).title); }

QString symbol(SettingsPage page) { return QString::fromUtf16(entry(page).symbol); }

QString subtitle(SettingsPage page) { return QString::fromUtf16(entry(page).subtitle); }

std::optional<SettingsPage> fromTitle(QStringView title)
{
    for (const PageText &row : Pages) {
        if (title == QStringView(row.title))
            return row.page;
    }
    return std::nullopt;
}

} // namespace SettingsPages
