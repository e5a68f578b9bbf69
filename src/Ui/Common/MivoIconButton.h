#pragma once

#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>

// An icon-only button: a symbol centred in a 24 by 24 rounded hit area, drawn in the quiet
// style. Its label is the accessible name and the tooltip. It takes keyboard focus (by Tab)
// only when asked to, and never from a click, so clicking it leaves focus where it was.
// Connect to clicked() for its action.
class MivoIconButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoIconButton)

public:
    // size: the symbol's size in points.
    MivoIconButton(const QString &symbol, const QString &label, qreal size, bool allowsKeyboardFocus,
                   QWidget *parent = nullptr);

    static constexpr int Extent = 24;

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString &symbol);
    QString label() const { return m_label; }
    void setLabel(const QString &label);
    qreal symbolSize() const { return m_size; }
    bool allowsKeyboardFocus() const { return m_allowsKeyboardFocus; }

    QSize sizeHint() const override { return QSize(Extent, Extent); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_symbol;
    QString m_label;
    qreal m_size;
    bool m_allowsKeyboardFocus;
};
