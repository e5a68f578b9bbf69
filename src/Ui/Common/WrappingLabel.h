#pragma once

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QLabel>

#include <memory>

class QPainter;
class QTextLayout;

// A plain-text label that wraps at word boundaries and, where a word is wider than the line,
// inside the word: its text is never cut off, whatever width it is given. Its height follows its
// width. The text is never read as markup.
class WrappingLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WrappingLabel)

public:
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);
    ~WrappingLabel() override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The text on as few lines as its own line breaks allow.
    QSize sizeHint() const override;
    // Any width, one line high: wrapping keeps every character in view.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out at width and returns the height it takes; draws it when painter is set.
    qreal layOut(qreal width, QPainter *painter = nullptr, QPointF origin = {}) const;

    // The text laid out for its font and alignment, broken into lines for the last width asked,
    // and the heights found for the last few widths: layouts ask a label's height again and
    // again, often alternating between two widths, and laying text out is most of their cost.
    mutable std::unique_ptr<QTextLayout> m_layout;
    mutable QString m_layoutText;
    mutable QFont m_layoutFont;
    mutable Qt::Alignment m_layoutAlignment;
    mutable qreal m_layoutWidth = -1;
    mutable qreal m_layoutHeight = 0;
    mutable QList<QPointF> m_heights;
};
