/*
 * Draws one HUD as a row in one of two layouts: split, with the title and the value on either side
 * of a centre gap, or continuous, with one column beside the icon. A new HUD or gap goes through
 * contentChanged(), which renews the accessible name, the size hint and the drawing; a new accent
 * only repaints. The size hints and the paint methods each add up the same fonts and spacings on
 * their own, so a change to one must be made in the other, or texts get cut or sit off centre.
 */
#include "Ui/Notch/CompactHUD.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/Symbol.h"

#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Split layout.
constexpr qreal SplitSpacing = 8;
constexpr qreal SplitIconSize = 13; // the surrounding body size
constexpr qreal SplitColumnSpacing = 4;
constexpr qreal SplitBarWidth = 70;
constexpr qreal SplitBarHeight = 4;

// Continuous layout.
constexpr qreal RowSpacing = 11;
constexpr qreal IconFrameWidth = 20;
constexpr qreal IconSize = 15;
constexpr qreal ColumnSpacing = 3;
// The title keeps 8 + 4 = 12 free to its right, and a further 8 plus the value's width when there
// is a value.
constexpr qreal HeaderSpacing = 8;
constexpr qreal HeaderSpacerMinimum = 4;
constexpr qreal LevelBarHeight = 3;

QColor primary() { return QColor(Qt::white); }

QColor levelTrack() { return QColor::fromRgbF(1, 1, 1, 0.14f); }

QFont splitTitleFont() { return Font::system(10, QFont::DemiBold); }
QFont splitValueFont()
{
    return Font::system(11, QFont::DemiBold, Font::Option::Rounded | Font::Option::MonospacedDigits);
}
QFont splitFallbackFont() { return Font::system(10, QFont::Medium); }
QFont titleFont() { return Font::system(11, QFont::DemiBold); }
QFont valueFont() { return Font::system(10, QFont::Medium, Font::Option::Rounded | Font::Option::MonospacedDigits); }
QFont subtitleFont() { return Font::system(10, QFont::Normal); }

// Texts here are one line: line breaks inside them are drawn as spaces.
QString oneLine(QString text)
{
    // Characters are replaced one for one in the function's own copy, so "\r\n" becomes two spaces
    // and the caller's text stays as it was.
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text;
}

// Measures the same one-line form that drawLine() draws; measuring the raw text could give a width
// that does not match.
qreal textWidth(const QFont &font, const QString &text) { return QFontMetricsF(font).horizontalAdvance(oneLine(text)); }

qreal lineHeight(const QFont &font) { return QFontMetricsF(font).height(); }

// A size from computed extents, whatever the inputs (an infinite gap must not overflow).
QSize boundedSize(qreal width, qreal height)
{
    const auto bound = [](qreal extent) {
        // The finite test comes first because NaN would pass through the clamp and has no defined
        // conversion to int. Fractions round up so the text is not cut for want of part of a
        // pixel: 70.2 becomes 71.
        return std::isfinite(extent) ? int(std::ceil(std::clamp<qreal>(extent, 0, QWIDGETSIZE_MAX))) : QWIDGETSIZE_MAX;
    };
    return QSize(bound(width), bound(height));
}

// Draws one line of text in rect, cut with an ellipsis when it does not fit.
void drawLine(QPainter &painter, const QRectF &rect, const QFont &font, const QColor &color, const QString &text,
              Qt::Alignment horizontal)
{
    // Callers may pass a width of zero or less when their side is too narrow; nothing is drawn
    // then.
    if (rect.width() <= 0 || text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(oneLine(text), Qt::ElideRight, rect.width());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), shown);
}

void drawCapsule(QPainter &painter, const QRectF &rect, const QColor &color)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // Half the shorter extent keeps the ends round even for a sliver: a 70 by 4 bar filled to 2%
    // is 1.4 wide and gets a radius of 0.7.
    const qreal radius = std::min(rect.width(), rect.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
}

// A level bar: the track across rect, the fill from its leading edge.
void drawLevel(QPainter &painter, const QRectF &rect, double fraction, const QColor &accent)
{
    drawCapsule(painter, rect, levelTrack());
    // The fraction must already lie in 0 to 1, or the fill would run past the track. At 0 the fill
    // has no width and only the track shows.
    drawCapsule(painter, QRectF(rect.left(), rect.top(), rect.width() * fraction, rect.height()), accent);
}

} // namespace

CompactHUD::CompactHUD(const HUD &hud, const QColor &accent, double centerGap, QWidget *parent)
    : QWidget(parent),
      m_hud(hud),
      m_accent(accent),
      m_centerGap(centerGap)
{
    // Drawn over the panel's black body: no background of its own.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Gives the accessible name its first value; the setters return early while nothing changes.
    contentChanged();
}

void CompactHUD::setHUD(const HUD &hud)
{
    if (hud == m_hud)
        return;
    m_hud = hud;
    contentChanged();
}

void CompactHUD::setAccent(const QColor &accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    // The colour enters neither the size nor the spoken name, so repainting is enough.
    update();
}

void CompactHUD::setCenterGap(double centerGap)
{
    // NaN differs from itself, so without the second test setting NaN again would count as a
    // change each time.
    if (centerGap == m_centerGap || (std::isnan(centerGap) && std::isnan(m_centerGap)))
        return;
    m_centerGap = centerGap;
    contentChanged();
}

CompactHUD::Layout CompactHUD::layoutFor(double centerGap)
{
    // NaN fails the comparison too and gives the continuous layout.
    return centerGap > 0 ? Layout::split : Layout::continuous;
}

double CompactHUD::fraction(double value)
{
    // Infinity counts as no level, not as a full one: 1.7 gives 1, but infinity, NaN and -0.2 give
    // 0.
    if (!std::isfinite(value) || value < 0)
        return 0;
    return std::min(value, 1.0);
}

// Goes through fraction() first, so the result stays within 0 to 100: 0.125 is 12.5 and gives 13,
// 1.7 gives 100.
int CompactHUD::percentage(double value)
{
    // lround rounds halves away from zero.
    return int(std::lround(fraction(value) * 100));
}

QString CompactHUD::percentageText(double value) { return QString::number(percentage(value)) + u'%'; }

// A value takes the place where the subtitle would stand. For bluetooth the subtitle then gets a
// line of its own; other kinds with a value leave it out, in drawing and speech alike.
bool CompactHUD::namesSubject(const HUD &hud)
{
    return hud.value && hud.kind == HUDKind::bluetooth && !hud.subtitle.isEmpty();
}

// Fills the trailing side when there is no value to put there.
QString CompactHUD::splitFallbackText(const HUD &hud) { return hud.subtitle.isEmpty() ? hud.title : hud.subtitle; }

QColor CompactHUD::iconColor(HUDKind kind, Layout layout, const QColor &accent)
{
    // Only the continuous layout turns the battery icon green; in the split layout it takes the
    // accent like the others.
    if (layout == Layout::continuous && kind == HUDKind::battery)
        return NotchStyle::systemGreen();
    return accent;
}

void CompactHUD::contentChanged()
{
    // Titles, subtitles and percentages are read out; the level bars are decoration.
    QStringList texts{m_hud.title};
    if (layout() == Layout::split) {
        texts.append(m_hud.value ? percentageText(*m_hud.value) : splitFallbackText(m_hud));
    } else if (m_hud.value) {
        texts.append(percentageText(*m_hud.value));
    } else if (!m_hud.subtitle.isEmpty()) {
        texts.append(m_hud.subtitle);
    }
    // Put between title and percentage, as in "Connected, Headphones, 80%".
    if (namesSubject(m_hud))
        texts.insert(1, m_hud.subtitle);
    // Empty texts go only now, because the insertion at index 1 counts on the title's entry being
    // there even when it is empty.
    texts.removeAll(QString());
    setAccessibleName(texts.join(QLatin1String(", ")));
    updateGeometry();
    update();
}

QSize CompactHUD::sizeHint() const { return layout() == Layout::split ? splitSizeHint() : continuousSizeHint(); }

QSize CompactHUD::splitSizeHint() const
{
    qreal leadingText = textWidth(splitTitleFont(), m_hud.title);
    qreal leadingHeight = lineHeight(splitTitleFont());
    if (namesSubject(m_hud)) {
        // The two lines are stacked, so the wider one sets the width while their heights add up.
        leadingText = std::max(leadingText, textWidth(subtitleFont(), m_hud.subtitle));
        leadingHeight += lineHeight(subtitleFont());
    }
    const qreal leading = SplitIconSize + SplitSpacing + leadingText;
    qreal trailing = 0;
    qreal height = std::max({SplitIconSize, leadingHeight});
    if (m_hud.value) {
        // The bar's 70 is the least width, so a percentage narrower than that can change without
        // changing the hint.
        trailing = std::max(textWidth(splitValueFont(), percentageText(*m_hud.value)), SplitBarWidth);
        height = std::max(height, lineHeight(splitValueFont()) + SplitColumnSpacing + SplitBarHeight);
    } else {
        trailing = textWidth(splitFallbackFont(), splitFallbackText(m_hud));
        height = std::max(height, lineHeight(splitFallbackFont()));
    }
    // Both sides get the same width, so the gap stays centred.
    const qreal width = 2 * std::max(leading, trailing) + 2 * SplitSpacing + m_centerGap;
    // With a title 50 wide the leading side is 13 + 8 + 50 = 71; against a trailing 70 and a gap
    // of 180 the width is 2 * 71 + 16 + 180 = 338. paintSplit() gets the 71 back as (338 - 180 -
    // 16) / 2.
    return boundedSize(width, height);
}

QSize CompactHUD::continuousSizeHint() const
{
    qreal header = textWidth(titleFont(), m_hud.title) + HeaderSpacing + HeaderSpacerMinimum;
    qreal headerHeight = lineHeight(titleFont());
    qreal below = 0;
    if (m_hud.value) {
        header += HeaderSpacing + textWidth(valueFont(), percentageText(*m_hud.value));
        headerHeight = std::max(headerHeight, lineHeight(valueFont()));
        below = ColumnSpacing + LevelBarHeight;
    }
    qreal column = header;
    // Without a value the subtitle takes the level bar's place, so the row has two lines at most.
    if (!m_hud.value && !m_hud.subtitle.isEmpty()) {
        column = std::max(column, textWidth(subtitleFont(), m_hud.subtitle));
        below = ColumnSpacing + lineHeight(subtitleFont());
    } else if (namesSubject(m_hud)) {
        column = std::max(column, textWidth(subtitleFont(), m_hud.subtitle));
        // Adds to the bar's 3 + 3 already counted, as this third line stands beneath the bar.
        below += ColumnSpacing + lineHeight(subtitleFont());
    }
    const qreal width = IconFrameWidth + RowSpacing + column;
    const qreal height = std::max(IconSize, headerHeight + below);
    return boundedSize(width, height);
}

void CompactHUD::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (layout() == Layout::split)
        paintSplit(painter);
    else
        paintContinuous(painter);
}

void CompactHUD::paintSplit(QPainter &painter) const
{
    const qreal width = this->width();
    const qreal height = this->height();
    // The two sides share what the gap leaves; each is clipped to its side so nothing reaches
    // into the gap over the camera housing.
    const qreal side = std::max<qreal>(0, (width - m_centerGap - 2 * SplitSpacing) / 2);
    // At a width of 300 and a gap of 180 each side gets 52: the leading one spans 0 to 52, the
    // trailing one 248 to 300, and the gap with its two spacings of 8 lies between.
    const QRectF leading(0, 0, side, height);
    const QRectF trailing(width - side, 0, side, height);

    painter.save();
    painter.setClipRect(leading);
    const QRectF icon(leading.left(), (height - SplitIconSize) / 2, SplitIconSize, SplitIconSize);
    Symbol::paint(painter, icon, m_hud.symbol, iconColor(m_hud.kind, Layout::split, m_accent), SplitIconSize);
    const qreal titleLeft = icon.right() + SplitSpacing;
    // The title starts at 13 + 8 = 21, so a side narrower than that gives a negative width, which
    // drawLine() skips.
    const qreal titleWidth = leading.right() - titleLeft;
    if (namesSubject(m_hud)) {
        const qreal titleHeight = lineHeight(splitTitleFont());
        const qreal subtitleHeight = lineHeight(subtitleFont());
        // The two lines are centred as one block, not each in its own half.
        const qreal top = (height - titleHeight - subtitleHeight) / 2;
        drawLine(painter, QRectF(titleLeft, top, titleWidth, titleHeight), splitTitleFont(), primary(), m_hud.title,
                 Qt::AlignLeft);
        drawLine(painter, QRectF(titleLeft, top + titleHeight, titleWidth, subtitleHeight), subtitleFont(),
                 NotchStyle::secondary(), m_hud.subtitle, Qt::AlignLeft);
    } else {
        drawLine(painter, QRectF(titleLeft, 0, titleWidth, height), splitTitleFont(), primary(), m_hud.title,
                 Qt::AlignLeft);
    }
    painter.restore();

    painter.save();
    painter.setClipRect(trailing);
    if (m_hud.value) {
        const qreal textHeight = lineHeight(splitValueFont());
        // Text, spacing and bar are centred together: in a height of 32 with text 14 high, top is
        // (32 - 22) / 2 = 5 and the bar starts at 5 + 14 + 4 = 23.
        const qreal top = (height - (textHeight + SplitColumnSpacing + SplitBarHeight)) / 2;
        drawLine(painter, QRectF(trailing.left(), top, trailing.width(), textHeight), splitValueFont(), primary(),
                 percentageText(*m_hud.value), Qt::AlignRight);
        // A side narrower than 70 shrinks the bar to fit, so the clip does not cut off its leading
        // end and misstate the level.
        const qreal barWidth = std::min(SplitBarWidth, trailing.width());
        const QRectF bar(trailing.right() - barWidth, top + textHeight + SplitColumnSpacing, barWidth, SplitBarHeight);
        drawLevel(painter, bar, fraction(*m_hud.value), m_accent);
    } else {
        drawLine(painter, trailing, splitFallbackFont(), NotchStyle::secondary(), splitFallbackText(m_hud),
                 Qt::AlignRight);
    }
    painter.restore();
}

void CompactHUD::paintContinuous(QPainter &painter) const
{
    const qreal width = this->width();
    const qreal height = this->height();

    const QRectF icon(0, 0, IconFrameWidth, height);
    Symbol::paint(painter, icon, m_hud.symbol, iconColor(m_hud.kind, Layout::continuous, m_accent), IconSize);

    const qreal left = IconFrameWidth + RowSpacing;
    const qreal columnWidth = std::max<qreal>(0, width - left);
    const QString valueText = m_hud.value ? percentageText(*m_hud.value) : QString();
    // Measured in full and never shortened here; in a narrow column the title gives way to it.
    const qreal valueWidth = m_hud.value ? textWidth(valueFont(), valueText) : 0;

    qreal headerHeight = lineHeight(titleFont());
    if (m_hud.value)
        headerHeight = std::max(headerHeight, lineHeight(valueFont()));
    // With a value this stays false even for a named subject, whose subtitle is counted separately
    // below.
    const bool showsSubtitle = !m_hud.value && !m_hud.subtitle.isEmpty();
    qreal below = 0;
    if (m_hud.value)
        below = ColumnSpacing + LevelBarHeight;
    else if (showsSubtitle)
        below = ColumnSpacing + lineHeight(subtitleFont());
    // This case requires a value, so its line adds to the bar's height and cannot count the
    // subtitle twice.
    if (namesSubject(m_hud))
        below += ColumnSpacing + lineHeight(subtitleFont());
    // The same sum as in continuousSizeHint(), so at the hinted height the block fills the row or
    // is centred beside a taller icon.
    const qreal top = (height - (headerHeight + below)) / 2;

    painter.save();
    painter.setClipRect(QRectF(left, 0, columnWidth, height));
    // In a column of 200 with a value 30 wide the title gets 200 - 12 - 8 - 30 = 150, which leaves
    // 20 clear before the value.
    qreal titleWidth = columnWidth - HeaderSpacing - HeaderSpacerMinimum;
    if (m_hud.value)
        titleWidth -= HeaderSpacing + valueWidth;
    drawLine(painter, QRectF(left, top, std::max<qreal>(0, titleWidth), headerHeight), titleFont(), primary(),
             m_hud.title, Qt::AlignLeft);
    if (m_hud.value) {
        // Takes the whole column and aligns right; the narrowed title above is what keeps the two
        // from overlapping.
        drawLine(painter, QRectF(left, top, columnWidth, headerHeight), valueFont(), NotchStyle::secondary(), valueText,
                 Qt::AlignRight);
        drawLevel(painter, QRectF(left, top + headerHeight + ColumnSpacing, columnWidth, LevelBarHeight),
                  fraction(*m_hud.value), m_accent);
        // The subtitle starts 3 + 3 + 3 = 9 below the header: spacing, bar and spacing again.
        if (namesSubject(m_hud))
            drawLine(painter,
                     QRectF(left, top + headerHeight + 2 * ColumnSpacing + LevelBarHeight, columnWidth,
                            lineHeight(subtitleFont())),
                     subtitleFont(), NotchStyle::secondary(), m_hud.subtitle, Qt::AlignLeft);
    } else if (showsSubtitle) {
        // Starts where the level bar would otherwise be, 3 below the header.
        drawLine(painter, QRectF(left, top + headerHeight + ColumnSpacing, columnWidth, lineHeight(subtitleFont())),
                 subtitleFont(), NotchStyle::secondary(), m_hud.subtitle, Qt::AlignLeft);
    }
    painter.restore();
}
