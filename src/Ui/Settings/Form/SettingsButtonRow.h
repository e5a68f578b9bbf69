#pragma once

#include <QtWidgets/QWidget>

class QLabel;
class QPushButton;

// A settings row that leads to an action: a text at the leading edge, then a flexible space, an
// optional status in the secondary colour and the button at the trailing edge. A row without
// text holds its buttons alone, side by side at the leading edge.
class SettingsButtonRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsButtonRow)
public:
    enum class Role { normal, destructive };

    // An empty text and status leave their labels out.
    SettingsButtonRow(const QString &text, const QString &status, QWidget *parent = nullptr);
    ~SettingsButtonRow() override;

    QString text() const;
    QString status() const;
    void setStatus(const QString &status);
    // Adds a button after those added before; a destructive one reads in the platform's red.
    QPushButton *addButton(const QString &title, Role role = Role::normal);
    QList<QPushButton *> buttons() const { return m_buttons; }

    // A row of one button at the leading edge; the button is handed back through `button`.
    static SettingsButtonRow *single(const QString &title, QPushButton **button);

private:
    QLabel *m_text = nullptr;
    QLabel *m_status = nullptr;
    QList<QPushButton *> m_buttons;
};
