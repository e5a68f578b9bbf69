/*
 * Arranges an optional text, an optional status and a run of buttons in one horizontal layout. The
 * constructor decides which labels exist, and the later methods depend on that: a null text
 * pointer means the layout ends in a stretch, which addButton has to keep last.
 */
#include "Ui/Settings/Form/SettingsButtonRow.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

using Style = SettingsStyle;

SettingsButtonRow::SettingsButtonRow(const QString &text, const QString &status, QWidget *parent) : QWidget(parent)
{
    auto *row = LayoutRows::row(10);
    setLayout(row);
    if (!text.isEmpty()) {
        m_text = Style::wrappingLabel(text, Style::TextStyle::body, false, this);
        // Centred like the status and the buttons; stretched to the row it would draw at its top.
        row->addWidget(m_text, 1, Qt::AlignVCenter);
    }
    // A row with text gets a status label even when the status is empty, hidden until setStatus
    // fills it. With neither text nor status there is no label, and setStatus does nothing.
    if (!status.isEmpty() || m_text) {
        m_status = Style::label(status, Style::TextStyle::body, true, this);
        m_status->setVisible(!status.isEmpty());
        row->addWidget(m_status, 0, Qt::AlignVCenter);
    }
    if (!m_text)
        row->addStretch(1);
}

SettingsButtonRow::~SettingsButtonRow() = default;

QString SettingsButtonRow::text() const { return m_text ? m_text->text() : QString(); }

QString SettingsButtonRow::status() const { return m_status ? m_status->text() : QString(); }

void SettingsButtonRow::setStatus(const QString &status)
{
    if (!m_status)
        return;
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
}

QPushButton *SettingsButtonRow::addButton(const QString &title, Role role)
{
    auto *button = new QPushButton(title, this);
    button->setFont(Style::font(Style::TextStyle::body));
    // Otherwise a button inside a dialog could become the one that Enter presses.
    button->setAutoDefault(false);
    if (role == Role::destructive) {
        QPalette palette = button->palette();
        // The red is chosen once, from the window colour in the button's palette at this moment.
        const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
        palette.setColor(QPalette::ButtonText, dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x30, 0x2A));
        button->setPalette(palette);
    }
    // The cast relies on the constructor having installed a horizontal layout. In a row without
    // text or status, the first button finds only the stretch and goes to index 1 - 1 = 0, the
    // second to 2 - 1 = 1. With a text, each button is appended at the end.
    auto *row = static_cast<QHBoxLayout *>(layout());
    // Without a text the buttons line up at the leading edge, before the closing stretch.
    const int at = m_text ? row->count() : row->count() - 1;
    row->insertWidget(at, button, 0, Qt::AlignVCenter);
    m_buttons.append(button);
    return button;
}

// The row is created without a parent, so the caller has to place it in one or delete it. `button`
// is written unconditionally and must not be null; the button itself belongs to the row.
SettingsButtonRow *SettingsButtonRow::single(const QString &title, QPushButton **button)
{
    auto *row = new SettingsButtonRow(QString(), QString());
    *button = row->addButton(title);
    return row;
}
