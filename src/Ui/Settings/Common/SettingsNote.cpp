/*
 * Lays out an optional symbol and a wrapping caption in one row. The symbol is settled at
 * construction, while the text can be replaced later together with the accessible name.
 */
#include "Ui/Settings/Common/SettingsNote.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

SettingsNote::SettingsNote(const QString &text, const QString &symbol, QWidget *parent)
    : QWidget(parent),
      m_symbolName(symbol),
      m_text(SettingsStyle::wrappingLabel(text, SettingsStyle::TextStyle::caption, true, this))
{
    auto *row = LayoutRows::row(8);
    setLayout(row);
    // An empty name makes no symbol and reserves no column, so m_symbol stays null for the note's
    // whole life.
    if (!symbol.isEmpty()) {
        m_symbol = new SymbolLabel(symbol, palette().color(SettingsStyle::SecondaryRole), 12, this);
        m_symbol->setFixedWidth(SymbolColumnWidth);
        row->addWidget(m_symbol, 0, Qt::AlignTop);
    }
    row->addWidget(m_text, 1, Qt::AlignTop);
    setAccessibleName(text);
}

SettingsNote::~SettingsNote() = default;

QString SettingsNote::text() const { return m_text->text(); }

void SettingsNote::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

// Taken from the label's current geometry, so it holds only once the layout has placed the label.
int SettingsNote::textOffset() const { return m_text->geometry().left(); }

void SettingsNote::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void SettingsNote::applyPalette()
{
    // The symbol was given a colour and not a palette role, so a new palette means handing it the
    // colour again.
    if (m_symbol)
        m_symbol->setColor(palette().color(SettingsStyle::SecondaryRole));
}
