/*
 * Shows an error text beside a symbol inside a scroll area, over a rounded wash painted by the
 * banner itself. The height depends on the width: contentHeight() measures the wrapped text,
 * heightForWidth() caps the result, and the size hints and resizeEvent() build on that. Whatever
 * changes the needed height must call updateGeometry(), so that the layout above asks again.
 * Colours come from the palette, at construction and after each palette change.
 */
#include "Ui/Settings/Common/SettingsError.h"

#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Settings/Common/SettingsStyle.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <algorithm>

namespace {

constexpr int SymbolSize = 13;
constexpr int Spacing = 6;

} // namespace

SettingsError::SettingsError(const QString &text, QWidget *parent)
    : QWidget(parent),
      m_scroll(new QScrollArea(this)),
      m_content(new QWidget),
      m_symbol(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), QColor(), SymbolSize, m_content)),
      m_text(new QLabel(m_content))
{
    // Error sentences carry paths and system texts: never markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFont(SettingsStyle::font(SettingsStyle::TextStyle::caption));
    m_text->setText(text);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *row = LayoutRows::row(Spacing);
    m_content->setLayout(row);
    row->setContentsMargins(Padding, Padding, Padding, Padding);
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    m_content->setAutoFillBackground(false);

    // The content was made without a parent; from here the scroll area owns and deletes it.
    m_scroll->setWidget(m_content);
    // The content follows the viewport's width, which makes the text wrap. With the horizontal bar
    // off, wider content could not be scrolled into view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAutoFillBackground(false);

    // No layout of its own: a layout above asks a widget's own layout, not the widget, for the
    // height at a width, and the banner's height is its text's up to the limit.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One element for assistive technology: the symbol's meaning and the text.
    setAccessibleName(QStringLiteral("Warning: ") + text);
    applyPalette();
}

SettingsError::~SettingsError() = default;

QString SettingsError::text() const { return m_text->text(); }

void SettingsError::setText(const QString &text)
{
    m_text->setText(text);
    // The accessible name holds its own copy of the text, so both change together.
    setAccessibleName(QStringLiteral("Warning: ") + text);
    updateGeometry();
}

int SettingsError::contentHeight(int width) const
{
    // Mirrors the row built in the constructor, so a change to its margins, spacing or symbol size
    // belongs here too. At a width of 400 the text gets 400 - 20 - 13 - 6 = 361; if it then needs
    // 48, the content is 68 high, while a text of 120 gives 140, which heightForWidth() cuts to
    // 100.
    const int textWidth = std::max(1, width - 2 * Padding - SymbolSize - Spacing);
    // Never less than one line, also for an empty text.
    const int textHeight = std::max(m_text->heightForWidth(textWidth), m_text->fontMetrics().height());
    return std::max(textHeight, SymbolSize) + 2 * Padding;
}

int SettingsError::heightForWidth(int width) const { return std::min(MaximumHeight, contentHeight(width)); }

QSize SettingsError::sizeHint() const
{
    // The height is worked out for the present width; 400 stands in while the width is 0.
    const int width = this->width() > 0 ? this->width() : 400;
    return {width, heightForWidth(width)};
}

// The full capped height is also the minimum, so a layout that respects it does not squeeze the
// banner below its text.
QSize SettingsError::minimumSizeHint() const { return {80, heightForWidth(std::max(width(), 80))}; }

void SettingsError::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // With no layout on the banner, the scroll area has to be placed by hand at each resize.
    m_scroll->setGeometry(rect());
    // A narrower banner may need more lines, up to the limit.
    if (height() != heightForWidth(width()))
        updateGeometry();
}

void SettingsError::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = SettingsStyle::orange(palette());
    wash.setAlphaF(0.08f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void SettingsError::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyPalette();
}

void SettingsError::applyPalette()
{
    const QColor orange = SettingsStyle::orange(palette());
    m_symbol->setColor(orange);
    // Set on the label and not on the banner, so it does not bring the banner's own changeEvent()
    // round again.
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, orange);
    textPalette.setColor(QPalette::Text, orange);
    m_text->setPalette(textPalette);
}
