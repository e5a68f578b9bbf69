/*
 * Offers the weather switch and style, with a live weather card below them that exists only while
 * weather is enabled. Changes of the preferences or of the system's motion setting lead to
 * refresh(), which creates, updates or drops the card. The row that holds the card stays for the
 * life of the page, so a new card returns to the same place.
 */
#include "Ui/Settings/Pages/MivoWeatherPage.h"

#include "Platform/Platform.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoPreferenceBinding.h"
#include "Ui/Settings/Common/MivoSettingsPicker.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsToggle.h"
#include "Ui/Settings/MivoSettingsContext.h"
#include "Ui/Weather/WeatherView.h"

#include <QtWidgets/QVBoxLayout>

using Bindings = MivoPreferenceBindings;
using P = MivoPreferences;

MivoWeatherPage::MivoWeatherPage(MivoSettingsContext &view, QWidget *parent)
    : MivoSettingsPageForm(parent),
      m_view(view)
{
    MivoStore &store = view.store();
    MivoSettingsSection *widget = addSection(QStringLiteral("Weather widget"));
    widget->addRow(Bindings::toggle(store, &P::enableWeather, QStringLiteral("Enable weather")));
    widget->addRow(Bindings::picker(store, &P::weatherStyle, QStringLiteral("Weather widget style"),
                                    {{QStringLiteral("Conditions"), QStringLiteral("conditions")},
                                     {QStringLiteral("Sun"), QStringLiteral("sun")},
                                     {QStringLiteral("Precipitation"), QStringLiteral("precipitation")}}));
    widget->addNote(QStringLiteral("Choose a location before any weather request. Device location is optional."));
    // The layout is installed now because refresh() adds the card through layout(), which would be
    // null on a bare widget.
    m_cardRow = new QWidget;
    MivoLayoutRows::column(0, m_cardRow);
    widget->addRow(m_cardRow);

    connect(&store, &MivoStore::preferencesChanged, this, &MivoWeatherPage::refresh);
    connect(&store, &MivoStore::systemReducesMotionChanged, this, &MivoWeatherPage::refresh);
    refresh();
}

MivoWeatherPage::~MivoWeatherPage() = default;

// Null while weather is switched off, so a caller must not keep the pointer across a change of
// preferences.
WeatherView *MivoWeatherPage::card() const { return m_card.data(); }

void MivoWeatherPage::refresh()
{
    MivoStore &store = m_view.store();
    const MivoPreferences &preferences = store.preferences();
    if (!preferences.enableWeather) {
        // Shown again later, the card starts afresh.
        if (m_card) {
            // deleteLater() acts only once control is back in the event loop, so the card is
            // hidden at once. Clearing the pointer lets a quick switch back on build a new card
            // instead of reusing the one about to go.
            m_card->hide();
            m_card->deleteLater();
            m_card = nullptr;
        }
        m_cardRow->hide();
        return;
    }
    if (!m_card) {
        // The card takes the style and motion of this moment; later changes arrive through
        // setStyle() in the other branch.
        m_card = new WeatherView(store.weatherPanel(), WeatherView::preferredStyle(preferences),
                                 WeatherView::preferredMotion(preferences), store.clock(), store.scheduler(),
                                 store.platform().urlOpener, m_cardRow);
        m_cardRow->layout()->addWidget(m_card);
        m_card->show();
    } else {
        // A change of style or of the motion preferences reaches the card as it stands.
        m_card->setStyle(WeatherView::preferredStyle(preferences), WeatherView::preferredMotion(preferences));
    }
    // Stands after both branches because the constructor is not given the system's setting: a new
    // card needs it as much as an existing one.
    m_card->setSystemReduceMotion(m_view.systemReduceMotion());
    m_cardRow->show();
}
