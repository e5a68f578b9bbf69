/*
 * Lays out a title and a text that can be selected with the mouse but not edited; the two labels
 * hold the strings themselves, so title and value return what is on display.
 */
#include "Ui/Settings/Form/SettingsValueRow.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

using Style = SettingsStyle;

SettingsValueRow::SettingsValueRow(const QString &title, const QString &value, QWidget *parent)
    : QWidget(parent),
      m_title(Style::label(title, Style::TextStyle::body, false, this)),
      m_value(Style::wrappingLabel(value, Style::TextStyle::body, true, this))
{
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_title, 0, Qt::AlignVCenter);
    // The value alone has a stretch factor, so it takes the spare width and the title keeps its
    // own.
    row->addWidget(m_value, 1);
}

SettingsValueRow::~SettingsValueRow() = default;

QString SettingsValueRow::title() const { return m_title->text(); }

QString SettingsValueRow::value() const { return m_value->text(); }

void SettingsValueRow::setValue(const QString &value) { m_value->setText(value); }
