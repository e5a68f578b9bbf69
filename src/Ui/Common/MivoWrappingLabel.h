#pragma once

#include <QtCore/QString>
#include <QtWidgets/QLabel>

class QPainter;

// A plain-text label that wraps at word boundaries and, where a word is wider than the line,
// inside the word: its text is never cut off, whatever width it is given. Its height follows its
// width. The text is never read as markup.
class MivoWrappingLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWrappingLabel)

public:
    explicit MivoWrappingLabel(const QString &text, QWidget *parent = nullptr);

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
};
