#pragma once

#include <QtWidgets/QWidget>

class SettingsSwitch;
class QAbstractButton;
class QLabel;

// A row of a settings form: the title at the leading edge, a switch at the trailing edge. What
// it shows is set by its owner (setChecked never reports); only a change the user makes is
// reported, through toggledByUser. Disabled, it keeps and shows its value.
class SettingsToggle final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsToggle)
public:
    explicit SettingsToggle(const QString &title, QWidget *parent = nullptr);
    ~SettingsToggle() override;

    QString title() const;
    bool isChecked() const;
    void setChecked(bool checked);
    // The switch, for focus and tests.
    QAbstractButton *button() const;

Q_SIGNALS:
    void toggledByUser(bool checked);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QLabel *m_title;
    SettingsSwitch *m_switch;
};
