#pragma once

#include <QtWidgets/QWidget>

class QLabel;

// A labelled value of a settings form: the label at the leading edge, a read-only text at the
// trailing edge in the secondary colour. The value is shown verbatim.
class SettingsValueRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsValueRow)
public:
    SettingsValueRow(const QString &title, const QString &value, QWidget *parent = nullptr);
    ~SettingsValueRow() override;

    QString title() const;
    QString value() const;
    void setValue(const QString &value);

private:
    QLabel *m_title;
    QLabel *m_value;
};
