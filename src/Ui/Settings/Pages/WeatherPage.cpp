/*
 * Shows the weather preferences and a card that exists only while weather is on. The switch and
 * the picker are bound to the store's preferences, so the page does not listen to them: it hears
 * the store's signals, and refresh() then makes, updates or removes the card to match.
 */
#include "Ui/Settings/Pages/WeatherPage.h"

#include "Platform/Platform.h"
#include "Store/Store.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/PreferenceBinding.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/SettingsContext.h"
#include "Ui/Weather/WeatherView.h"

#include <QtWidgets/QVBoxLayout>

using Bindings = PreferenceBindings;
using P = Preferences;

WeatherPage::WeatherPage(SettingsContext &view, QWidget *parent) : SettingsPageForm(parent), m_view(view)
{
    Store &store = view.store();
    SettingsSection *widget = addSection(QStringLiteral("Weather widget"));
    widget->addRow(Bindings::toggle(store, &P::enableWeather, QStringLiteral("Enable weather")));
    widget->addRow(Bindings::picker(store, &P::weatherStyle, QStringLiteral("Weather widget style"),
                                    {{QStringLiteral("Conditions"), QStringLiteral("conditions")},
                                     {QStringLiteral("Sun"), QStringLiteral("sun")},
                                     {QStringLiteral("Precipitation"), QStringLiteral("precipitation")}}));
    widget->addNote(QStringLiteral("Choose a location before any weather request. Device location is optional."));
    // An empty holder keeps the card's place in the section, so that cards can come and go without
    // the section being rebuilt.
    m_cardRow = new QWidget;
    LayoutRows::column(0, m_cardRow);
    widget->addRow(m_cardRow);

    connect(&store, &Store::preferencesChanged, this, &WeatherPage::refresh);
    connect(&store, &Store::systemReducesMotionChanged, this, &WeatherPage::refresh);
    refresh();
}

WeatherPage::~WeatherPage() = default;

WeatherView *WeatherPage::card() const { return m_card.data(); }

// Can be called at any time and repeatedly: with weather off and no card it just hides the holder,
// and with weather on it makes a card only if there is none.
void WeatherPage::refresh()
{
    Store &store = m_view.store();
    const Preferences &preferences = store.preferences();
    if (!preferences.enableWeather) {
        // Shown again later, the card starts afresh.
        if (m_card) {
            m_card->hide();
            // Deletion waits for the event loop, hence the hiding first. The pointer is cleared by
            // hand because QPointer does so only at the real deletion; weather switched on again
            // before then would otherwise reuse the dying card.
            m_card->deleteLater();
            m_card = nullptr;
        }
        m_cardRow->hide();
        return;
    }
    if (!m_card) {
        m_card = new WeatherView(store.weatherPanel(), WeatherView::preferredStyle(preferences),
                                 WeatherView::preferredMotion(preferences), store.clock(), store.scheduler(),
                                 store.platform().urlOpener, m_cardRow);
        m_cardRow->layout()->addWidget(m_card);
        m_card->show();
    } else {
        // A change of style or of the motion preferences reaches the card as it stands.
        m_card->setStyle(WeatherView::preferredStyle(preferences), WeatherView::preferredMotion(preferences));
    }
    // Reached by a new card and a kept one alike, since neither branch above passes on the
    // system's setting.
    m_card->setSystemReduceMotion(m_view.systemReduceMotion());
    m_cardRow->show();
}
