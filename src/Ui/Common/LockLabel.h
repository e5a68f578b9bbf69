#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

// One line of plain text, optionally led by a symbol, in one font and colour. When the line is
// too wide it first shrinks the text down to minimumScaleFactor of its size, then cuts it with
// an ellipsis. Outside text (event titles) is never read as markup: it is drawn as given.
class LockLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LockLabel)

public:
    LockLabel(const QString &text, const QString &symbol, const QFont &font, const QColor &color,
              QWidget *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Empty: no symbol.
    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QColor color() const { return m_color; }
    QFont textFont() const { return m_font; }

    qreal minimumScaleFactor() const { return m_minimumScaleFactor; }
    // Where the text sits across the label's width: leading (the default), centred or trailing.
    Qt::Alignment horizontalAlignment() const { return m_alignment; }
    void setHorizontalAlignment(Qt::Alignment alignment);
    void setMinimumScaleFactor(qreal factor);

    // The point size the text is drawn at in the current width, whether it is cut, and the text
    // as drawn (ending in an ellipsis when cut).
    qreal effectivePixelSize() const;
    bool isTruncated() const;
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Fit
    {
        QFont font;
        QString shown;
    };
    Fit fit() const;
    qreal symbolWidth() const;
    qreal symbolGap() const;
    void changed();

    QString m_text;
    QString m_symbol;
    QFont m_font;
    QColor m_color;
    qreal m_minimumScaleFactor = 1.0;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};
