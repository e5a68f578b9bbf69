/*
 * Measures and paints the label's text through one cached QTextLayout, so the height reported to
 * layouts and the lines drawn come from the same line breaking. heightForWidth() and paintEvent()
 * both hand layOut() the width left inside the margins. layOut() rebuilds the layout when text,
 * font or alignment has changed, and breaks the lines again when the width has. The cache is
 * mutable because measuring happens in const calls.
 */
#include "Ui/Common/WrappingLabel.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtGui/QTextOption>

#include <algorithm>
#include <cmath>

WrappingLabel::WrappingLabel(const QString &text, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setText(text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappingLabel::~WrappingLabel() = default;

qreal WrappingLabel::layOut(qreal width, QPainter *painter, QPointF origin) const
{
    const QString content = text();
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    // Nothing here is told when these inputs change, so they are compared on every call; a
    // mismatch drops the lines and all heights found with them.
    if (!m_layout || content != m_layoutText || font() != m_layoutFont || horizontal != m_layoutAlignment) {
        // Line breaks in the text start new lines; QTextLayout wants them as line separators.
        QString separated = content;
        separated.replace(u'\n', QChar::LineSeparator);
        m_layout = std::make_unique<QTextLayout>(separated, font(), const_cast<WrappingLabel *>(this));
        QTextOption option(horizontal);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout->setTextOption(option);
        m_layout->setCacheEnabled(true);
        m_layoutText = content;
        m_layoutFont = font();
        m_layoutAlignment = horizontal;
        // Line widths are at least 1, so -1 matches none and forces the lines to be broken below.
        m_layoutWidth = -1;
        m_heights.clear();
    }

    // Margins can use up the whole width: 10 wide with 8 on each side leaves -6, which is laid out
    // as 1.
    const qreal lineWidth = std::max<qreal>(width, 1);
    // Only measuring may answer from the list. After heights for 200 and then 300, the layout
    // holds lines for 300, so painting at 200 must break them again.
    if (!painter) {
        for (const QPointF &known : std::as_const(m_heights)) {
            if (known.x() == lineWidth)
                return known.y();
        }
    }
    if (lineWidth != m_layoutWidth) {
        qreal height = 0;
        m_layout->beginLayout();
        for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
            line.setLineWidth(lineWidth);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        m_layout->endLayout();
        m_layoutWidth = lineWidth;
        // QTextLayout makes one line even for an empty text, which would give an empty label a
        // line's height.
        m_layoutHeight = content.isEmpty() ? 0 : height;
        constexpr qsizetype KeptHeights = 4;
        if (m_heights.size() == KeptHeights)
            m_heights.removeFirst();
        m_heights.append(QPointF(lineWidth, m_layoutHeight));
    }

    if (painter) {
        painter->setPen(palette().color(foregroundRole()));
        m_layout->draw(painter, origin);
    }
    return m_layoutHeight;
}

int WrappingLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    return int(std::ceil(layOut(width - margins.left() - margins.right()))) + margins.top() + margins.bottom();
}

QSize WrappingLabel::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString &line : text().split(u'\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    // Rounded up so the widest line does not wrap: 120.3 with margins of 4 gives 129, leaving 121
    // for the text.
    const int width = int(std::ceil(widest)) + margins.left() + margins.right();
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    return QSize(margins.left() + margins.right() + 1,
                 int(std::ceil(QFontMetricsF(font()).height())) + margins.top() + margins.bottom());
}

void WrappingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    layOut(area.width(), &painter, area.topLeft());
}
