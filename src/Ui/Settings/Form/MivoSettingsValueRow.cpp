/*
 * Lays out a read-only row with a title on the left and a secondary-coloured value on the right.
 * The two labels hold the texts themselves, so the getters and setValue go straight to them.
 */
#include "Ui/Settings/Form/MivoSettingsValueRow.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

using Style = MivoSettingsStyle;

MivoSettingsValueRow::MivoSettingsValueRow(const QString &title, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_title(Style::label(title, Style::TextStyle::body, false, this)),
      m_value(Style::wrappingLabel(value, Style::TextStyle::body, true, this))
{
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = MivoLayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // Only the value has a stretch factor, so it takes the width the title leaves; its right
    // alignment keeps even a short value at the far edge.
    row->addWidget(m_value, 1);
}

MivoSettingsValueRow::~MivoSettingsValueRow() = default;

QString MivoSettingsValueRow::title() const { return m_title->text(); }

QString MivoSettingsValueRow::value() const { return m_value->text(); }

void MivoSettingsValueRow::setValue(const QString &value) { m_value->setText(value); }
