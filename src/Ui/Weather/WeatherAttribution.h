#pragma once

#include <QtWidgets/QWidget>

class UrlOpener;
struct WeatherPalette;

// The data-source line under the forecast: links to the forecast service and its licence, and
// the note that the values are summarized model data.
class WeatherAttribution final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherAttribution)
public:
    WeatherAttribution(UrlOpener *opener, const WeatherPalette &palette, QWidget *parent = nullptr);

    static QUrl serviceURL();
    static QUrl licenceURL();
    static QUrl privacyURL();
};
