/*
 * Shows a wrapping caption with an optional symbol in front. The text doubles as the accessible
 * name, so the constructor and setText() set both, and a palette change recolours the symbol
 * through applyPalette().
 */
#include "Ui/Settings/Common/MivoSettingsNote.h"

#include "Ui/Common/MivoLayoutRows.h"
#include "Ui/Common/MivoSymbolLabel.h"
#include "Ui/Settings/Common/MivoSettingsStyle.h"

#include <QtCore/QEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

MivoSettingsNote::MivoSettingsNote(const QString &text, const QString &symbol, QWidget *parent)
    : QWidget(parent),
      m_symbolName(symbol),
      m_text(MivoSettingsStyle::wrappingLabel(text, MivoSettingsStyle::TextStyle::caption, true, this))
{
    auto *row = MivoLayoutRows::row(8);
    setLayout(row);
    // An empty name makes no symbol and reserves no column, so the text starts at the row's left
    // edge.
    if (!symbol.isEmpty()) {
        m_symbol = new MivoSymbolLabel(symbol, palette().color(MivoSettingsStyle::SecondaryRole), 12, this);
        // One fixed width lets the texts of several notes line up, whatever the width of their
        // symbols.
        m_symbol->setFixedWidth(SymbolColumnWidth);
        row->addWidget(m_symbol, 0, Qt::AlignTop);
    }
    row->addWidget(m_text, 1, Qt::AlignTop);
    setAccessibleName(text);
}

MivoSettingsNote::~MivoSettingsNote() = default;

QString MivoSettingsNote::text() const { return m_text->text(); }

void MivoSettingsNote::setText(const QString &text)
{
    m_text->setText(text);
    setAccessibleName(text);
}

// Measured from the note's own left edge, and meaningful only once the layout has placed the
// label.
int MivoSettingsNote::textOffset() const { return m_text->geometry().left(); }

void MivoSettingsNote::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void MivoSettingsNote::applyPalette()
{
    if (m_symbol)
        m_symbol->setColor(palette().color(MivoSettingsStyle::SecondaryRole));
}
