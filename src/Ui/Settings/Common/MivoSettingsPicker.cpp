/*
 * Shows a title beside a menu of options. Each item carries its label for display and its value as
 * item data; setValue(), value() and chosenByUser work with that data, so labels can change
 * without affecting what is stored.
 */
#include "Ui/Settings/Common/MivoSettingsPicker.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

MivoSettingsPicker::MivoSettingsPicker(const QString &title, const QList<Option> &options, QWidget *parent)
    : QWidget(parent),
      m_title(MivoSettingsStyle::wrappingLabel(title, MivoSettingsStyle::TextStyle::body, false, this)),
      m_menu(new QComboBox(this))
{
    m_menu->setFont(MivoSettingsStyle::font(MivoSettingsStyle::TextStyle::body));
    m_menu->setAccessibleName(title);
    m_menu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const Option &option : options)
        m_menu->addItem(option.label, option.value);
    // A combo box selects its first item by itself when filled. Clearing that keeps the menu from
    // showing a choice nobody made before setValue() is called.
    m_menu->setCurrentIndex(-1);
    m_title->setBuddy(m_menu);

    auto *row = MivoLayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_menu, 0, Qt::AlignVCenter);
    // activated, not currentIndexChanged: only the user's choice is reported.
    connect(m_menu, &QComboBox::activated, this,
            [this](int index) { Q_EMIT chosenByUser(m_menu->itemData(index).toString()); });
}

MivoSettingsPicker::~MivoSettingsPicker() = default;

QString MivoSettingsPicker::title() const { return m_title->text(); }

QString MivoSettingsPicker::value() const
{
    return m_menu->currentIndex() < 0 ? QString() : m_menu->currentData().toString();
}

// findData() gives -1 for an unknown value, which clears the selection: with values a and b,
// setting b selects index 1, while setting c leaves nothing selected and value() returns an empty
// string.
void MivoSettingsPicker::setValue(const QString &value) { m_menu->setCurrentIndex(m_menu->findData(value)); }
