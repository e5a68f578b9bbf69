/*
 * Turns one Day of the month grid into a clickable cell. Data enters through setDay, which stores
 * the day, renews the tooltip and accessible texts and asks for a repaint; paintEvent later draws
 * from the stored day alone. numberColor and circleColor both test today before selected, and must
 * keep the same order for the number to contrast with its circle.
 */
#include "Ui/Calendar/CalendarDayCell.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/ToolTip.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr qreal NumberWidth = 16;
constexpr qreal NumberHeight = 14;
constexpr qreal DotsHeight = 3;
constexpr qreal DotSize = 2;
constexpr qreal DotSpacing = 1;
constexpr int MinimumWidth = 10;

} // namespace

CalendarDayCell::CalendarDayCell(int height, QWidget *parent) : QAbstractButton(parent), m_height(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

void CalendarDayCell::setDay(const CalendarPresentation::Day &day)
{
    // An equal day costs neither a repaint nor new accessible texts when the grid is filled again.
    if (day == m_day)
        return;
    m_day = day;
    setToolTip(ToolTip::plain(day.helpText()));
    setAccessibleName(day.dateText);
    setAccessibleDescription(day.accessibleValue() + (day.selected ? QStringLiteral(", Selected") : QString()));
    update();
}

QColor CalendarDayCell::numberColor() const
{
    if (m_day.today)
        return Qt::white;
    if (m_day.selected)
        return Qt::black;
    return QColor::fromRgbF(1, 1, 1, m_day.inSelectedMonth ? 0.9f : 0.3f);
}

QColor CalendarDayCell::circleColor() const
{
    if (m_day.today)
        return QColor::fromRgb(255, 69, 58); // the system red of the dark appearance
    if (m_day.selected)
        return Qt::white;
    return Qt::transparent;
}

QSize CalendarDayCell::sizeHint() const { return QSize(int(NumberWidth) + 2, m_height); }

QSize CalendarDayCell::minimumSizeHint() const { return QSize(MinimumWidth, m_height); }

void CalendarDayCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Number and dot strip are centred as one block: in a cell 24 high, top is (24 - 14 - 3) / 2 =
    // 3.5, so the number spans 3.5 to 17.5.
    const qreal top = (height() - NumberHeight - DotsHeight) / 2;
    const QRectF frame((width() - NumberWidth) / 2, top, NumberWidth, NumberHeight);
    if (circleColor().alpha() > 0) {
        // The circle inscribed in the number's frame.
        const qreal diameter = std::min(frame.width(), frame.height());
        painter.setPen(Qt::NoPen);
        painter.setBrush(circleColor());
        painter.drawEllipse(
            QRectF(frame.center().x() - diameter / 2, frame.center().y() - diameter / 2, diameter, diameter));
    }
    painter.setFont(
        Font::system(9, m_day.selected || m_day.today ? QFont::Bold : QFont::Normal, Font::Option::Rounded));
    painter.setPen(numberColor());
    painter.drawText(frame, Qt::AlignCenter, m_day.number);

    const qsizetype dots = m_day.dotColors.size();
    // Centres the row of dots, with one gap fewer than there are dots: in a cell 30 wide, three
    // dots take 3 * 2 + 2 * 1 = 8, so they start at 11, 14 and 17.
    qreal x = (width() - (dots * DotSize + std::max<qsizetype>(dots - 1, 0) * DotSpacing)) / 2;
    const qreal y = frame.bottom() + (DotsHeight - DotSize) / 2;
    painter.setPen(Qt::NoPen);
    for (const QString &color : m_day.dotColors) {
        painter.setBrush(CalendarPresentation::calendarColor(color));
        painter.drawEllipse(QRectF(x, y, DotSize, DotSize));
        x += DotSize + DotSpacing;
    }
}
