/*
 * Provides a text button with an optional symbol, leaving both its size and its drawing to
 * MivoPillButtonStyle. The button itself holds the label and symbol and passes its pressed and
 * enabled state along at each paint.
 */
#include "Ui/Common/MivoPillButton.h"

#include "Ui/Common/MivoPillButtonStyle.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>

MivoPillButton::MivoPillButton(const QString &label, QWidget *parent) : QAbstractButton(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(MivoPillButtonStyle::font());
    setLabel(label);
}

void MivoPillButton::setLabel(const QString &label)
{
    // Kept apart from QAbstractButton::text, which would turn '&' into a mnemonic shortcut.
    m_label = label;
    setAccessibleName(label);
    // The size policy is fixed, so the layout must ask for the new size hint or the button keeps
    // its old width.
    updateGeometry();
    update();
}

void MivoPillButton::setSymbol(const QString &symbol)
{
    m_symbol = symbol;
    updateGeometry();
    update();
}

QSize MivoPillButton::sizeHint() const { return MivoPillButtonStyle::sizeFor(m_label, m_symbol); }

void MivoPillButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    MivoPillButtonStyle::paint(painter, QRectF(rect()), m_label, isDown(), isEnabled(), m_symbol);
}
