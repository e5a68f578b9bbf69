/*
 * Shows a title beside a combo box whose entries pair a visible label with a value kept as item
 * data. setValue() finds an entry by that data and reports nothing, so the picker can mirror a
 * stored value without it being written back; the user's choice leaves through chosenByUser.
 */
#include "Ui/Settings/Common/SettingsPicker.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

SettingsPicker::SettingsPicker(const QString &title, const QList<Option> &options, QWidget *parent)
    : QWidget(parent),
      m_title(SettingsStyle::wrappingLabel(title, SettingsStyle::TextStyle::body, false, this)),
      m_menu(new QComboBox(this))
{
    m_menu->setFont(SettingsStyle::font(SettingsStyle::TextStyle::body));
    m_menu->setAccessibleName(title);
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Option &option : options)
        m_menu->addItem(option.label, option.value);
    // A combo box selects its first entry by itself as items are added; clearing that keeps an
    // unset picker from showing a choice nobody made.
    m_menu->setCurrentIndex(-1);
    m_title->setBuddy(m_menu);

    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    // activated, not currentIndexChanged: only the user's choice is reported.
    connect(m_menu, &QComboBox::activated, this,
            [this](int index) { Q_EMIT chosenByUser(m_menu->itemData(index).toString()); });
}

SettingsPicker::~SettingsPicker() = default;

QString SettingsPicker::title() const { return m_title->text(); }

QString SettingsPicker::value() const
{
    return m_menu->currentIndex() < 0 ? QString() : m_menu->currentData().toString();
}

// A value not among the options gives index -1, which clears the menu, and value() then returns an
// empty string.
void SettingsPicker::setValue(const QString &value) { m_menu->setCurrentIndex(m_menu->findData(value)); }
