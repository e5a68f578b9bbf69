/*
 * Assembles the credit shown as two lines: a service link and a licence link with a dot between
 * them, then a note in the secondary colour. Everything is created in the constructor and shares
 * one small font. The opener is only passed on to the two buttons, which call it when clicked.
 */
#include "Ui/Weather/WeatherAttribution.h"

#include "Ui/Common/LockLabel.h"
#include "Ui/Weather/LinkButton.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QUrl>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

QUrl WeatherAttribution::serviceURL() { return QUrl(QStringLiteral("https://open-meteo.com/")); }

QUrl WeatherAttribution::licenceURL() { return QUrl(QStringLiteral("https://creativecommons.org/licenses/by/4.0/")); }

QUrl WeatherAttribution::privacyURL() { return QUrl(QStringLiteral("https://open-meteo.com/en/terms#privacy")); }

WeatherAttribution::WeatherAttribution(UrlOpener *opener, const WeatherPalette &palette, QWidget *parent)
    : QWidget(parent)
{
    const QFont font = WeatherPalette::smallCaption();
    auto *lines = new QVBoxLayout(this);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    // Has no parent of its own; the outer layout takes it over in addLayout().
    auto *links = new QHBoxLayout;
    links->setSpacing(5);
    links->addWidget(new LinkButton(QStringLiteral("Weather data by Open-Meteo"), serviceURL(), opener, font, this));
    links->addWidget(new LockLabel(QStringLiteral("·"), QString(), font, palette.secondary, this));
    links->addWidget(new LinkButton(QStringLiteral("CC BY 4.0"), licenceURL(), opener, font, this));
    // Without this stretch the row's spare width would be spread among the links and the dot.
    links->addStretch(1);
    lines->addLayout(links);
    lines->addWidget(new LockLabel(QStringLiteral("Model weather summarized; values rounded."), QString(), font,
                                   palette.secondary, this));
}
