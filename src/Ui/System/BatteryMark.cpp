/*
 * Paints a battery glyph with an optional percentage before it, both in one colour. Static
 * functions derive the symbol, colour and texts from the charge and the charging flag, so they
 * work without a widget. setContent() stores new values and goes through contentChanged(), as the
 * constructor does, to renew the accessible name, tooltip, size and picture. sizeHint() and
 * paintEvent() use the same font, spacing and glyph size and have to stay in step.
 */
#include "Ui/System/BatteryMark.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/Symbol.h"

#include <QtCore/QRectF>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal Spacing = 4;
constexpr qreal GlyphSize = 13;

QFont percentFont() { return Font::system(9, QFont::Medium, Font::Option::Rounded | Font::Option::MonospacedDigits); }

} // namespace

BatteryMark::BatteryMark(int percent, bool charging, bool showPercent, QWidget *parent)
    : QWidget(parent),
      m_percent(percent),
      m_charging(charging),
      m_showPercent(showPercent)
{
    // Drawn over the panel's black body: no background of its own.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    contentChanged();
}

void BatteryMark::setContent(int percent, bool charging, bool showPercent)
{
    // Equal values return early, so repeated updates cause no layout pass or repaint.
    if (percent == m_percent && charging == m_charging && showPercent == m_showPercent)
        return;
    m_percent = percent;
    m_charging = charging;
    m_showPercent = showPercent;
    contentChanged();
}

QString BatteryMark::symbolName(int percent, bool charging)
{
    // Charging has a single symbol whatever the level. Otherwise 10 gives the empty glyph, 11 and
    // 35 the 25 percent one, 36 the 50 percent one and 86 the full one.
    if (charging)
        return QStringLiteral("battery.100percent.bolt");
    if (percent < 11)
        return QStringLiteral("battery.0percent");
    if (percent <= 35)
        return QStringLiteral("battery.25percent");
    if (percent <= 60)
        return QStringLiteral("battery.50percent");
    if (percent <= 85)
        return QStringLiteral("battery.75percent");
    return QStringLiteral("battery.100percent");
}

QColor BatteryMark::color(int percent, bool charging)
{
    if (charging)
        return NotchStyle::systemGreen();
    // This limit is separate from the symbol steps: at 20 the mark is orange and at 21 secondary,
    // both with the 25 percent glyph.
    if (percent <= 20)
        return NotchStyle::systemOrange();
    return NotchStyle::secondary();
}

QString BatteryMark::percentText(int percent) { return QString::number(std::clamp(percent, 0, 100)) + u'%'; }

QString BatteryMark::accessibleLabel(int percent, bool charging)
{
    QString label = QLatin1String("Battery ") + QString::number(percent) + QLatin1String(" percent");
    if (charging)
        label += QLatin1String(", charging");
    return label;
}

QString BatteryMark::helpText(int percent, bool charging)
{
    QString help = QLatin1String("Battery: ") + QString::number(percent) + u'%';
    if (charging)
        help += QStringLiteral(" · Charging");
    return help;
}

void BatteryMark::contentChanged()
{
    setAccessibleName(accessibleLabel(m_percent, m_charging));
    setToolTip(helpText(m_percent, m_charging));
    // The percentage's width varies with its digits, and the size policy is fixed, so the layout
    // must ask for the hint again.
    updateGeometry();
    update();
}

QSize BatteryMark::sizeHint() const
{
    qreal width = GlyphSize;
    qreal height = GlyphSize;
    if (m_showPercent) {
        const QFontMetricsF metrics(percentFont());
        width += metrics.horizontalAdvance(percentText(m_percent)) + Spacing;
        height = std::max(height, metrics.height());
    }
    // Rounded up so that no fraction is lost: text 20.4 wide gives 13 + 20.4 + 4 = 37.4, hence 38.
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void BatteryMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor tone = color(m_percent, m_charging);
    const qreal height = this->height();

    // The glyph keeps its place at the trailing edge; the percentage takes what is left before it.
    const QRectF glyph(width() - GlyphSize, (height - GlyphSize) / 2, GlyphSize, GlyphSize);
    if (m_showPercent) {
        // In a widget 38 wide the glyph starts at 25 and the text gets 21. The lower bound of 0
        // keeps a narrow widget from producing a negative width.
        const QRectF text(0, 0, std::max<qreal>(0, glyph.left() - Spacing), height);
        painter.setFont(percentFont());
        painter.setPen(tone);
        painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, percentText(m_percent));
    }
    Symbol::paint(painter, glyph, symbolName(m_percent, m_charging), tone, GlyphSize);
}
