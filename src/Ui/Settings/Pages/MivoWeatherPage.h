#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QPointer>

class SettingsView;
class WeatherView;

// The Weather page: the weather switch, the widget style and, while weather is on, the weather
// card in which the place is chosen and the forecast shows.
class MivoWeatherPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWeatherPage)
public:
    explicit MivoWeatherPage(SettingsView &view, QWidget *parent = nullptr);
    ~MivoWeatherPage() override;

    // The card while weather is on.
    WeatherView *card() const;

private:
    void refresh();

    SettingsView &m_view;
    QWidget *m_cardRow;
    QPointer<WeatherView> m_card;
};
