/*
 * Holds a label and a symbol name and leaves measuring and drawing to PillButtonStyle, while
 * QAbstractButton supplies the pressed and enabled states passed to it.
 */
#include "Ui/Common/PillButton.h"

#include "Ui/Common/PillButtonStyle.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>

PillButton::PillButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(PillButtonStyle::font());
    setLabel(label);
}

void PillButton::setLabel(const QString &label)
{
    // Kept apart from QAbstractButton::text, which would turn '&' into a mnemonic shortcut.
    m_label = label;
    setAccessibleName(label);
    // The size hint depends on the label, so layouts must ask for it again; update() alone would
    // repaint at the old size.
    updateGeometry();
    update();
}

void PillButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize PillButton::sizeHint() const { return PillButtonStyle::sizeFor(m_label, m_symbol); }

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PillButtonStyle::paint(painter, QRectF(rect()), m_label, isDown(), isEnabled(), m_symbol);
}
