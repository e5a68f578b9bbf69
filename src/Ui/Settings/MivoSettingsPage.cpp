/*
 * Keeps the fixed texts of the settings pages in one table and looks them up in both directions.
 * title, symbol and subtitle index the table by the page's enum number, while fromTitle searches
 * it for a matching row.
 */
#include "Ui/Settings/MivoSettingsPage.h"

namespace {

struct PageText
{
    MivoSettingsPage page;
    // Pointers to literals let the table be constexpr; a QString is made only when a text is asked
    // for.
    const char16_t *title;
    const char16_t *symbol;
    const char16_t *subtitle;
};

// One row per page, in sidebar order.
constexpr PageText Pages[] = {
    {MivoSettingsPage::general, u"General", u"gearshape", u"Make Tessaryn fit the way you use your desktop."},
    {MivoSettingsPage::appearance, u"Appearance", u"paintpalette", u"A small space, made yours."},
    {MivoSettingsPage::media, u"Media", u"music.note", u"Keep playback within reach."},
    {MivoSettingsPage::activities, u"Activities", u"square.stack.3d.up", u"Choose what appears in your panel."},
    {MivoSettingsPage::weather, u"Weather", u"cloud.sun", u"Weather for the location you choose."},
    {MivoSettingsPage::permissions, u"Permissions", u"hand.raised", u"You choose which access to grant."},
    {MivoSettingsPage::about, u"About", u"info.circle", u"A little more room for what matters."},
};

// The enum number is the row index: weather is 4 and reads the fifth row. A new page needs its row
// at the same position as its enum constant.
const PageText &entry(MivoSettingsPage page) { return Pages[static_cast<int>(page)]; }

} // namespace

namespace MivoSettingsPages {

QString title(MivoSettingsPage page) { return QString::fromUtf16(entry(page).title); }

QString symbol(MivoSettingsPage page) { return QString::fromUtf16(entry(page).symbol); }

QString subtitle(MivoSettingsPage page) { return QString::fromUtf16(entry(page).subtitle); }

std::optional<MivoSettingsPage> fromTitle(QStringView title)
{
    for (const PageText &row : Pages) {
        if (title == QStringView(row.title))
            return row.page;
    }
    return std::nullopt;
}

} // namespace MivoSettingsPages
