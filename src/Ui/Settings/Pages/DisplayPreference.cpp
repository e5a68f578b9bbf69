/*
 * Shows the store's display choice as a menu with notes beneath it and sends the user's choice
 * back to the store. The constructor puts the rows into the given section and connects both store
 * signals to refresh(), which rebuilds the whole menu and sets the notes each time. A choice runs
 * from the menu through choose() to the store, and the menu is then filled again from what the
 * store holds, so it never keeps a value of its own.
 */
#include "Ui/Settings/Pages/DisplayPreference.h"

#include "Store/Store.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/Symbol.h"
#include "Ui/Settings/Common/SettingsNote.h"
#include "Ui/Settings/Common/SettingsSection.h"
#include "Ui/Settings/Common/SettingsStyle.h"
#include "Ui/Settings/Pages/DisplayChoices.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

using Style = SettingsStyle;

DisplayPreference::DisplayPreference(Store &store, SettingsSection &section, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_pickerRow(new QWidget),
      m_menu(new QComboBox(m_pickerRow)),
      m_statusNote(new SettingsNote(QString(), QStringLiteral("display"))),
      m_fallbackNote(new SettingsNote(QString(), QStringLiteral("exclamationmark.circle"))),
      m_identityNote(new SettingsNote(DisplayChoices::identityNoteText()))
{
    auto *row = LayoutRows::row(12);
    m_pickerRow->setLayout(row);
    const QString title = QStringLiteral("Show on display");
    row->addWidget(Style::label(title, Style::TextStyle::body, false, m_pickerRow), 1, Qt::AlignVCenter);
    m_menu->setAccessibleName(title);
    m_menu->setFont(Style::font(Style::TextStyle::body));
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    section.addRow(m_pickerRow);
    // Both status notes stand in the same place, and refresh() shows one and hides the other;
    // there are two because each keeps the symbol it was made with.
    section.addRow(m_statusNote);
    section.addRow(m_fallbackNote);
    section.addRow(m_identityNote);

    // activated, not currentIndexChanged: only the user's choice goes to the store.
    connect(m_menu, &QComboBox::activated, this, &DisplayPreference::choose);
    connect(&m_store, &Store::preferencesChanged, this, &DisplayPreference::refresh);
    connect(&m_store, &Store::displaySelectionChanged, this, &DisplayPreference::refresh);
    refresh();
}

DisplayPreference::~DisplayPreference() = default;

SettingsNote *DisplayPreference::statusNote() const
{
    // Decided by the same flag that refresh() uses for visibility, so the two tests must stay
    // alike.
    return m_store.displaySelection().isFallback ? m_fallbackNote : m_statusNote;
}

void DisplayPreference::choose(int index)
{
    // The method is public and may be called with an index the menu does not have; such a call
    // changes nothing.
    if (index < 0 || index >= m_menu->count())
        return;
    // Taken out of the menu before the store is called: a change published during that call
    // rebuilds the menu, and the index could then stand for another entry.
    const QString choice = m_menu->itemData(index).toString();
    // The store says why a choice failed, in its error above the page.
    (void)m_store.chooseDisplay(choice);
    // A refused choice publishes nothing: show the stored choice again.
    refresh();
}

void DisplayPreference::refresh()
{
    const DisplaySelection &selection = m_store.displaySelection();
    const Preferences &preferences = m_store.preferences();
    const QList<DisplayChoices::Option> options = DisplayChoices::options(selection, preferences);
    const QString current = DisplayChoices::selection(preferences);

    // Clearing, filling and setting the index each can emit currentIndexChanged; the blocker holds
    // the menu's signals back until this method returns, so a rebuild looks like no change to
    // listeners.
    const QSignalBlocker quiet(m_menu);
    m_menu->clear();
    // The icons are made with the text colour the menu has now, and get a new one only at the next
    // rebuild.
    const QColor ink = m_menu->palette().color(QPalette::Text);
    for (const DisplayChoices::Option &option : options) {
        if (option.symbol.isEmpty())
            m_menu->addItem(option.title, option.tag);
        else
            m_menu->addItem(Symbol::icon(option.symbol, ink), option.title, option.tag);
        if (!option.enabled) {
            // A combo box has no call to disable one entry, so it is done on the item of its
            // standard model. The entry was just appended, which puts it at count minus one.
            if (auto *model = qobject_cast<QStandardItemModel *>(m_menu->model()))
                model->item(m_menu->count() - 1)->setEnabled(false);
        }
    }
    // The entry is looked up by its tag, since its place depends on the connected displays. A
    // disabled entry can be set here too, which is how a missing saved display still shows as the
    // current value.
    m_menu->setCurrentIndex(m_menu->findData(current));

    const bool fallback = selection.isFallback;
    m_statusNote->setText(selection.status);
    m_fallbackNote->setText(selection.status);
    m_statusNote->setVisible(!fallback);
    m_fallbackNote->setVisible(fallback);
    m_identityNote->setVisible(DisplayChoices::showsIdentityNote(selection));
}
