#include "Ui/Settings/Form/SettingsPageForm.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsSection.h"

#include <QtWidgets/QVBoxLayout>

SettingsPageForm::SettingsPageForm(QWidget *parent)
    : QWidget(parent),
      m_column(LayoutRows::column(SectionSpacing, this))
{
    // In line with the page header's 24-point inset; the last section keeps room below it.
    m_column->setContentsMargins(24, 2, 24, 24);
    m_column->addStretch(1);
}

SettingsPageForm::~SettingsPageForm() = default;

SettingsSection *SettingsPageForm::addSection(const QString &title)
{
    auto *section = new SettingsSection(title, this);
    m_column->insertWidget(m_column->count() - 1, section);
    m_sections.append(section);
    return section;
}
