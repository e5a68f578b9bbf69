#include "Ui/Settings/SettingsSurfaceFactory.h"

#include "Models/MivoPreferences.h"
#include "Platform/Platform.h"
#include "Services/Updates/MivoUpdater.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/System/AudioOutputPicker.h"
#include "Ui/Travel/TravelSettingsView.h"
#include "Ui/Weather/WeatherView.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <array>
#include <functional>

// The pages carry only the views that exist so far; the page shell replaces them.

namespace {

struct PageTitle
{
    QLatin1StringView title;
    QLatin1StringView subtitle;
};

constexpr std::array<PageTitle, 7> Pages{{
    {QLatin1StringView("General"), QLatin1StringView("Make Tessaryn fit the way you use your Mac.")},
    {QLatin1StringView("Appearance"), QLatin1StringView("A small space, made yours.")},
    {QLatin1StringView("Media"), QLatin1StringView("Keep playback within reach.")},
    {QLatin1StringView("Activities"), QLatin1StringView("Choose what appears in your panel.")},
    {QLatin1StringView("Weather"), QLatin1StringView("Weather for the location you choose.")},
    {QLatin1StringView("Permissions"), QLatin1StringView("You choose which access to grant.")},
    {QLatin1StringView("About"), QLatin1StringView("A little more room for what matters.")},
}};

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent, bool secondary = false)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(font);
    label->setText(text);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A page: its title and subtitle above a scrolling column that `fill` adds to.
QWidget *page(const QString &title, const QString &subtitle, QWidget *parent,
              const std::function<void(QWidget *body, QVBoxLayout *column)> &fill)
{
    auto *view = new QWidget(parent);
    view->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QVBoxLayout;
    header->setContentsMargins(24, 24, 24, 14);
    header->setSpacing(5);
    header->addWidget(plainLabel(title, MivoFont::system(25, QFont::DemiBold, MivoFont::Option::Rounded), view));
    header->addWidget(plainLabel(subtitle, MivoFont::system(13), view, true));
    layout->addLayout(header);

    auto *scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget(scroll);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(24, 0, 24, 24);
    column->setSpacing(12);
    if (fill)
        fill(body, column);
    column->addStretch(1);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    return view;
}

} // namespace

QWidget *SettingsSurfaceFactory::settings(const QString &title, MivoStore &store, MivoUpdater *updater, QWidget *parent)
{
    for (const PageTitle &entry : Pages) {
        if (title != entry.title)
            continue;
        const QString name = entry.title;
        return page(entry.title, entry.subtitle, parent, [&](QWidget *body, QVBoxLayout *column) {
            const QFont sectionFont = MivoFont::system(13, QFont::DemiBold);
            if (name == QLatin1StringView("Activities")) {
                column->addWidget(plainLabel(QStringLiteral("Sound output"), sectionFont, body));
                column->addWidget(new AudioOutputPicker(store.system(), body), 0, Qt::AlignLeft);
                column->addWidget(plainLabel(QStringLiteral("Time to leave"), sectionFont, body));
                column->addWidget(new TravelSettingsView(store.travel(), store.clock(), body));
            } else if (name == QLatin1StringView("Weather")) {
                const MivoPreferences &preferences = store.preferences();
                if (preferences.enableWeather)
                    column->addWidget(new WeatherView(store.weather(), WeatherView::preferredStyle(preferences),
                                                      WeatherView::preferredMotion(preferences), store.clock(),
                                                      store.scheduler(), store.platform().urlOpener, body));
            } else if (name == QLatin1StringView("About") && updater) {
                column->addWidget(plainLabel(updater->status(), MivoFont::system(13), body));
            }
        });
    }
    return nullptr;
}

QWidget *SettingsSurfaceFactory::onboarding(MivoStore &, QWidget *parent)
{
    return page(QStringLiteral("Tessaryn"),
                QStringLiteral("Tessaryn brings playback, system status, and small tasks to the top of your display."),
                parent, {});
}
