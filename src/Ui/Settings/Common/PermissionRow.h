#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class SymbolLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;

// One permission: its symbol, its name with the current state in words on the same line at the
// trailing edge, one sentence on what it is for, and the row's buttons lined up under the title.
// The host decides which buttons show and whether they are enabled, from current state; with none
// showing, the actions row takes no room.
class PermissionRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionRow)
public:
    PermissionRow(const QString &title, const QString &symbol, const QString &detail, const QString &status,
                  QWidget *parent = nullptr);
    ~PermissionRow() override;

    QString title() const;
    QString detail() const;
    QString status() const;
    void setStatus(const QString &status);

    // A small button at the end of the actions row.
    QPushButton *addAction(const QString &title);
    QList<QPushButton *> actions() const { return m_actions; }
    // The buttons that show now, in order.
    QList<QPushButton *> visibleActions() const;

    // The status label, for layout checks.
    QLabel *statusLabel() const { return m_status; }
    QLabel *titleLabel() const { return m_title; }

    static constexpr int ActionIndent = 33;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_status;
    QLabel *m_detail;
    QWidget *m_actionsRow;
    QHBoxLayout *m_actionsLayout;
    QList<QPushButton *> m_actions;
};
