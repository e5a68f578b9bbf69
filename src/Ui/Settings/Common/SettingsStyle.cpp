/*
 * Supplies the fonts, labels, colours and main button that the settings widgets share. Colours are
 * worked out from a palette passed in or inherited, and the accent travels as the palette's
 * Highlight role: tint writes it at a root widget, and the button and accent read it back further
 * down. Secondary labels likewise store a palette role instead of a fixed colour, so a palette
 * change reaches them without another call.
 */
#include "Ui/Settings/Common/SettingsStyle.h"

#include "Ui/Common/Font.h"
#include "Ui/Common/WrappingLabel.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <algorithm>

namespace {

// The window colour alone decides between dark and light, with the limit at half lightness.
bool isDark(const QPalette &palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

// Filled with the tint in force, so it follows a change of accent without being told.
class ProminentButton final : public QPushButton
{
public:
    ProminentButton(const QString &title, QWidget *parent) : QPushButton(title, parent)
    {
        setFont(SettingsStyle::font(SettingsStyle::TextStyle::body));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 14 pixels on either side of the title but never goes below 84 in width: a
        // 40-pixel title gives max(68, 84) = 84, a 100-pixel one gives 128.
        return {std::max(metrics.horizontalAdvance(text()) + 28, 84), metrics.height() + 12};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        // setAlphaF replaces the alpha instead of multiplying it, so a disabled button is filled
        // at 0.4 even though tint already stores a translucent disabled Highlight. The pressed
        // shade applies only to an enabled button.
        if (!isEnabled())
            fill.setAlphaF(0.4f);
        else if (isDown())
            fill = fill.darker(115);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(frame, 6, 6);
        if (hasFocus()) {
            QColor ring = fill;
            ring.setAlphaF(0.45f);
            painter.setPen(QPen(ring, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), 5, 5);
        }
        // White reads on every accent colour.
        painter.setPen(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 170));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// Starts from the root's current palette and changes just Highlight and Link, so the other roles
// stay as they were. Child widgets pick up the result through Qt's palette inheritance. A null
// root is ignored.
void SettingsStyle::tint(QWidget *root, const QColor &accent)
{
    if (!root)
        return;
    QPalette palette = root->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Highlight, accent);
        palette.setColor(group, QPalette::Link, accent);
    }
    // Disabled widgets get the same hue at 0.45 alpha, so they fade without the widgets having to
    // handle it themselves.
    QColor disabled = accent;
    disabled.setAlphaF(0.45f);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, disabled);
    palette.setColor(QPalette::Disabled, QPalette::Link, disabled);
    root->setPalette(palette);
}

// Reads the widget's current colour group, so a disabled widget yields the faded accent. The
// widget must not be null.
QColor SettingsStyle::accent(const QWidget *widget) { return widget->palette().color(QPalette::Highlight); }

QPushButton *SettingsStyle::prominentButton(const QString &title, QWidget *parent)
{
    return new ProminentButton(title, parent);
}

QFont SettingsStyle::font(TextStyle style)
{
    switch (style) {
    case TextStyle::caption:
        return Font::system(11);
    case TextStyle::callout:
        return Font::system(12);
    case TextStyle::body:
        return Font::system(13);
    case TextStyle::headline:
        return Font::system(13, QFont::DemiBold);
    case TextStyle::title3:
        return Font::system(15);
    case TextStyle::title2:
        return Font::system(17);
    }
    // Reached only by a value outside the enumerators, which then gets the body size.
    return Font::system(13);
}

QLabel *SettingsStyle::label(const QString &text, TextStyle style, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(parent);
    // Plain text keeps Qt from guessing at rich text, so markup characters in the string show as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font(style));
    if (secondary)
        label->setForegroundRole(SecondaryRole);
    return label;
}

QLabel *SettingsStyle::wrappingLabel(const QString &text, TextStyle style, bool secondary, QWidget *parent)
{
    auto *label = new WrappingLabel(text, parent);
    label->setFont(font(style));
    if (secondary)
        label->setForegroundRole(SecondaryRole);
    return label;
}

QColor SettingsStyle::orange(const QPalette &palette)
{
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xC9, 0x5A, 0x00);
}

QColor SettingsStyle::groupFill(const QPalette &palette)
{
    // A card a little lighter than the window on light desktops and a little lighter still on dark ones.
    const QColor window = palette.color(QPalette::Window);
    // On a dark window the fill is derived by scaling brightness by 1.35, so a grey of 40 becomes
    // 54. A light window uses the palette's own Base colour.
    return isDark(palette) ? window.lighter(135) : palette.color(QPalette::Base);
}

QColor SettingsStyle::separator(const QPalette &palette)
{
    QColor line = palette.color(QPalette::WindowText);
    // The line is the text colour made nearly transparent, so it contrasts with either window;
    // dark ones need the stronger 0.16.
    line.setAlphaF(isDark(palette) ? 0.16f : 0.1f);
    return line;
}
