/*
 * Builds a one-line row of symbol, message and stop button, and shows it while there are shares to
 * name. A click on the button is passed on as stopWaiting; the row does not hide itself then, so
 * its owner has to call setShares with an empty list.
 */
#include "Ui/Common/ShareWaitRow.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PlainLabel.h"
#include "Ui/Common/SymbolLabel.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

ShareWaitRow::ShareWaitRow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("waitRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    row->addWidget(new SymbolLabel(QStringLiteral("ellipsis.circle"), NotchStyle::secondary(), 11, this), 0,
                   Qt::AlignVCenter);
    m_label = PlainLabel::make(QString(), Font::system(9), NotchStyle::secondary(), this);
    // Share names are shown literally, even when they look like markup.
    m_label->setTextFormat(Qt::PlainText);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    m_stop = new IconButton(QStringLiteral("xmark"), QStringLiteral("Stop waiting"), 8, true, this);
    m_stop->setObjectName(QStringLiteral("dismiss"));
    connect(m_stop, &IconButton::clicked, this, &ShareWaitRow::stopWaiting);
    row->addWidget(m_stop, 0, Qt::AlignVCenter);
    hide();
}

QString ShareWaitRow::text(const QStringList &shares)
{
    return QStringLiteral("Waiting for ") + shares.join(QStringLiteral(", ")) + QStringLiteral("\u2026");
}

void ShareWaitRow::setShares(const QStringList &shares)
{
    // An empty list leaves the old text in place, since the row is hidden anyway.
    if (!shares.isEmpty())
        m_label->setText(text(shares));
    setVisible(!shares.isEmpty());
}
