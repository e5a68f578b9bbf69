#pragma once

#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>

// A text button in the plain style: its title in white on nothing, dimmed while pressed and
// drawn at the panel's disabled opacity while disabled. The title is plain text.
class CalendarTextButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarTextButton)

public:
    CalendarTextButton(const QString &title, const QFont &font, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
};
