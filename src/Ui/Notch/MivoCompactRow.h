#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

class QPainter;

// A compact row of the collapsed panel, drawn rather than laid out from child widgets so the
// row can be rebuilt on every store change cheaply. Beside the notch: a leading part that fills
// the width left of a clear gap exactly as wide as the notch, the gap, and a trailing part that
// fills the width right of it; nothing is drawn over the notch. Below the notch (the song-change
// peek): an artwork tile and two lines of text under the cut-out.
class MivoCompactRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoCompactRow)
public:
    // One symbol-and-text part; either may be empty.
    struct Part
    {
        QString symbol;
        QColor symbolColor;
        QString text;
        QFont font;
        QColor textColor;

        bool operator==(const Part &) const = default;
    };

    struct Content
    {
        enum class Layout { beside, below };
        Layout layout = Layout::beside;
        Part leading;   // below: the title line and the artwork symbol
        Part trailing;  // below: the subtitle line
        double gap = 0; // beside: the notch's width
        double horizontalPadding = 16;
        double topPadding = 0;    // below: under the cut-out
        double bottomPadding = 0; // below

        bool operator==(const Content &) const = default;
    };

    explicit MivoCompactRow(const Content &content, QWidget *parent = nullptr);

    const Content &content() const { return m_content; }
    void setContent(const Content &content);

    // Where each part is drawn in a row of this size.
    QRectF leadingRect() const;
    QRectF gapRect() const;
    QRectF trailingRect() const;

    static constexpr double SymbolSpacing = 7;
    static constexpr double ArtworkSize = 36;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintPart(QPainter &painter, const Part &part, const QRectF &rect, Qt::Alignment alignment) const;
    void paintBelow(QPainter &painter) const;

    Content m_content;
};
