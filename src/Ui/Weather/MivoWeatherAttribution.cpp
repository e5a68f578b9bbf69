/*
 * Builds a two-line footer in the constructor: a row of two links split by a dot, and a plain note
 * beneath. The link addresses come from the static functions, and both links get the same opener.
 * The buttons and labels are children of this widget and are deleted with it.
 */
#include "Ui/Weather/MivoWeatherAttribution.h"

#include "Ui/Common/MivoLockLabel.h"
#include "Ui/Weather/MivoLinkButton.h"
#include "Ui/Weather/MivoWeatherPalette.h"

#include <QtCore/QUrl>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

QUrl MivoWeatherAttribution::serviceURL() { return QUrl(QStringLiteral("https://open-meteo.com/")); }

QUrl MivoWeatherAttribution::licenceURL()
{
    return QUrl(QStringLiteral("https://creativecommons.org/licenses/by/4.0/"));
}

QUrl MivoWeatherAttribution::privacyURL() { return QUrl(QStringLiteral("https://open-meteo.com/en/terms#privacy")); }

MivoWeatherAttribution::MivoWeatherAttribution(UrlOpener *opener, const MivoWeatherPalette &palette, QWidget *parent)
    : QWidget(parent)
{
    const QFont font = MivoWeatherPalette::smallCaption();
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // Created without a parent, as addLayout() below makes it part of the column.
    auto *links = new QHBoxLayout;
    links->setSpacing(5);
    links->addWidget(
        new MivoLinkButton(QStringLiteral("Weather data by Open-Meteo"), serviceURL(), opener, font, this));
    links->addWidget(new MivoLockLabel(QStringLiteral("·"), QString(), font, palette.secondary, this));
    links->addWidget(new MivoLinkButton(QStringLiteral("CC BY 4.0"), licenceURL(), opener, font, this));
    // Takes the spare width, so the links stay together at the start of the row.
    links->addStretch(1);
    lines->addLayout(links);
    lines->addWidget(new MivoLockLabel(QStringLiteral("Model weather summarized; values rounded."), QString(), font,
                                       palette.secondary, this));
}
