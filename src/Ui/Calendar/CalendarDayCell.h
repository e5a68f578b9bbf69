#pragma once

#include "Ui/Calendar/CalendarPresentation.h"

#include <QtWidgets/QAbstractButton>

// One day of the month grid: its number, on a red circle for today and a white one for the
// selected day, over up to three dots in the colours of the day's calendars. Its tooltip and
// accessible texts name the date and the number of events. Connect to clicked() to select it.
class CalendarDayCell final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CalendarDayCell)

public:
    CalendarDayCell(int height, QWidget *parent = nullptr);

    const CalendarPresentation::Day &day() const { return m_day; }
    void setDay(const CalendarPresentation::Day &day);

    // The number's colour and the circle's fill for the day's state.
    QColor numberColor() const;
    QColor circleColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CalendarPresentation::Day m_day;
    int m_height;
};
