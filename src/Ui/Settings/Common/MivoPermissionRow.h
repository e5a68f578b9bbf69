#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

class MivoSymbolLabel;
class QHBoxLayout;
class QLabel;
class QPushButton;

// One permission: its symbol, its name with the current state in words on the same line at the
// trailing edge, one sentence on what it is for, and the row's buttons lined up under the title.
// The host decides which buttons show and whether they are enabled, from current state; with none
// showing, the actions row takes no room.
class MivoPermissionRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoPermissionRow)
public:
    MivoPermissionRow(const QString &title, const QString &symbol, const QString &detail, const QString &status,
                      QWidget *parent = nullptr);
    ~MivoPermissionRow() override;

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
    MivoSymbolLabel *m_symbol;
    QLabel *m_title;
    QLabel *m_status;
    QLabel *m_detail;
    QWidget *m_actionsRow;
    QHBoxLayout *m_actionsLayout;
    QList<QPushButton *> m_actions;
};
