#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QLabel;
class QSlider;

// A labelled slider for one number: the title and the formatted value on one line, the slider
// below. The slider moves in steps from the lower bound. setValue never reports; every new value
// the user's drag, click or key gives is reported once, through valueChangedByUser.
class PreferenceSlider final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferenceSlider)
public:
    // format: printf-style with one floating-point conversion, such as "%.1f s".
    PreferenceSlider(const QString &title, double lower, double upper, double step, const QString &format,
                     QWidget *parent = nullptr);
    ~PreferenceSlider() override;

    QString title() const { return m_title; }
    double value() const { return m_value; }
    void setValue(double value);
    // The format applied to the value, as the row shows it.
    QString valueText() const;
    QSlider *slider() const { return m_slider; }

    // The format applied to a value. A format that does not hold exactly one floating-point
    // conversion (and nothing else to fill) gives the plain number instead of undefined output.
    static QString formatValue(const QString &format, double value);

Q_SIGNALS:
    void valueChangedByUser(double value);

private:
    int position(double value) const;
    void showValue();

    QString m_title;
    double m_lower;
    double m_upper;
    double m_step;
    QString m_format;
    double m_value;
    QLabel *m_valueLabel;
    QSlider *m_slider;
};
