#pragma once

#include <QtWidgets/QWidget>

class UrlOpener;
struct MivoWeatherPalette;

// The data-source line under the forecast: links to the forecast service and its licence, and
// the note that the values are summarized model data.
class MivoWeatherAttribution final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWeatherAttribution)
public:
    MivoWeatherAttribution(UrlOpener *opener, const MivoWeatherPalette &palette, QWidget *parent = nullptr);

    static QUrl serviceURL();
    static QUrl licenceURL();
    static QUrl privacyURL();
};
