/*
 * Asks for a step instead of taking it: a press works out the neighbouring value and emits
 * steppedByUser, while m_value stays as it was until the owner calls setValue. The range rules sit
 * in decremented and incremented, and both the click handlers and the buttons' enabled state use
 * them, so the two cannot disagree.
 */
#include "Ui/Settings/Form/SettingsStepper.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <algorithm>

using Style = SettingsStyle;

SettingsStepper::SettingsStepper(int lower, int upper, QWidget *parent)
    : QWidget(parent),
      m_lower(lower),
      m_upper(upper),
      m_label(Style::label(QString(), Style::TextStyle::body, false, this)),
      m_down(new QToolButton(this)),
      m_up(new QToolButton(this))
{
    m_down->setText(QStringLiteral("−"));
    m_up->setText(QStringLiteral("+"));
    m_down->setAccessibleName(QStringLiteral("Decrement"));
    m_up->setAccessibleName(QStringLiteral("Increment"));
    for (QToolButton *button : {m_down, m_up}) {
        button->setFont(Style::font(Style::TextStyle::body));
        button->setFixedSize(26, 22);
        // Holding a button emits clicked repeatedly. The handlers step from m_value, so a held
        // button moves on only if the owner answers each signal with setValue.
        button->setAutoRepeat(true);
    }
    auto *row = LayoutRows::row(12);
    setLayout(row);
    row->addWidget(m_label, 1, Qt::AlignVCenter);
    auto *buttons = LayoutRows::row(0);
    buttons->addWidget(m_down);
    buttons->addWidget(m_up);
    row->addLayout(buttons);
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (const auto next = decremented())
            Q_EMIT steppedByUser(*next);
    });
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (const auto next = incremented())
            Q_EMIT steppedByUser(*next);
    });
    updateButtons();
}

SettingsStepper::~SettingsStepper() = default;

QString SettingsStepper::label() const { return m_label->text(); }

void SettingsStepper::setLabel(const QString &label)
{
    m_label->setText(label);
    setAccessibleName(label);
}

void SettingsStepper::setValue(qint64 value)
{
    m_value = value;
    updateButtons();
}

std::optional<qint64> SettingsStepper::decremented() const
{
    if (m_value <= m_lower)
        return std::nullopt;
    // The cap matters for a value above the range: with bounds 0 to 10 and a value of 25, the
    // press asks for 10, not 24.
    return std::min<qint64>(m_value - 1, m_upper);
}

std::optional<qint64> SettingsStepper::incremented() const
{
    if (m_value >= m_upper)
        return std::nullopt;
    // The same from below: with a lower bound of 5 and a value of 2, the press asks for 5, not 3.
    return std::max<qint64>(m_value + 1, m_lower);
}

void SettingsStepper::updateButtons()
{
    m_down->setEnabled(decremented().has_value());
    m_up->setEnabled(incremented().has_value());
}
