#include "Ui/Settings/Form/MivoSettingsPageForm.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoSettingsSection.h"

#include <QtWidgets/QVBoxLayout>

MivoSettingsPageForm::MivoSettingsPageForm(QWidget *parent)
    : QWidget(parent),
      m_column(MivoLayoutRows::column(SectionSpacing, this))
{
    // In line with the page header's 24-point inset; the last section keeps room below it.
    m_column->setContentsMargins(24, 2, 24, 24);
    m_column->addStretch(1);
}

MivoSettingsPageForm::~MivoSettingsPageForm() = default;

MivoSettingsSection *MivoSettingsPageForm::addSection(const QString &title)
{
    auto *section = new MivoSettingsSection(title, this);
    m_column->insertWidget(m_column->count() - 1, section);
    m_sections.append(section);
    return section;
}
