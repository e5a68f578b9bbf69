/*
 * Builds the travel alert settings once and then keeps them in step with the travel panel. User
 * actions pass through configure, saveOrigin, forgetOrigin or useDeviceLocation to the panel, and
 * refresh then shows what the panel publishes, as it does after the panel's own signals. The
 * coordinate fields stand apart: refresh leaves them alone, and loadOriginFields rewrites them
 * when the view is shown, the origin is forgotten or the saved numbers change. Labels that need a
 * tint are collected in two lists during building, which applyPalette walks.
 */
#include "Ui/Travel/TravelSettingsView.h"

#include "Base/Clock.h"
#include "Base/NumberText.h"
#include "Models/DateFormat.h"
#include "Store/TravelPanel.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/WrappingLabel.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Weather/LinkButton.h"
#include "Ui/Weather/Spinner.h"
#include "Ui/Weather/WeatherPalette.h"

#include <QtCore/QEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString CoordinatesMessage = QStringLiteral(
    "Enter decimal coordinates: latitude −90 to 90, longitude −180 to 180.");
// The age in seconds at which an estimate stops being shown: 900 seconds are 15 minutes.
constexpr double FreshSeconds = 900;

// Texts from outside (event titles, places, errors) are never read as markup.
QLabel *plain(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

WrappingLabel *wrapping(const QString &text, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setFont(WeatherPalette::caption());
    return label;
}

QPushButton *smallButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setFont(WeatherPalette::caption());
    return button;
}

// Cuts off the fraction, so a buffer of 7.9 minutes is shown as 7.
qint64 wholeMinutes(double minutes) { return qint64(std::trunc(minutes)); }

} // namespace

TravelSettingsView::TravelSettingsView(TravelPanel &travel, const Clock &clock, UrlOpener *opener, QWidget *parent)
    : QWidget(parent),
      m_travel(travel),
      m_clock(clock),
      m_opener(opener)
{
    // The widgets must exist before anything else here runs, because refresh and applyPalette use
    // them without checking for null.
    build();
    connect(&m_travel, &TravelPanel::changed, this, &TravelSettingsView::refresh);
    connect(&m_travel, &TravelPanel::settingsChanged, this, [this] {
        // followOrigin returns early when the origin is unchanged, so refresh is still needed for
        // the switch, the mode and the buffer.
        followOrigin();
        refresh();
    });
    // Records the starting origin for followOrigin to compare with. The fields themselves stay
    // empty until showEvent loads them.
    m_shownLatitude = m_travel.originLatitude();
    m_shownLongitude = m_travel.originLongitude();
    applyPalette();
    refresh();
}

TravelSettingsView::~TravelSettingsView() = default;

// --- Building

void TravelSettingsView::build()
{
    // The settings card around the view already insets its rows.
    auto *root = LayoutRows::column(12, this);

    // A switch row like every other setting; only the user's change is sent.
    m_toggle = new SettingsToggle(QStringLiteral("Time-to-leave alerts"), this);
    connect(m_toggle, &SettingsToggle::toggledByUser, this,
            [this](bool on) { configure(on, std::nullopt, std::nullopt); });
    root->addWidget(m_toggle);

    const MapServiceCredits credits = m_travel.mapCredits();
    auto *explanation = wrapping(QStringLiteral("Uses the next event with a physical location in the next 24 hours. "
                                                "Choose an origin before %1 receives a route request.")
                                     .arg(credits.name),
                                 this);
    // Joining this list is what gives a label its secondary tone; one left out keeps the ordinary
    // text colour after applyPalette.
    m_secondary.append(explanation);
    root->addWidget(explanation);

    // Holds what matters only while alerts are on, so refresh can show or hide all of it with one
    // call.
    m_settingsRows = new QWidget(this);
    auto *rows = LayoutRows::column(12, m_settingsRows);

    auto *mode = LayoutRows::row(8);
    mode->addWidget(plain(QStringLiteral("Travel mode"), WeatherPalette::body(), m_settingsRows));
    mode->addStretch(1);
    m_mode = new QComboBox(m_settingsRows);
    // Each entry carries the mode's string as its data. The same string is sent to configure on a
    // choice and looked up by refresh, so the visible names can change without touching either.
    for (const TravelMode travelMode : allTravelModes)
        m_mode->addItem(travelMode == TravelMode::walking ? QStringLiteral("Walking") : QStringLiteral("Driving"),
                        toString(travelMode));
    m_mode->setAccessibleName(QStringLiteral("Travel mode"));
    // activated is emitted for a choice by the user and not for setCurrentIndex, so refresh can
    // select the published mode without sending it back as a change.
    connect(m_mode, &QComboBox::activated, this,
            [this](int index) { configure(std::nullopt, m_mode->itemData(index).toString(), std::nullopt); });
    mode->addWidget(m_mode);
    rows->addLayout(mode);

    auto *buffer = LayoutRows::row(8);
    buffer->addWidget(plain(QStringLiteral("Arrival buffer"), WeatherPalette::body(), m_settingsRows));
    buffer->addStretch(1);
    m_bufferValue = plain(QString(), WeatherPalette::body(), m_settingsRows);
    buffer->addWidget(m_bufferValue);
    // A stepper: one step per click, each one a configure call and so one save.
    const auto step = [this](const QString &symbol, const QString &name, double by) {
        auto *button = new QToolButton(m_settingsRows);
        button->setText(symbol);
        button->setAccessibleName(name);
        button->setAutoRepeat(false);
        connect(button, &QToolButton::clicked, this, [this, by] {
            // Reads the buffer at the moment of the click, not when the button was made, so clicks
            // add up. The result stays within 0 to 120 minutes: from 119.5 a step up gives 120,
            // and from 0.5 a step down gives 0.
            const double next = std::clamp(m_travel.bufferMinutes() + by, 0.0, 120.0);
            configure(std::nullopt, std::nullopt, next);
        });
        return button;
    };
    m_bufferDown = step(QStringLiteral("−"), QStringLiteral("Shorter arrival buffer"), -1);
    m_bufferUp = step(QStringLiteral("+"), QStringLiteral("Longer arrival buffer"), 1);
    buffer->addWidget(m_bufferDown);
    buffer->addWidget(m_bufferUp);
    rows->addLayout(buffer);

    rows->addWidget(buildOriginEditor(m_settingsRows));

    m_checking = new QWidget(m_settingsRows);
    auto *checking = LayoutRows::row(8);
    m_checking->setLayout(checking);
    auto *spinner = new Spinner(10, palette().color(QPalette::WindowText), m_checking);
    checking->addWidget(spinner, 0, Qt::AlignVCenter);
    auto *checkingText = plain(QStringLiteral("Checking the route…"), WeatherPalette::caption(), m_checking);
    checking->addWidget(checkingText, 0, Qt::AlignVCenter);
    checking->addStretch(1);
    rows->addWidget(m_checking);

    rows->addWidget(buildEstimate(m_settingsRows));
    root->addWidget(m_settingsRows);

    // Stands outside the settings rows because it is needed when they are hidden: with alerts off,
    // this is where a saved origin can still be forgotten.
    m_savedOrigin = new QWidget(this);
    auto *saved = LayoutRows::row(8);
    m_savedOrigin->setLayout(saved);
    auto *savedText = plain(QStringLiteral("An origin is saved on this computer."), WeatherPalette::caption(),
                            m_savedOrigin);
    m_secondary.append(savedText);
    saved->addWidget(savedText, 0, Qt::AlignVCenter);
    saved->addStretch(1);
    m_savedForget = smallButton(QStringLiteral("Forget Origin"), m_savedOrigin);
    connect(m_savedForget, &QPushButton::clicked, this, &TravelSettingsView::forgetOrigin);
    saved->addWidget(m_savedForget, 0, Qt::AlignVCenter);
    root->addWidget(m_savedOrigin);

    // The status and the error sit below both groups, so they can be read whether alerts are on or
    // off.
    m_status = wrapping(QString(), this);
    m_secondary.append(m_status);
    root->addWidget(m_status);
    m_error = wrapping(QString(), this);
    m_orange.append(m_error);
    root->addWidget(m_error);
    root->addStretch(1);
}

// Creates the origin part and returns it for the caller to place in its layout. The source, the
// error line and the device button start without text; refresh fills them in.
QWidget *TravelSettingsView::buildOriginEditor(QWidget *parent)
{
    auto *editor = new QWidget(parent);
    auto *lines = LayoutRows::column(8, editor);

    auto *header = LayoutRows::row(8);
    QFont heading = WeatherPalette::body();
    heading.setWeight(QFont::Medium);
    header->addWidget(plain(QStringLiteral("Origin"), heading, editor), 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_originSource = plain(QString(), WeatherPalette::caption(), editor);
    m_secondary.append(m_originSource);
    header->addWidget(m_originSource, 0, Qt::AlignVCenter);
    m_headerForget = smallButton(QStringLiteral("Forget Origin"), editor);
    connect(m_headerForget, &QPushButton::clicked, this, &TravelSettingsView::forgetOrigin);
    header->addWidget(m_headerForget, 0, Qt::AlignVCenter);
    lines->addLayout(header);

    // The two names are passed to one arg call, which fills both places in a single pass, so a
    // percent sign followed by a digit in the first name would not be taken for the second marker.
    const MapServiceCredits credits = m_travel.mapCredits();
    auto *note = wrapping(QStringLiteral("The origin stays fixed until you replace it. Device location is requested "
                                         "once. The event location's text is sent to %1 to find the place, and your "
                                         "origin and that place to %2 for travel estimates; calendar notes and "
                                         "meeting links are not sent.")
                              .arg(credits.placeSearch, credits.routing),
                          editor);
    m_secondary.append(note);
    lines->addWidget(note);

    auto *fields = LayoutRows::row(10);
    // Makes one captioned input, adds it to the shared row and returns the edit so that the caller
    // can keep it. Both inputs get equal stretch and so divide the width evenly.
    const auto field = [this, editor, fields](const QString &title, const QString &prompt, const QString &name) {
        auto *box = new QWidget(editor);
        auto *stack = LayoutRows::column(4, box);
        stack->addWidget(plain(title, WeatherPalette::caption(), box));
        auto *edit = new QLineEdit(box);
        edit->setPlaceholderText(prompt);
        edit->setAccessibleName(name);
        // Return in either field does the same as Use Coordinates: it checks and saves both
        // numbers together.
        connect(edit, &QLineEdit::returnPressed, this, &TravelSettingsView::saveOrigin);
        stack->addWidget(edit);
        fields->addWidget(box, 1, Qt::AlignTop);
        return edit;
    };
    m_latitude = field(QStringLiteral("Latitude"), QStringLiteral("−90 to 90"),
                       QStringLiteral("Travel origin latitude"));
    m_longitude = field(QStringLiteral("Longitude"), QStringLiteral("−180 to 180"),
                        QStringLiteral("Travel origin longitude"));
    lines->addLayout(fields);

    auto *buttons = LayoutRows::row(8);
    m_useCoordinates = smallButton(QStringLiteral("Use Coordinates"), editor);
    connect(m_useCoordinates, &QPushButton::clicked, this, &TravelSettingsView::saveOrigin);
    buttons->addWidget(m_useCoordinates, 0, Qt::AlignVCenter);
    m_deviceLocation = smallButton(QString(), editor);
    connect(m_deviceLocation, &QPushButton::clicked, this, &TravelSettingsView::useDeviceLocation);
    buttons->addWidget(m_deviceLocation, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    lines->addLayout(buttons);

    m_inputErrorLabel = wrapping(QString(), editor);
    m_orange.append(m_inputErrorLabel);
    lines->addWidget(m_inputErrorLabel);

    auto *privacy = wrapping(
        QStringLiteral("Origin coordinates are saved privately on this computer. Disabling alerts stops requests; "
                       "Forget Origin removes the saved coordinates. Route checks occur no more than once "
                       "every 15 minutes. Alerts appear while Tessaryn is running."),
        editor);
    m_secondary.append(privacy);
    lines->addWidget(privacy);
    return editor;
}

QWidget *TravelSettingsView::buildEstimate(QWidget *parent)
{
    // Set before the helper below is called, since that helper uses the member as the parent of
    // its labels.
    m_estimate = new QWidget(parent);
    auto *lines = LayoutRows::column(4, m_estimate);
    QFont medium = WeatherPalette::caption(QFont::Medium);
    m_estimateTitle = plain(QString(), medium, m_estimate);
    m_estimateDestination = plain(QString(), WeatherPalette::caption(), m_estimate);
    // Adds a title and an empty value on one line and returns the value label for refresh to fill.
    // The line joins the layout at once, so the order of the calls is the order on screen.
    const auto labelled = [this, lines](const QString &title) {
        auto *line = LayoutRows::row(8);
        line->addWidget(plain(title, WeatherPalette::caption(), m_estimate));
        line->addStretch(1);
        auto *value = plain(QString(), WeatherPalette::caption(QFont::Normal, true), m_estimate);
        line->addWidget(value);
        lines->addLayout(line);
        return value;
    };
    lines->addWidget(m_estimateTitle);
    lines->addWidget(m_estimateDestination);
    m_estimateTravel = labelled(QStringLiteral("Travel time"));
    m_estimateLeave = labelled(QStringLiteral("Leave at"));
    m_estimateBy = plain(QString(), WeatherPalette::caption(), m_estimate);
    m_secondary.append(m_estimateBy);
    lines->addWidget(m_estimateBy);
    // The licence of the routes' and places' data asks for its credit wherever they are shown.
    const MapServiceCredits credits = m_travel.mapCredits();
    // Without a credit text no button is made, so code that uses the attribution button has to
    // allow for its absence.
    if (!credits.attribution.isEmpty()) {
        m_attribution = new LinkButton(credits.attribution, credits.attributionLink, m_opener,
                                       WeatherPalette::caption(), m_estimate);
        lines->addWidget(m_attribution, 0, Qt::AlignLeft);
    }
    // The estimate can be selected and copied.
    for (QLabel *label : m_estimate->findChildren<QLabel *>())
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return m_estimate;
}

// --- Following the published values

bool TravelSettingsView::estimateIsFresh() const
{
    // Decides whether the estimate may be shown. The departure time is tested here too, and
    // refresh relies on that when it reads the optional without a check of its own.
    const TravelState &state = m_travel.state();
    if (!state.available || !state.updatedAt || !state.leaveAt)
        return false;
    const qint64 age = state.updatedAt->msecsTo(m_clock.now());
    // The limit itself is excluded: 899,999 milliseconds is fresh, 900,000 is not. A negative age,
    // which arises when the clock was set back after the update, counts as stale.
    return age >= 0 && age < qint64(FreshSeconds * 1000);
}

void TravelSettingsView::refresh()
{
    // Copies the panel's published values into the widgets and can run at any time after build. It
    // does not touch the coordinate fields, so a signal arriving while the user types does not
    // overwrite them.
    const TravelState &state = m_travel.state();
    // The latitude stands for the pair, as saveOrigin hands over both numbers in one call.
    const bool hasOrigin = m_travel.originLatitude().has_value();

    m_toggle->setChecked(state.enabled);
    m_settingsRows->setVisible(state.enabled);
    // The origin header has its own Forget button but is hidden with the settings rows, so this
    // line appears in exactly the case where that button cannot be reached.
    m_savedOrigin->setVisible(!state.enabled && hasOrigin);

    // findData gives -1 for a mode that is not in the list, and the box then shows no selection
    // instead of a wrong one.
    const int modeIndex = m_mode->findData(toString(m_travel.mode()));
    m_mode->setCurrentIndex(modeIndex);
    const double buffer = m_travel.bufferMinutes();
    // Only the display is cut to whole minutes. A buffer of 7.5 shows "7 min", and a step up
    // stores 8.5 and shows "8 min".
    m_bufferValue->setText(QString::number(wholeMinutes(buffer)) + QStringLiteral(" min"));
    // The same limits as the clamp in the stepper, so a button is disabled where its click would
    // change nothing.
    m_bufferDown->setEnabled(buffer > 0);
    m_bufferUp->setEnabled(buffer < 120);

    m_originSource->setText(m_travel.originSource());
    m_originSource->setVisible(hasOrigin);
    m_headerForget->setVisible(hasOrigin);
    const bool requesting = m_travel.isRequestingLocation();
    m_deviceLocation->setText(requesting ? QStringLiteral("Requesting Location…")
                                         : QStringLiteral("Use Device Location Once"));
    // Disabled while a request is running, so the button cannot start a second one.
    m_deviceLocation->setEnabled(!requesting);
    // This is the view's own complaint about typed coordinates, shown beside the fields. Errors
    // from the panel go to the separate label at the bottom.
    m_inputErrorLabel->setText(m_inputError.value_or(QString()));
    m_inputErrorLabel->setVisible(m_inputError.has_value());

    m_checking->setVisible(m_travel.isCalculating());
    const bool fresh = estimateIsFresh();
    m_estimate->setVisible(fresh);
    // The texts are filled in only for a fresh estimate; a stale one keeps its old texts, hidden
    // with the whole block.
    if (fresh) {
        m_estimateTitle->setText(state.eventTitle);
        m_estimateDestination->setText(state.destination);
        // Rounded up, so the shown time is not shorter than the estimate: 600 seconds give 10 min,
        // 610 give 11.
        m_estimateTravel->setText(QString::number(qint64(std::ceil(state.travelSeconds / 60.0)))
                                  + QStringLiteral(" min"));
        m_estimateLeave->setText(DateFormat::format(*state.leaveAt, u"yMMMdjmm", QString()));
        // The service that answered, which names itself in its reply.
        const QString source = state.source.isEmpty() ? m_travel.mapCredits().name : state.source;
        m_estimateBy->setText(QStringLiteral("Estimate by ") + source);
    }

    m_status->setText(m_travel.status());
    const auto error = m_travel.lastError();
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void TravelSettingsView::followOrigin()
{
    // Only a change of the saved numbers reloads the fields; typed text survives anything else.
    const auto latitude = m_travel.originLatitude();
    const auto longitude = m_travel.originLongitude();
    // Two missing values compare as equal, while gaining or losing an origin counts as a change.
    if (latitude == m_shownLatitude && longitude == m_shownLongitude)
        return;
    // Remembered before the reload, so the next settings change, such as a buffer step, finds the
    // pair equal and leaves a half-typed number in place.
    m_shownLatitude = latitude;
    m_shownLongitude = longitude;
    loadOriginFields();
}

QStringList TravelSettingsView::visibleTexts() const
{
    // Gathers the texts of labels, buttons and combo boxes that are not hidden within this view.
    // What is typed in the coordinate fields is not included.
    QStringList texts;
    for (const QObject *child : findChildren<QWidget *>()) {
        const auto *widget = static_cast<const QWidget *>(child);
        // Visibility is asked relative to this view, so rows hidden by refresh are skipped while
        // the result does not depend on the view itself being on screen.
        if (!widget->isVisibleTo(this))
            continue;
        if (const auto *label = qobject_cast<const QLabel *>(widget); label && !label->text().isEmpty())
            texts.append(label->text());
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget);
                 button && !button->text().isEmpty())
            texts.append(button->text());
        else if (const auto *combo = qobject_cast<const QComboBox *>(widget))
            texts.append(combo->currentText());
    }
    return texts;
}

// --- Actions

void TravelSettingsView::configure(std::optional<bool> enabled, std::optional<QString> mode,
                                   std::optional<double> buffer)
{
    // The panel takes all three settings together, so an omitted one is filled with its current
    // value. A step from 10 to 11 minutes therefore sends the present switch and mode along with
    // 11.
    m_travel.configure(enabled.value_or(m_travel.state().enabled),
                       mode.value_or(m_travel.mode() == TravelMode::walking ? QStringLiteral("walking")
                                                                            : QStringLiteral("automobile")),
                       buffer.value_or(m_travel.bufferMinutes()));
    // A refusal publishes only the error: show the published values again.
    refresh();
}

void TravelSettingsView::loadOriginFields()
{
    // Replaces whatever is typed with the saved origin, or with empty fields when there is none.
    // An earlier input error is dropped too, since it spoke of the text just replaced.
    const auto latitude = m_travel.originLatitude();
    const auto longitude = m_travel.originLongitude();
    m_latitude->setText(latitude ? NumberText::shortest(*latitude) : QString());
    m_longitude->setText(longitude ? NumberText::shortest(*longitude) : QString());
    m_inputError.reset();
    refresh();
}

void TravelSettingsView::saveOrigin()
{
    const auto latitude = NumberText::parseC(m_latitude->text().trimmed());
    const auto longitude = NumberText::parseC(m_longitude->text().trimmed());
    // The order matters: the optionals are tested before they are read, and the finite test is
    // needed because NaN would pass both range comparisons. The limits themselves are allowed, so
    // 90 and −180 are accepted and 90.5 is refused.
    if (!latitude || !longitude || !std::isfinite(*latitude) || !std::isfinite(*longitude) || std::fabs(*latitude) > 90
        || std::fabs(*longitude) > 180) {
        // Nothing is sent to the panel on this path: the saved origin stays as it was, and the
        // typed text remains for correction.
        m_inputError = CoordinatesMessage;
        refresh();
        return;
    }
    // Cleared before the panel is called, so a refresh set off by its signals already finds the
    // old message gone.
    m_inputError.reset();
    m_travel.setOrigin(*latitude, *longitude);
    refresh();
}

void TravelSettingsView::forgetOrigin()
{
    // The fields are loaded after the clearing and from the panel, so they show what is really
    // saved, not an assumed empty origin.
    m_travel.clearOrigin();
    loadOriginFields();
}

void TravelSettingsView::useDeviceLocation()
{
    // The input error belongs to typed coordinates, which this action does not use. The fields are
    // not filled here; a new origin reaches them through followOrigin when the panel signals a
    // settings change.
    m_inputError.reset();
    m_travel.requestLocation();
    refresh();
}

// --- Appearance

void TravelSettingsView::applyPalette()
{
    const WeatherPalette colours = WeatherPalette::from(palette());
    // Changes just the text colour in a copy of the label's palette, leaving its other colours as
    // they are.
    const auto tint = [](QLabel *label, const QColor &colour) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, colour);
        label->setPalette(p);
    };
    for (QLabel *label : std::as_const(m_secondary))
        tint(label, colours.secondary);
    for (QLabel *label : std::as_const(m_orange))
        tint(label, colours.orange);
}

void TravelSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Every show event starts from the saved origin, so text typed earlier but not saved is
    // discarded, along with its error message.
    loadOriginFields();
}

void TravelSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The desktop switched between light and dark.
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}
