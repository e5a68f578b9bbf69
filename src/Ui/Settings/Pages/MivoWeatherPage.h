#pragma once

#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include <QtCore/QPointer>

class MivoSettingsContext;
class WeatherView;

// The Weather page: the weather switch, the widget style and, while weather is on, the weather
// card in which the place is chosen and the forecast shows.
class MivoWeatherPage final : public MivoSettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWeatherPage)
public:
    explicit MivoWeatherPage(MivoSettingsContext &view, QWidget *parent = nullptr);
    ~MivoWeatherPage() override;

    // The card while weather is on.
    WeatherView *card() const;

private:
    void refresh();

    MivoSettingsContext &m_view;
    QWidget *m_cardRow;
    QPointer<WeatherView> m_card;
};
