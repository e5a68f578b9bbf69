#pragma once

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>

// A push button drawn in the pill style (PillButtonStyle). Its label is plain text: an '&'
// is shown as written and makes no keyboard mnemonic.
class PillButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PillButton)

public:
    explicit PillButton(const QString &label, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString &label);
    // A symbol drawn before the label; empty for none.
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QString m_symbol;
};
