/*
 * Draws a weather card and keeps it in step with a weather panel. The constructor builds the
 * header, status area, error line, editor and footer once; refresh() then sets their texts and
 * visibility from the panel's values and the card's own editing state, and builds the status block
 * anew. The panel's changed signal, edits of the coordinates and showing the card lead to
 * refresh(), which also starts or stops the minute timer. A change of style fades the new status
 * block in from a still that paintEvent() draws.
 */
#include "Ui/Weather/WeatherView.h"

#include "Base/Clock.h"
#include "Base/NumberText.h"
#include "Models/Preferences.h"
#include "Store/WeatherPanel.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/Motion.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/Symbol.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Common/WrappingLabel.h"
#include "Ui/Weather/LinkButton.h"
#include "Ui/Weather/Spinner.h"
#include "Ui/Weather/WeatherAttribution.h"
#include "Ui/Weather/WeatherForecastView.h"
#include "Ui/Weather/WeatherSummary.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// The limits repeat those tested in saveManualLocation(), so the two must change together.
const QString CoordinatesMessage = QStringLiteral(
    "Enter decimal coordinates: latitude −90 to 90, longitude −180 to 180.");

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent, bool wraps = false)
{
    // Texts from outside (place names, error sentences) are never read as markup.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    // QLabel draws its text in the WindowText colour; changing this copy has no effect until
    // setPalette() hands it back.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QString trimmed(const QString &text) { return text.trimmed(); }

} // namespace

// Sections are built from top to bottom. refresh() uses widgets of every section without null
// checks, so the signal is connected and the fields are filled only after the last one exists.
WeatherView::WeatherView(WeatherPanel &weather, WeatherStyle style, std::optional<double> motion, const Clock &clock,
                         Scheduler &scheduler, UrlOpener *opener, QWidget *parent)
    : QWidget(parent),
      m_weather(weather),
      m_style(style),
      m_motion(motion),
      m_clock(clock),
      m_scheduler(scheduler),
      m_opener(opener),
      m_palette(WeatherPalette::from(palette()))
{
    setAttribute(Qt::WA_StyledBackground, false);
    // Dark wherever it is placed: its texts are coloured as it is built, before it knows the
    // window it will sit in, so it takes no colours from there.
    PanelMenu::darken(this);
    // Taken again after darken(), because the builders below colour their labels from m_palette
    // and would otherwise use the colours from before it.
    m_palette = WeatherPalette::from(palette());
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(14);
    buildHeader(root);
    m_status = new QWidget(this);
    m_statusLayout = LayoutRows::column(0, m_status);
    root->addWidget(m_status);

    m_errorLine = new QWidget(this);
    auto *error = LayoutRows::row(6);
    m_errorLine->setLayout(error);
    error->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), m_palette.orange, 12, m_errorLine), 0,
                     Qt::AlignTop);
    m_errorText = plainLabel(QString(), WeatherPalette::caption(), m_palette.orange, m_errorLine, true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error->addWidget(m_errorText, 1);
    root->addWidget(m_errorLine);

    buildEditor(root);
    buildFooter(root);
    // Takes up spare height, so the sections stay together at the top of a tall card.
    root->addStretch(1);

    connect(&m_weather, &WeatherPanel::changed, this, &WeatherView::refresh);
    // Filling a coordinate field emits textChanged and so runs refresh() already. The call after
    // it is still needed: without a place the texts stay empty and nothing is emitted.
    loadLocationFields();
    refresh();
}

WeatherView::~WeatherView() = default;

// --- Texts

QString WeatherView::degrees(std::optional<double> celsius) { return WeatherSummary::degrees(celsius); }

// The age in seconds picks the first band it fits, and the divisions round down: 59 s is "just
// now", 3599 s is "59 min ago" and 7200 s is "2 hr ago".
QString WeatherView::updateDescription(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid() || !now.isValid())
        return QStringLiteral("Update time unavailable");
    const double age = double(date.msecsTo(now)) / 1000.0;
    // A date ahead of the clock gives a negative age, which counts as unknown and not as "just
    // now".
    if (!std::isfinite(age) || age < 0)
        return QStringLiteral("Update time unavailable");
    if (age < 60)
        return QStringLiteral("Updated just now");
    if (age < 3600)
        return QStringLiteral("Updated %1 min ago").arg(qint64(age / 60));
    // 604800 seconds are seven days, so the hours shown here end at 167.
    if (age < 604800)
        return QStringLiteral("Saved weather · updated %1 hr ago").arg(qint64(age / 3600));
    return QStringLiteral("Saved weather · over a week old");
}

QString WeatherView::headerSymbol(WeatherStyle style)
{
    // Without a default label, a compiler that checks enum switches can point out a style added
    // later. The return after the switch covers a value outside the three cases.
    switch (style) {
    case WeatherStyle::conditions:
        return QStringLiteral("cloud.sun");
    case WeatherStyle::sun:
        return QStringLiteral("sun.max");
    case WeatherStyle::precipitation:
        return QStringLiteral("umbrella");
    }
    return QStringLiteral("cloud.sun");
}

WeatherStyle WeatherView::preferredStyle(const Preferences &preferences)
{
    WeatherStyle style = WeatherStyle::conditions;
    // Returns the constant and not the local variable, so the result does not depend on what a
    // failed conversion left there.
    if (!fromString(preferences.weatherStyle, &style))
        return WeatherStyle::conditions;
    return style;
}

// Settles only the user's preference. The system's reduce-motion switch is kept apart in
// m_systemReduceMotion and joins in animateStyle(), which takes an empty value as no fade.
std::optional<double> WeatherView::preferredMotion(const Preferences &preferences)
{
    if (preferences.reduceMotion)
        return std::nullopt;
    return Motion::duration(preferences, false, std::nullopt);
}

// --- Building

void WeatherView::buildHeader(QVBoxLayout *root)
{
    auto *header = LayoutRows::row(8);
    m_title = new LockLabel(QStringLiteral("Weather"), headerSymbol(m_style), WeatherPalette::headline(),
                            m_palette.primary, this);
    header->addWidget(m_title);
    header->addStretch(1);

    m_refresh = new QToolButton(this);
    m_refresh->setAutoRaise(true);
    m_refresh->setIcon(QIcon(
        QPixmap::fromImage(Symbol::image(u"arrow.clockwise", QSize(16, 16), m_palette.primary, devicePixelRatioF()))));
    m_refresh->setToolTip(QStringLiteral("Refresh weather"));
    m_refresh->setAccessibleName(QStringLiteral("Refresh weather"));
    // Calls the panel's refresh(), not the card's function of the same name, which only shows the
    // values the panel already holds.
    connect(m_refresh, &QToolButton::clicked, this, [this] { m_weather.refresh(); });
    header->addWidget(m_refresh);

    m_locationButton = new QPushButton(QStringLiteral("Location"), this);
    m_locationButton->setFlat(true);
    connect(m_locationButton, &QPushButton::clicked, this, &WeatherView::toggleEditing);
    header->addWidget(m_locationButton);
    root->addLayout(header);
}

void WeatherView::buildEditor(QVBoxLayout *root)
{
    m_editor = new QWidget(this);
    auto *editor = LayoutRows::column(10, m_editor);
    editor->setContentsMargins(0, 3, 0, 0);
    editor->addWidget(plainLabel(QStringLiteral("Weather location"), WeatherPalette::subheadline(QFont::Medium),
                                 m_palette.primary, m_editor));

    // The card reads the name only in saveManualLocation(), so unlike the coordinate fields it has
    // no signal connected.
    m_name = new QLineEdit(m_editor);
    m_name->setPlaceholderText(QStringLiteral("Location name (optional)"));
    m_name->setAccessibleName(QStringLiteral("Weather location name"));
    editor->addWidget(m_name);

    auto *coordinates = LayoutRows::row(10);
    // Makes one captioned box and returns its line edit. Return in either field saves both
    // coordinates, and each change of text runs refresh() so that the save button follows what is
    // typed.
    const auto field = [this, coordinates](const QString &title, const QString &placeholder) {
        auto *box = new QWidget(m_editor);
        auto *lines = LayoutRows::column(4, box);
        lines->addWidget(plainLabel(title, WeatherPalette::caption(), m_palette.secondary, box));
        auto *edit = new QLineEdit(box);
        edit->setPlaceholderText(placeholder);
        edit->setAccessibleName(title);
        lines->addWidget(edit);
        coordinates->addWidget(box, 1, Qt::AlignTop);
        connect(edit, &QLineEdit::returnPressed, this, &WeatherView::saveManualLocation);
        connect(edit, &QLineEdit::textChanged, this, &WeatherView::refresh);
        return edit;
    };
    m_latitude = field(QStringLiteral("Latitude"), QStringLiteral("−90 to 90"));
    m_longitude = field(QStringLiteral("Longitude"), QStringLiteral("−180 to 180"));
    editor->addLayout(coordinates);

    // Starts empty; refresh() fills it from m_inputError and hides it while there is no error.
    m_inputErrorLabel = plainLabel(QString(), WeatherPalette::caption(), m_palette.orange, m_editor, true);
    editor->addWidget(m_inputErrorLabel);

    auto *privacy = new WrappingLabel(
        QStringLiteral("Choosing a location sends its coordinates to Open-Meteo for weather. Device location is "
                       "requested once and rounded to about 1 km. Your choice is saved on this computer."),
        m_editor);
    privacy->setFont(WeatherPalette::caption());
    // plainLabel() makes only a QLabel, so this label gets its font and colour by hand.
    QPalette notePalette = privacy->palette();
    notePalette.setColor(QPalette::WindowText, m_palette.secondary);
    privacy->setPalette(notePalette);
    editor->addWidget(privacy);

    auto *buttons = LayoutRows::row(8);
    m_useCoordinates = new QPushButton(QStringLiteral("Use coordinates"), m_editor);
    // A default button answers the Return key only inside a QDialog; in the coordinate fields
    // Return works through their returnPressed signal.
    m_useCoordinates->setDefault(true);
    connect(m_useCoordinates, &QPushButton::clicked, this, &WeatherView::saveManualLocation);
    buttons->addWidget(m_useCoordinates);
    m_deviceLocation = new QPushButton(QStringLiteral("Use device location"), m_editor);
    m_deviceLocation->setIcon(
        QIcon(QPixmap::fromImage(Symbol::image(u"location", QSize(14, 14), m_palette.primary, devicePixelRatioF()))));
    connect(m_deviceLocation, &QPushButton::clicked, this, &WeatherView::useDeviceLocation);
    buttons->addWidget(m_deviceLocation);
    buttons->addStretch(1);
    editor->addLayout(buttons);

    auto *link = LayoutRows::row(0);
    link->addWidget(new LinkButton(QStringLiteral("Open-Meteo privacy"), WeatherAttribution::privacyURL(), m_opener,
                                   WeatherPalette::smallCaption(), m_editor));
    link->addStretch(1);
    editor->addLayout(link);
    root->addWidget(m_editor);
}

void WeatherView::buildFooter(QVBoxLayout *root)
{
    m_footer = new QWidget(this);
    auto *footer = LayoutRows::row(8);
    m_footer->setLayout(footer);
    // The activity line is a child of the footer, so without a place it is hidden even while a
    // location is being requested. rebuildStatus() has the loading block for that case.
    m_activity = new QWidget(m_footer);
    auto *activity = LayoutRows::row(6);
    m_activity->setLayout(activity);
    activity->addWidget(new Spinner(10, m_palette.secondary, m_activity));
    m_activityText = plainLabel(QString(), WeatherPalette::caption(), m_palette.secondary, m_activity);
    activity->addWidget(m_activityText);
    footer->addWidget(m_activity);
    footer->addStretch(1);
    m_remove = new QPushButton(QStringLiteral("Remove location"), m_footer);
    m_remove->setFlat(true);
    m_remove->setFont(WeatherPalette::caption());
    m_remove->setToolTip(QStringLiteral("Stop weather and remove the saved coordinates"));
    connect(m_remove, &QPushButton::clicked, this, &WeatherView::removeLocation);
    footer->addWidget(m_remove);
    root->addWidget(m_footer);
}

// --- Following the published values

void WeatherView::refresh()
{
    // Everything shown is worked out afresh from the panel, m_editingLocation and m_inputError.
    // The three input fields are not written here, so a change published while the user types does
    // not overwrite the typing.
    const bool hasPlace = m_weather.place().has_value();
    const bool busy = m_weather.isLoading() || m_weather.isRequestingLocation();

    m_title->setSymbol(headerSymbol(m_style));
    m_refresh->setVisible(hasPlace);
    m_refresh->setEnabled(!busy);
    m_locationButton->setVisible(hasPlace);
    m_locationButton->setText(m_editingLocation ? QStringLiteral("Done") : QStringLiteral("Location"));

    // Must come before updateTicking(), which decides by the block name set in here.
    rebuildStatus();

    const auto error = m_weather.lastError();
    m_errorText->setText(error.value_or(QString()));
    m_errorLine->setVisible(error.has_value());

    // Without a place the editor is open whatever m_editingLocation says, since entering a
    // location is then the next step.
    m_editor->setVisible(m_editingLocation || !hasPlace);
    m_inputErrorLabel->setText(m_inputError.value_or(QString()));
    m_inputErrorLabel->setVisible(m_inputError.has_value());
    // Tests only that both fields hold more than blanks. Range is left to saveManualLocation(): a
    // latitude of 95 enables the button, and pressing it brings up the message.
    m_useCoordinates->setEnabled(!trimmed(m_latitude->text()).isEmpty() && !trimmed(m_longitude->text()).isEmpty());
    // Loading weather does not block this button; only a location request already under way does.
    m_deviceLocation->setEnabled(!m_weather.isRequestingLocation());

    m_footer->setVisible(hasPlace);
    m_activity->setVisible(busy);
    // When the panel is both requesting a location and loading, the location text wins. When it
    // does neither, the text does not matter because its line is hidden.
    m_activityText->setText(m_weather.isRequestingLocation() ? QStringLiteral("Finding location…")
                                                             : QStringLiteral("Updating…"));
    updateTicking();
}

void WeatherView::rebuildStatus()
{
    // The status area holds one block at a time, made new on each call. The minute timer comes
    // here directly, without the rest of refresh().
    LayoutRows::clear(m_statusLayout);
    QWidget *block = nullptr;
    // Available weather is tested first, so an update of known weather leaves the conditions on
    // screen and shows its progress only in the footer.
    if (m_weather.state().available) {
        // updateTicking() compares against this same text, and statusBlock() gives it to callers,
        // so a new name must be changed there too.
        m_statusBlock = QStringLiteral("conditions");
        block = conditionsBlock(m_clock.now());
    } else if (m_weather.isLoading() || m_weather.isRequestingLocation()) {
        m_statusBlock = QStringLiteral("loading");
        block = loadingBlock();
    } else {
        m_statusBlock = QStringLiteral("waiting");
        block = waitingBlock();
    }
    m_statusLayout->addWidget(block);
    // A layout shows a new child only on a later turn of the event loop; the block is part of
    // this drawing.
    block->show();
    if (m_statusFade.isActive()) {
        // A fading block is drawn from a still, taken again once the new block has its place.
        placeStatus();
        m_statusFade.refresh();
    }
}

void WeatherView::placeStatus()
{
    // Layouts place new children on a later turn of the event loop; a still taken before that
    // would show them where they are not.
    layout()->activate();
    // The outer layout ran first, so m_status has its new size before the inner one places the
    // block within it.
    m_statusLayout->activate();
}

// The caller passes the time in, so the summary, the forecast and the age line count from the same
// instant.
QWidget *WeatherView::conditionsBlock(const QDateTime &now)
{
    const WeatherState &state = m_weather.state();
    auto *block = new QWidget(m_status);
    auto *lines = LayoutRows::column(9, block);
    // The two flags ask for the full size and for the place's name.
    lines->addWidget(new WeatherSummary(state, WeatherWidgetData(state, m_style, now), false, true, block, m_palette));

    auto *metrics = LayoutRows::row(16);
    // Each value is optional and gets a box only when present. The equal stretch shares the row
    // among those added, so with two values each takes about half the width.
    if (state.apparentTemperature)
        metrics->addWidget(metric(QStringLiteral("Feels like"), degrees(state.apparentTemperature),
                                  QStringLiteral("thermometer.medium")),
                           1);
    if (state.humidity)
        metrics->addWidget(metric(QStringLiteral("Humidity"), WeatherState::wholeNumber(*state.humidity) + u'%',
                                  QStringLiteral("humidity")),
                           1);
    if (state.windSpeed)
        metrics->addWidget(metric(QStringLiteral("Wind"),
                                  WeatherState::wholeNumber(*state.windSpeed) + QStringLiteral(" km/h"),
                                  QStringLiteral("wind")),
                           1);
    // The row has no owner until addLayout() hands it to the block's column, which also gives its
    // boxes their parent. An empty row is not handed over, so it must be deleted.
    if (metrics->count() > 0)
        lines->addLayout(metrics);
    else
        delete metrics;

    if (!state.hourly.isEmpty() || !state.daily.isEmpty())
        lines->addWidget(new WeatherForecastView(state, now, m_palette, block));
    if (state.forecastNotice)
        lines->addWidget(
            plainLabel(*state.forecastNotice, WeatherPalette::caption(), m_palette.secondary, block, true));
    if (state.updatedAt)
        lines->addWidget(plainLabel(updateDescription(*state.updatedAt, now), WeatherPalette::smallCaption(),
                                    m_palette.secondary, block));
    // Added without a condition, so the credit stands wherever the conditions do.
    lines->addWidget(new WeatherAttribution(m_opener, m_palette, block));
    return block;
}

QWidget *WeatherView::metric(const QString &title, const QString &value, const QString &symbol)
{
    // Made without a parent: the block becomes its parent once conditionsBlock() adds the metrics
    // row. A box left out of a layout would have no owner.
    auto *box = new QWidget;
    auto *lines = LayoutRows::column(3, box);
    lines->addWidget(new LockLabel(title, symbol, WeatherPalette::smallCaption(), m_palette.secondary, box));
    lines->addWidget(
        new LockLabel(value, QString(), WeatherPalette::caption(QFont::Medium, true), m_palette.primary, box));
    return box;
}

QWidget *WeatherView::loadingBlock()
{
    auto *block = new QWidget(m_status);
    auto *line = LayoutRows::row(12);
    block->setLayout(line);
    line->setContentsMargins(0, 12, 0, 12);
    line->addWidget(new Spinner(16, m_palette.secondary, block), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(plainLabel(m_weather.isRequestingLocation() ? QStringLiteral("Finding your location…")
                                                                 : QStringLiteral("Loading weather…"),
                                WeatherPalette::body(), m_palette.primary, block));
    // A first location request runs while no place is known. The second line is then left out, as
    // it is for a place with an empty name.
    const std::optional<WeatherPanel::Place> place = m_weather.place();
    if (place && !place->name.isEmpty())
        texts->addWidget(plainLabel(place->name, WeatherPalette::caption(), m_palette.secondary, block));
    line->addLayout(texts, 1);
    return block;
}

QWidget *WeatherView::waitingBlock()
{
    auto *block = new QWidget(m_status);
    auto *lines = LayoutRows::column(5, block);
    // Reached with neither weather nor a request running, which leaves two cases: a place without
    // weather, where the text points to refreshing, and no place, where it points to the editor
    // that refresh() keeps open.
    const std::optional<WeatherPanel::Place> place = m_weather.place();
    lines->addWidget(
        plainLabel(place ? QStringLiteral("Weather is unavailable") : QStringLiteral("Weather starts with your choice"),
                   WeatherPalette::subheadline(QFont::Medium), m_palette.primary, block));
    lines->addWidget(
        plainLabel(place ? QStringLiteral("Refresh to get current conditions for ") + place->name + u'.'
                         : QStringLiteral("Enter coordinates or use your device location to show real weather."),
                   WeatherPalette::caption(), m_palette.secondary, block, true));
    return block;
}

// --- Actions

void WeatherView::loadLocationFields()
{
    // Replaces whatever has been typed. It therefore runs when the card is built or shown and when
    // editing begins, but not from refresh(), which runs on each edit of a coordinate.
    const std::optional<WeatherPanel::Place> place = m_weather.place();
    m_name->setText(place ? place->name : QString());
    m_latitude->setText(place ? NumberText::shortest(place->latitude) : QString());
    m_longitude->setText(place ? NumberText::shortest(place->longitude) : QString());
}

void WeatherView::toggleEditing()
{
    // Fields are loaded only on the way in. "Done" closes the editor without saving, and the next
    // opening puts the panel's place back over the unsaved text.
    if (!m_editingLocation)
        loadLocationFields();
    m_editingLocation = !m_editingLocation;
    refresh();
}

void WeatherView::saveManualLocation()
{
    const auto latitude = NumberText::parseC(trimmed(m_latitude->text()));
    const auto longitude = NumberText::parseC(trimmed(m_longitude->text()));
    // The optionals are tested before they are dereferenced, and && stops at the first failure.
    // The limits themselves are allowed: 90 and −180 pass, a latitude of 90.5 does not.
    const bool valid = latitude && longitude && std::isfinite(*latitude) && std::isfinite(*longitude)
        && std::fabs(*latitude) <= 90 && std::fabs(*longitude) <= 180;
    // On bad input the panel is not called, and both the editor and the typed text stay as they
    // are for correction.
    if (!valid) {
        m_inputError = CoordinatesMessage;
        refresh();
        return;
    }
    // The error and the editing flag are settled before the panel is called, so a changed signal
    // arriving during that call would already draw the card in its new state.
    m_inputError.reset();
    m_editingLocation = false;
    // The name goes as typed; the weather service trims and bounds it.
    m_weather.setLocation(*latitude, *longitude, m_name->text());
    refresh();
}

void WeatherView::useDeviceLocation()
{
    // m_editingLocation is left alone: an editor opened with the Location button stays open, while
    // one shown only for want of a place closes once refresh() finds a place.
    m_inputError.reset();
    m_weather.requestLocation();
    refresh();
}

void WeatherView::removeLocation()
{
    // refresh() does not write to the fields, so they are emptied by hand. The refresh() at the
    // end is needed although clearing a coordinate may run it too, because the input error is
    // reset after that.
    m_weather.clearLocation();
    m_name->clear();
    m_latitude->clear();
    m_longitude->clear();
    m_inputError.reset();
    refresh();
}

// --- Style and time

void WeatherView::setStyle(WeatherStyle style, std::optional<double> motion)
{
    // Stored even when the style stays the same, so a new animation setting counts for the next
    // change.
    m_motion = motion;
    if (style == m_style)
        return;
    m_style = style;
    // Builds the block in the new style first, because animateStyle() fades in whatever m_status
    // holds at that moment.
    refresh();
    animateStyle();
}

// Read only when a fade is about to start, so it counts from the next change of style.
void WeatherView::setSystemReduceMotion(bool reduce) { m_systemReduceMotion = reduce; }

void WeatherView::animateStyle()
{
    // Stopping the earlier animation keeps two of them from driving m_statusFade at once when
    // styles change quickly.
    if (m_animation)
        m_animation->stop();
    // An animation stopped early does not emit finished, so the end value is set here. It is also
    // the final state when no fade follows.
    m_statusFade.apply(m_status, 1);
    if (!m_motion || m_systemReduceMotion || *m_motion <= 0)
        return;
    // The new block fades in as a still this view paints, not through a graphics effect: no
    // second rendering of the block per frame and no pixmap cache left behind.
    m_statusFade.apply(m_status, 0);
    placeStatus();
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Seconds become whole milliseconds: 0.25 gives 250.
    animation->setDuration(int(*m_motion * 1000));
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_statusFade.apply(m_status, value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, this, [this] { m_statusFade.apply(m_status, 1); });
    // DeleteWhenStopped lets the animation delete itself. m_animation is a QPointer and becomes
    // null then, which is what the test at the top of this function relies on.
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void WeatherView::updateTicking()
{
    // Only the conditions block changes with the clock, and only while someone can see it.
    const bool wanted = isVisible() && m_statusBlock == QLatin1String("conditions");
    // A card not yet shown is not visible, so the refresh() in the constructor starts no timer;
    // the one in showEvent() does.
    if (!wanted) {
        m_tick.cancel();
        return;
    }
    // A running timer is left alone. Starting it again on each refresh() would keep pushing the
    // next rebuild a full minute away.
    if (!m_tick.isActive())
        m_tick = m_scheduler.every(TickInterval, Scheduler::Duration{1000}, [this] { rebuildStatus(); });
}

void WeatherView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Each showing begins with the panel's place in the fields. This can already start the timer
    // through textChanged, which is why the cancelling comes after it.
    loadLocationFields();
    // The block counts its minutes from the moment it is drawn.
    m_tick.cancel();
    refresh();
}

void WeatherView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Hiding does not run refresh(), so without this the timer would go on rebuilding a block that
    // is not on screen.
    m_tick.cancel();
}

void WeatherView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Whatever is built next takes its colours from here, such as the status block at its next
        // rebuild; update() repaints the card's own body.
        m_palette = WeatherPalette::from(palette());
        update();
    }
}

void WeatherView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Its own dark body under a thin light veil, so the light texts read on any window.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget: at a width of 200 it is centred on 0.5 and 199.5.
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(card, 18, 18);
    // White at alpha 28 of 255 is about 11% for the outline, and 16 is about 6% for the fill.
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    painter.setBrush(QColor(255, 255, 255, 16));
    painter.drawRoundedRect(card, 18, 18);
    // Painted last, so that the fading block lies over the body and not under it.
    m_statusFade.paint(painter, *this);
}

QStringList WeatherView::visibleTexts() const
{
    QStringList texts;
    // A lambda cannot call itself by name, so it is handed to itself as the second argument to
    // walk the widget tree.
    const auto collect = [&texts](const QWidget *root, const auto &self) -> void {
        // Qt lists children in the order they were created, so the reading order depends on the
        // builders making their widgets from top to bottom.
        for (const QObject *child : root->children()) {
            const auto *widget = qobject_cast<const QWidget *>(child);
            // isHidden() looks at the widget's own flag; isVisible() would also be false for each
            // child of a card that is not on screen. A hidden widget is skipped together with its
            // children.
            if (!widget || widget->isHidden())
                continue;
            if (const auto *label = qobject_cast<const LockLabel *>(widget))
                texts.append(label->text());
            else if (const auto *plain = qobject_cast<const QLabel *>(widget))
                texts.append(plain->text());
            else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                     button && !button->text().isEmpty())
                texts.append(button->text());
            self(widget, self);
        }
    };
    collect(this, collect);
    // Labels are collected even when their text is empty, so the blanks are dropped here.
    texts.removeAll(QString());
    return texts;
}
