/*
 * Fills the display menu and its notes from the store and sends the user's pick back to it. A pick
 * travels as the tag of the chosen option, and the store's two signals lead into one refresh()
 * that rebuilds the menu from nothing. No choice is remembered here, so the stored preferences
 * alone decide which entry is current.
 */
#include "Ui/Settings/Pages/MivoDisplayPreference.h"

#include "Store/MivoStore.h"
#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoSymbol.h"
#include "Ui/Settings/Common/MivoSettingsNote.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"
#include "Ui/Settings/Pages/MivoDisplayChoices.h"

#include <QtGui/QStandardItemModel>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

using Style = MivoSettingsStyle;

// The menu is created as a child of the picker row, so m_pickerRow must stay declared before
// m_menu: members are initialised in the order of their declaration. The row and the notes start
// without a parent and are handed over by addRow().
MivoDisplayPreference::MivoDisplayPreference(MivoStore &store, MivoSettingsSection &section, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_pickerRow(new QWidget),
      m_menu(new QComboBox(m_pickerRow)),
      m_statusNote(new MivoSettingsNote(QString(), QStringLiteral("display"))),
      m_fallbackNote(new MivoSettingsNote(QString(), QStringLiteral("exclamationmark.circle"))),
      m_identityNote(new MivoSettingsNote(MivoDisplayChoices::identityNoteText()))
{
    auto *row = MivoLayoutRows::row(12);
    m_pickerRow->setLayout(row);
    const QString title = QStringLiteral("Show on display");
    // The stretch of 1 against the menu's 0 gives the label the spare width, so the menu keeps to
    // the far edge.
    row->addWidget(Style::label(title, Style::TextStyle::body, false, m_pickerRow), 1, Qt::AlignVCenter);
    m_menu->setAccessibleName(title);
    m_menu->setFont(Style::font(Style::TextStyle::body));
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    section.addRow(m_pickerRow);
    section.addRow(m_statusNote);
    section.addRow(m_fallbackNote);
    section.addRow(m_identityNote);

    // activated, not currentIndexChanged: only the user's choice goes to the store.
    connect(m_menu, &QComboBox::activated, this, &MivoDisplayPreference::choose);
    connect(&m_store, &MivoStore::preferencesChanged, this, &MivoDisplayPreference::refresh);
    connect(&m_store, &MivoStore::displaySelectionChanged, this, &MivoDisplayPreference::refresh);
    refresh();
}

MivoDisplayPreference::~MivoDisplayPreference() = default;

MivoSettingsNote *MivoDisplayPreference::statusNote() const
{
    return m_store.displaySelection().isFallback ? m_fallbackNote : m_statusNote;
}

void MivoDisplayPreference::choose(int index)
{
    // The method is public, so an index need not come from the menu. Without the check, -1 or
    // count() would read as an empty text and go to the store as a choice.
    if (index < 0 || index >= m_menu->count())
        return;
    const QString choice = m_menu->itemData(index).toString();
    // The store says why a choice failed, in its error above the page.
    (void)m_store.chooseDisplay(choice);
    // A refused choice publishes nothing: show the stored choice again.
    refresh();
}

void MivoDisplayPreference::refresh()
{
    const MivoDisplaySelection &selection = m_store.displaySelection();
    const MivoPreferences &preferences = m_store.preferences();
    const QList<MivoDisplayChoices::Option> options = MivoDisplayChoices::options(selection, preferences);
    const QString current = MivoDisplayChoices::selection(preferences);

    // Clearing and refilling moves the current index; the menu's own signals stay blocked until
    // the method returns, so listeners don't take the rebuild for a change.
    const QSignalBlocker quiet(m_menu);
    m_menu->clear();
    const QColor ink = m_menu->palette().color(QPalette::Text);
    for (const MivoDisplayChoices::Option &option : options) {
        if (option.symbol.isEmpty())
            m_menu->addItem(option.title, option.tag);
        else
            m_menu->addItem(MivoSymbol::icon(option.symbol, ink), option.title, option.tag);
        if (!option.enabled) {
            // A combo box has no call to disable one entry, so this goes through the standard item
            // model. The entry was just appended, so its row is count() - 1: row 2 when the menu
            // holds three.
            if (auto *model = qobject_cast<QStandardItemModel *>(m_menu->model()))
                model->item(m_menu->count() - 1)->setEnabled(false);
        }
    }
    // When no option carries the stored choice, findData() gives -1 and the menu shows no current
    // entry.
    m_menu->setCurrentIndex(m_menu->findData(current));

    const bool fallback = selection.isFallback;
    // Both notes take the same text; the fallback flag then leaves just one of them visible, the
    // same one statusNote() returns.
    m_statusNote->setText(selection.status);
    m_fallbackNote->setText(selection.status);
    m_statusNote->setVisible(!fallback);
    m_fallbackNote->setVisible(fallback);
    m_identityNote->setVisible(MivoDisplayChoices::showsIdentityNote(selection));
}
