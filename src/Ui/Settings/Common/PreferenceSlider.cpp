/*
 * Puts a range of real numbers onto a QSlider, which knows only whole positions: a position counts
 * steps from the lower bound. position() turns a value into a step number and the valueChanged
 * handler turns it back. m_value holds the number shown, and showValue() has to follow each change
 * to it.
 */
#include "Ui/Settings/Common/PreferenceSlider.h"

#include "Base/NumberText.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

PreferenceSlider::PreferenceSlider(const QString &title, double lower, double upper, double step, const QString &format,
                                   QWidget *parent)
    : QWidget(parent),
      m_title(title),
      m_lower(lower),
      m_upper(std::max(lower, upper)),
      m_step(step > 0 ? step : 1),
      m_format(format),
      m_value(lower),
      m_valueLabel(SettingsStyle::label(QString(), SettingsStyle::TextStyle::body, true, this)),
      m_slider(new QSlider(Qt::Horizontal, this))
{
    m_valueLabel->setFont(Font::system(13, QFont::Normal, Font::Option::MonospacedDigits));
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // From 1 to 3 in steps of 0.25 the positions run from 0 to 8; a tenth of that is 0 in whole
    // numbers, so the page step is raised to 1.
    m_slider->setRange(0, position(m_upper));
    m_slider->setSingleStep(1);
    m_slider->setPageStep(std::max(1, m_slider->maximum() / 10));
    m_slider->setAccessibleName(title);

    auto *column = LayoutRows::column(8, this);
    column->setContentsMargins(0, 3, 0, 3);
    auto *header = LayoutRows::row(8);
    header->addWidget(SettingsStyle::label(title, SettingsStyle::TextStyle::body, false, this));
    header->addStretch(1);
    header->addWidget(m_valueLabel);
    column->addLayout(header);
    column->addWidget(m_slider);

    // Every position the slider reports is a new value of the user's; positions set while
    // mirroring the stored value are blocked below.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // The cap matters when the range is no whole number of steps: from 0 to 10 by 4, 2.5 steps
        // round to 3, and position 3 would give 12 instead of 10.
        m_value = std::min(m_upper, m_lower + position * m_step);
        showValue();
        Q_EMIT valueChangedByUser(m_value);
    });
    showValue();
}

PreferenceSlider::~PreferenceSlider() = default;

int PreferenceSlider::position(double value) const
{
    // NaN would pass through the clamps, and converting it to int is undefined.
    if (!std::isfinite(value))
        return 0;
    const double steps = std::round((std::clamp(value, m_lower, m_upper) - m_lower) / m_step);
    // The ceiling keeps the count within int when the step is tiny against the range.
    return int(std::clamp(steps, 0.0, 1e9));
}

void PreferenceSlider::setValue(double value)
{
    // The value is kept as given, even between steps; only the handle is rounded. From 0 to 10 by
    // 4, a 5 reads as 5 with the handle at position 1. Without the blocker the handler would
    // replace it with 4 and report that as the user's.
    m_value = value;
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(position(value));
    showValue();
}

QString PreferenceSlider::valueText() const { return formatValue(m_format, m_value); }

void PreferenceSlider::showValue()
{
    const QString text = valueText();
    m_valueLabel->setText(text);
    m_slider->setAccessibleDescription(text);
}

QString PreferenceSlider::formatValue(const QString &format, double value)
{
    return NumberText::formatted(format, value);
}
