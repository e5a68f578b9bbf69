#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;

// A settings row with a segmented control: the title at the leading edge, one segment per option
// at the trailing edge, the chosen one highlighted in the tint. What it shows is set by its
// owner (setValue never reports); only a segment the user picks is reported.
class SettingsSegmentedPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSegmentedPicker)
public:
    struct Option
    {
        QString label;
        QString value;
    };

    SettingsSegmentedPicker(const QString &title, const QList<Option> &options, QWidget *parent = nullptr);
    ~SettingsSegmentedPicker() override;

    QString title() const;
    // The chosen option's value; empty while none is chosen.
    QString value() const;
    // An unknown value leaves every segment unchosen.
    void setValue(const QString &value);
    // The label of the chosen segment; empty while none is chosen.
    QString valueLabel() const;
    QList<QAbstractButton *> segments() const;

Q_SIGNALS:
    void chosenByUser(const QString &value);

private:
    QLabel *m_title;
    QButtonGroup *m_group;
    QList<Option> m_options;
};
