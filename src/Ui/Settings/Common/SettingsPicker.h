#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class QComboBox;
class QLabel;

// A row of a settings form: the title at the leading edge, a pop-up menu of options at the
// trailing edge. Each option shows a label and stands for a stored text. setValue never reports;
// only a choice the user makes is reported, through chosenByUser.
class SettingsPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsPicker)
public:
    struct Option
    {
        QString label;
        QString value;
    };

    SettingsPicker(const QString &title, const QList<Option> &options, QWidget *parent = nullptr);
    ~SettingsPicker() override;

    QString title() const;
    // The stored text of the chosen option; empty while none is chosen.
    QString value() const;
    // Chooses the option of that text; an unknown text chooses none.
    void setValue(const QString &value);
    QComboBox *comboBox() const { return m_menu; }

Q_SIGNALS:
    void chosenByUser(const QString &value);

private:
    QLabel *m_title;
    QComboBox *m_menu;
};
