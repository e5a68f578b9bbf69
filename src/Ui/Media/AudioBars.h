#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <array>
#include <chrono>
#include <optional>

class Clock;
class PresenceWatch;
class X11Strip;
class X11FrameQueue;
class QPainter;

// The small playback glyph: five thin bars that pulse while media plays and lie flat while it is
// paused. It animates only while it is playing, motion is allowed, it has a size and somebody
// can see it (its window shown and not covered). Clicks pass through it.
//
// The pulse moves at most 30 times a second, and only the glyph's own rectangle repaints. On a
// known uniform backdrop it paints that colour itself, so nothing beneath it is redrawn with it;
// on X11 its frames then go to a small window of its own, without Qt's repaint and flush of the
// panel window around them: rendered a second ahead and shown on time by the X server where it
// can (the program wakes about once a second), else sent one by one from a timer. Elsewhere
// the timer repaints the glyph through Qt.
class AudioBars final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioBars)

public:
    AudioBars(const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);

    void configure(bool playing, bool reduceMotion, const QColor &color);
    // Out of service for good: not playing, no pulse, no longer following its window. Heights
    // and colour stay as they were.
    void retire();
    bool playing() const { return m_playing; }
    bool reduceMotion() const { return m_reduceMotion; }
    QColor color() const { return m_color; }
    bool isAnimating() const { return m_pulsing; }
    // The frames go to the glyph's own X11 window rather than through the panel window's repaint.
    bool drawsOnOwnWindow() const;
    // The X server shows frames rendered ahead by itself; no timer runs for them.
    bool queuesFrames() const;
    // Seconds into the running pulse now; 0 while there is none.
    double pulseSeconds() const;

    // The opaque colour the glyph sits on, when the view that places it knows one; none when
    // what lies beneath varies. With one the glyph fills its rectangle and repaints alone.
    void setBackdrop(const std::optional<QColor> &backdrop);
    const std::optional<QColor> &backdrop() const { return m_backdrop; }

    QSize sizeHint() const override { return QSize(int(Width), int(Height)); }

    // The presentation for the state snapshot: visible, playing, reduceMotion, animationCount,
    // heights, accessibilityLabel and rgba.
    QJsonObject motionSnapshot() const;
    // The snapshots of every indicator under root (root itself when it is one).
    static QJsonArray motionSnapshots(QObject *root);

    static constexpr int BarCount = 5;
    static constexpr double Width = 23;
    static constexpr double Height = 20;
    using Heights = std::array<double, BarCount>;

    // Heights while playing at rest (no pulse), and the flat height while paused.
    static Heights restHeights();
    static constexpr double PausedHeight = 3;
    // Time between two frames of the pulse: at most 30 a second.
    static constexpr std::chrono::milliseconds FrameInterval{34};
    // Each bar's pulse at `seconds` into the animation: between 4 and 18 points, every bar on
    // its own period and phase so the group never moves in step.
    static Heights pulseHeights(double seconds);
    // The bars centred in rect, in color (0.95 opaque while playing, 0.5 while paused).
    static void paint(QPainter &painter, const QRectF &rect, const Heights &heights, const QColor &color, bool playing);
    // Heights are drawn to within this fraction of a pixel: a bar of a height drawn before is a
    // copy of a small image rather than a rounded shape rasterised again, and the pulse runs
    // over the same heights again and again.
    static constexpr int HeightSteps = 32;

    // Draws as paint() does, from rendered bars kept by their place within a pixel and their
    // height, in one colour at one pixel ratio: a few hundred images of a few hundred bytes at
    // most. Painters that are scaled or off whole device pixels get the shapes.
    class Sprites
    {
    public:
        void paint(QPainter &painter, const QRectF &rect, const Heights &heights, const QColor &color, bool playing);
        // The same pixels as paint() over an opaque premultiplied ARGB32 image at a whole pixel
        // ratio, without a painter: a frame's few hundred pixels cost less than a painter's setup.
        void blend(QImage &target, const QRectF &rect, const Heights &heights, const QColor &color, bool playing);
        // Bars rendered so far.
        qsizetype size() const { return m_images.size(); }

    private:
        void prepare(const QColor &fill, qreal ratio);
        // The rendered bar `index` and where its image goes.
        const QImage &bar(const QRectF &rect, const Heights &heights, int index, bool playing, QPointF &origin);

        QHash<quint32, QImage> m_images;
        QColor m_color;
        qreal m_ratio = 0;
    };

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void reconcile();
    void present();
    void tick();
    bool queueOnOwnWindow();
    void stopQueue();
    void renderAhead(QImage &frame, std::chrono::nanoseconds ahead);
    bool ownWindowAllowed(QWindow *handle, qreal ratio) const;
    bool drawOnOwnWindow();
    bool wholeRectShown() const;
    void leaveOwnWindow();
    void followPlace(bool follow);
    void placeChanged();
    Heights shownHeights() const;

    bool m_playing = false;
    bool m_reduceMotion = false;
    QColor m_color = Qt::white;
    std::optional<QColor> m_backdrop;
    const Clock &m_clock;
    Scheduler &m_scheduler;
    // The pulse keeps its phase from its start while it runs.
    bool m_pulsing = false;
    std::chrono::nanoseconds m_pulseStart{0};
    // Frames one by one, where none are queued ahead.
    ScheduledTask m_frames;
    PresenceWatch *m_presence = nullptr;
    Sprites m_sprites;
    // The glyph's own window and the frame sent to it, while frames go there one by one.
    X11Strip *m_strip = nullptr;
    QImage m_frame;
    // Frames queued ahead on a window of their own, and the views whose moves move it.
    X11FrameQueue *m_queue = nullptr;
    QList<QPointer<QWidget>> m_followed;
    bool m_placePending = false;
};
