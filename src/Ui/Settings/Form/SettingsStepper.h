#pragma once

#include <QtWidgets/QWidget>

#include <optional>

class QLabel;
class QToolButton;

// A settings row with a text label and a pair of − and + buttons at the trailing edge. The owner
// sets the value and the label (neither reports); a press reports the value it asks for, one
// step away and inside the range. A value held above the range (stored elsewhere) is shown as
// it is: + is then disabled and − asks for the upper bound, so one press brings it back in.
class SettingsStepper final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsStepper)
public:
    SettingsStepper(int lower, int upper, QWidget *parent = nullptr);
    ~SettingsStepper() override;

    QString label() const;
    void setLabel(const QString &label);
    qint64 value() const { return m_value; }
    void setValue(qint64 value);
    QToolButton *decrementButton() const { return m_down; }
    QToolButton *incrementButton() const { return m_up; }
    // The value one press asks for; none when the press is not possible.
    std::optional<qint64> decremented() const;
    std::optional<qint64> incremented() const;

Q_SIGNALS:
    void steppedByUser(qint64 value);

private:
    void updateButtons();

    int m_lower;
    int m_upper;
    qint64 m_value = 0;
    QLabel *m_label;
    QToolButton *m_down;
    QToolButton *m_up;
};
