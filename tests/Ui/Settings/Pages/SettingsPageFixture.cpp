/*
 * Builds a store on a data directory, shows a settings view on it in a plain window, and turns the
 * widgets back into lines of text that a test can compare. SetUp leaves a started store behind,
 * open puts a view on it, and change edits the preferences without going through the view. The
 * results are read three ways: describe walks a page's sections and rows, seen collects the texts
 * visible in the window, and savedJson reads the saved file. The window and its view are built on
 * the store, so they are taken down before it.
 */
#include "SettingsPageFixture.h"

#include "Store/StoreUpdatesPanel.h"
#include "TestSupport/PrivateFiles.h"
#include "Ui/Settings/Common/CalendarSourceRecovery.h"
#include "Ui/Settings/Common/PermissionRow.h"
#include "Ui/Settings/Common/PreferenceSlider.h"
#include "Ui/Settings/Common/SettingsError.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsPicker.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsToggle.h"
#include "Ui/Settings/Form/SettingsButtonRow.h"
#include "Ui/Settings/Form/SettingsPageForm.h"
#include "Ui/Settings/Form/SettingsSegmentedPicker.h"
#include "Ui/Settings/Form/SettingsStepper.h"
#include "Ui/Settings/Form/SettingsValueRow.h"
#include "Ui/System/AudioOutputPicker.h"
#include "Ui/Travel/TravelSettingsView.h"
#include "Ui/Weather/WeatherView.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

// The order matters: prepare runs once the directory exists but before the store is built, so an
// override can put files there or set m_packaged in time. The save counter is attached after the
// start, so m_saves leaves out whatever the start itself reports. A store made by a later
// makeDescribedStore call has no counter until the caller attaches one.
void SettingsPageFixture::SetUp()
{
    makeDataDirectory();
    prepare();
    Store &store = makeDescribedStore(true);
    store.onPreferencesChange = [this] { ++m_saves; };
}

Store &SettingsPageFixture::makeDescribedStore(bool start)
{
    // The old store was built on *m_paths, so it has to go before m_paths is replaced below.
    m_store.reset();
    m_paths = std::make_unique<Paths>(
        BundleInfo(QVariantMap()),
        PrivateFiles::environment({{"TESSARYN_DATA_DIR", QFile::encodeName(dataDirectory())}}));
    QVariantMap info;
    info.insert(QStringLiteral("NSCalendarsFullAccessUsageDescription"), QStringLiteral("Shows your next event."));
    info.insert(QStringLiteral("NSScreenCaptureUsageDescription"), QStringLiteral("Shows live audio levels."));
    // The flag is read only here, so it has to be set before this call, for example in prepare;
    // setting it later does not change a store that is already built.
    if (m_packaged)
        info.insert(BundleInfo::BundleIdentifierKey, QStringLiteral("org.tessaryn.Tessaryn"));
    m_store = std::make_unique<Store>(m_host.platform(), m_time, m_time, *m_paths, BundleInfo(info));
    if (start)
        m_store->start();
    return *m_store;
}

// Objects handed to deleteLater wait for an event loop, which a test does not run. Sending the
// DeferredDelete events here, with no receiver named, deletes them all now rather than in the
// middle of a later test.
void SettingsPageFixture::TearDown()
{
    m_window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The window owns the view, and m_view only points at it. A second call therefore ends the life of
// the first view and of every page or row pointer taken from it.
SettingsView &SettingsPageFixture::open(std::optional<SettingsPage> page, Updater *updater)
{
    m_window.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SettingsView(*m_store, updater ? &StoreUpdatesPanel::of(*updater) : nullptr, page, m_window.get());
    layout->addWidget(m_view);
    // The view is really shown, because seen counts only visible widgets and the layouts need a
    // size to work with.
    m_window->resize(800, 580);
    m_window->show();
    return *m_view;
}

// The edit is made on a copy that is handed back whole, so the store gets one change however many
// fields the edit touches. Passing false for save leaves out the explicit savePreferences call.
void SettingsPageFixture::change(const std::function<void(Preferences &)> &edit, bool save)
{
    Preferences preferences = m_store->preferences();
    edit(preferences);
    m_store->setPreferences(preferences);
    if (save)
        m_store->savePreferences();
}

// A file that cannot be opened or parsed gives an empty object. A missing key then reads as its
// type's default, so toBool() alone does not tell "saved as false" from "not saved".
QJsonObject SettingsPageFixture::savedJson() const
{
    QFile file(dataDirectory() + QStringLiteral("/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void SettingsPageFixture::breakDataDirectory()
{
    // ASSERT_TRUE leaves only this function when it fails; the calling test goes on to its next
    // line.
    ASSERT_TRUE(QDir(dataDirectory()).removeRecursively());
    PrivateFiles::writeFile(dataDirectory(), "not a directory");
}

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// isHidden tells whether the button itself was hidden, not whether its window is on screen, so a
// page can be described before it is shown. An enabled "Allow" and a disabled "Open" give "Allow,
// Open (disabled)".
QString buttonList(const QList<QPushButton *> &buttons)
{
    QStringList names;
    for (const QPushButton *button : buttons) {
        if (!button->isHidden())
            names.append(button->text() + (button->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

// The first match wins. The row types are tried by their own class before the searches through
// child widgets, since a picker, for one, holds a combo box and would otherwise read as a plain
// menu.
QString SettingsPageFixture::describeRow(QWidget *row)
{
    // Only the branches for single controls use this suffix. Rows of buttons mark each button by
    // itself in buttonList.
    const QString disabled = row->isEnabled() ? QString() : QStringLiteral(" (disabled)");
    if (auto *toggle = qobject_cast<SettingsToggle *>(row))
        return QStringLiteral("Toggle ") + toggle->title() + QStringLiteral(": ") + onOff(toggle->isChecked())
            + disabled;
    if (auto *picker = qobject_cast<SettingsPicker *>(row))
        return QStringLiteral("Picker ") + picker->title() + QStringLiteral(": ") + picker->comboBox()->currentText()
            + disabled;
    if (auto *segmented = qobject_cast<SettingsSegmentedPicker *>(row))
        return QStringLiteral("Segmented ") + segmented->title() + QStringLiteral(": ") + segmented->valueLabel()
            + disabled;
    if (auto *slider = qobject_cast<PreferenceSlider *>(row))
        return QStringLiteral("Slider ") + slider->title() + QStringLiteral(": ") + slider->valueText() + disabled;
    if (auto *stepper = qobject_cast<SettingsStepper *>(row))
        return QStringLiteral("Stepper ") + stepper->label() + disabled;
    // With the symbol "lock" the line starts "Note[lock]: "; without a symbol it starts "Note: ".
    if (auto *note = qobject_cast<SettingsNote *>(row))
        return QStringLiteral("Note") + (note->symbol().isEmpty() ? QString() : u'[' + note->symbol() + u']')
            + QStringLiteral(": ") + note->text();
    if (auto *error = qobject_cast<SettingsError *>(row))
        return QStringLiteral("Error: ") + error->text();
    if (auto *value = qobject_cast<SettingsValueRow *>(row))
        return QStringLiteral("Value ") + value->title() + QStringLiteral(": ") + value->value();
    if (auto *buttons = qobject_cast<SettingsButtonRow *>(row)) {
        QString text = QStringLiteral("Buttons");
        if (!buttons->text().isEmpty())
            text += u' ' + buttons->text();
        if (!buttons->status().isEmpty())
            text += QStringLiteral(" [") + buttons->status() + u']';
        return text + QStringLiteral(": ") + buttonList(buttons->buttons());
    }
    if (auto *permission = qobject_cast<PermissionRow *>(row))
        return QStringLiteral("Permission ") + permission->title() + QStringLiteral(" [") + permission->status()
            + QStringLiteral("]: ") + buttonList(permission->actions());
    // A row class derived from QLabel has to be tried above this line, or it would be described as
    // bare text.
    if (auto *label = qobject_cast<QLabel *>(row))
        return QStringLiteral("Text: ") + label->text();
    if (qobject_cast<TravelSettingsView *>(row))
        return QStringLiteral("Time-to-leave settings");
    // Holders of embedded views and rows built in place.
    if (row->findChild<CalendarSourceRecovery *>())
        return QStringLiteral("Calendar source recovery");
    if (row->findChild<AudioOutputPicker *>())
        return QStringLiteral("Output picker");
    if (row->findChild<WeatherView *>())
        return QStringLiteral("Weather card");
    // findChild searches all descendants, so this and the button search come after the embedded
    // views, whose own menus and buttons would otherwise name the row. A row with both a menu and
    // buttons is described by its menu alone.
    if (auto *menu = row->findChild<QComboBox *>())
        return QStringLiteral("Menu ") + menu->accessibleName() + QStringLiteral(": ") + menu->currentText() + disabled;
    if (const QList<QPushButton *> buttons = row->findChildren<QPushButton *>(); !buttons.isEmpty())
        return QStringLiteral("Buttons: ") + buttonList(buttons);
    // An unknown row still gives a line, such as "Row QWidget", so it shows up in a comparison
    // instead of dropping out.
    return QStringLiteral("Row ") + row->metaObject()->className();
}

// A page that is null or no SettingsPageForm gives an empty list. Hidden sections are left out
// with their rows; in a shown section every row that rows() returns gets a line.
QStringList SettingsPageFixture::describe(QWidget *page)
{
    QStringList lines;
    auto *form = qobject_cast<SettingsPageForm *>(page);
    if (!form)
        return lines;
    for (SettingsSection *section : form->sections()) {
        if (section->isHidden())
            continue;
        lines.append(section->title().isEmpty() ? QStringLiteral("#") : QStringLiteral("# ") + section->title());
        for (QWidget *row : section->rows())
            lines.append(describeRow(row));
    }
    return lines;
}

// Needs an open window. Unlike isHidden, isVisible also takes the ancestors into account, so texts
// inside a hidden container are left out. The order is that of the widget tree, which need not be
// the order on screen.
QStringList SettingsPageFixture::seen() const
{
    QStringList texts;
    for (const QWidget *widget : m_window->findChildren<QWidget *>()) {
        if (!widget->isVisible())
            continue;
        QString text;
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            text = label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            text = button->text();
        if (!text.isEmpty())
            texts.append(text + (widget->isEnabled() ? QString() : QStringLiteral(" (disabled)")));
    }
    return texts;
}
