#pragma once

#include "Ui/Settings/Form/SettingsPageForm.h"

#include <QtCore/QPointer>

class SettingsContext;
class WeatherView;

// The Weather page: the weather switch, the widget style and, while weather is on, the weather
// card in which the place is chosen and the forecast shows.
class WeatherPage final : public SettingsPageForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherPage)
public:
    explicit WeatherPage(SettingsContext &view, QWidget *parent = nullptr);
    ~WeatherPage() override;

    // The card while weather is on.
    WeatherView *card() const;

private:
    void refresh();

    SettingsContext &m_view;
    QWidget *m_cardRow;
    QPointer<WeatherView> m_card;
};
