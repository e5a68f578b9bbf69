#pragma once

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include <optional>

// The sun's path over today: a dashed arch from the bottom-left to the bottom-right corner with
// its top touching the upper edge, the part of today's daylight already passed drawn solid over
// it, and the sun where that part ends.
class DaylightArc final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DaylightArc)
public:
    // Any progress is accepted; drawing clamps it to 0…1 (not-a-number counts as 0).
    DaylightArc(double progress, bool showsPosition, const QColor &color, QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    bool showsPosition() const { return m_showsPosition; }

    // The arch for a drawing area, and the part of it a progress covers (by length).
    static QPainterPath arch(const QSizeF &size);
    static QPainterPath elapsed(const QSizeF &size, double progress);
    // Where the sun mark sits: the end of the elapsed part, or the start when nothing elapsed.
    static QPointF markCentre(const QSizeF &size, double progress);

    static constexpr qreal MarkSize = 12;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_progress;
    bool m_showsPosition;
    QColor m_color;
};
