#pragma once

#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>

#include <optional>

// An icon-only button: a symbol centred in a 24 by 24 rounded hit area, drawn in the quiet
// style. Its label is the accessible name and the tooltip. It takes keyboard focus (by Tab)
// only when asked to, and never from a click, so clicking it leaves focus where it was.
// Connect to clicked() for its action.
class IconButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IconButton)

public:
    // size: the symbol's size in points.
    IconButton(const QString &symbol, const QString &label, qreal size, bool allowsKeyboardFocus,
               QWidget *parent = nullptr);

    static constexpr int Extent = 24;

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    qreal symbolSize() const { return m_size; }
    void setSymbolSize(qreal size);
    bool allowsKeyboardFocus() const { return m_allowsKeyboardFocus; }
    // A larger frame for a button that leads a row (the symbol stays centred in it).
    void setFrameSize(QSize frame);
    // A colour of its own for the symbol, in place of the quiet style's; none goes back to it.
    std::optional<QColor> tint() const { return m_tint; }
    void setTint(const std::optional<QColor> &tint);

    QSize sizeHint() const override { return m_frame; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_symbol;
    QString m_label;
    qreal m_size;
    bool m_allowsKeyboardFocus;
    QSize m_frame{Extent, Extent};
    std::optional<QColor> m_tint;
};
