#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <chrono>
#include <optional>

class Clock;
class PresenceWatch;

// One line of media text (a title, an artist). When the text is wider than the view and motion
// is allowed it slides slowly left until its end shows, pauses, slides back, pauses and repeats;
// otherwise the line is cut with "…" at the tail. The text is clipped hard at the view's edges.
// It scrolls only while somebody can see it; accessibility always reads the whole text. The
// slide is timed on the clock and redrawn through the scheduler, so tests run it on virtual time.
class ScrollingMediaText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScrollingMediaText)

public:
    // The clock and scheduler must outlive the view.
    ScrollingMediaText(const Clock &clock, Scheduler &scheduler, QWidget *parent = nullptr);
    ~ScrollingMediaText() override;

    // New content: the text in a system font of `size` pixels and `weight`, its colour, whether
    // it may scroll, and the tooltip (the text itself when none is given). Measuring, the running
    // slide and the tooltip change only when what they depend on changed.
    void configure(const QString &text, qreal size, QFont::Weight weight, const QColor &color, bool reduceMotion,
                   const std::optional<QString> &helpText = std::nullopt);
    void configure(const QString &text, const QFont &font, const QColor &color, bool animate, const QString &help);
    // Out of service: empty, no tooltip, never scrolls again.
    void retire();

    QString text() const { return m_sourceText; }
    // What the line shows: the text, or its first 1024 UTF-16 units and "…".
    QString displayText() const { return m_displayText; }
    bool displayWasTruncated() const { return m_displayWasTruncated; }
    // What a line that stands still shows in its width: the display text, cut with "…" when it
    // does not fit.
    QString shownText() const;
    QFont textFont() const { return m_font; }
    QColor color() const { return m_color; }
    bool allowsAnimation() const { return m_allowsAnimation; }
    QSizeF naturalSize() const { return m_naturalSize; }
    // How far the text reaches past the view's right edge.
    double overflow() const;
    bool isAnimating() const { return m_animation.has_value(); }
    // The horizontal offset of the text now (0 or negative).
    double offset() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // overflowPoints, viewportWidth, visible, allowed, animating, displayUTF16Units,
    // accessibilityUTF16Units, layerPixelWidth and offsetPoints.
    QJsonObject motionSnapshot() const;
    static QJsonArray motionSnapshots(QObject *root);

    // The shown form of a text: unchanged up to 1024 UTF-16 units, else cut there (not inside
    // a surrogate pair) with "…" appended; and whether it was cut.
    struct Bounded
    {
        QString text;
        bool truncated = false;
    };
    static Bounded bounded(const QString &text);

    static constexpr double Speed = 26;  // points per second
    static constexpr double Pause = 1.6; // seconds at each end
    static constexpr qsizetype LongestText = 1024;
    static constexpr double WidestPixels = 4096;
    // One loop for an overflow: pause, slide left, pause, slide back.
    static double loopSeconds(double overflow);
    // The offset `seconds` into the repeating loop for an overflow.
    static double offsetAt(double overflow, double seconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Animation
    {
        double distance = 0;
        std::chrono::nanoseconds start{0};
    };

    void reconcile();
    bool scrolls() const;
    double backingScale() const;
    void removeAnimation();
    void scheduleFrame();

    const Clock &m_clock;
    Scheduler &m_scheduler;
    PresenceWatch *m_presence = nullptr;
    QString m_sourceText;
    QString m_displayText;
    QFont m_font;
    QColor m_color = Qt::white;
    QString m_help;
    bool m_allowsAnimation = false;
    bool m_displayWasTruncated = false;
    QSizeF m_naturalSize;
    std::optional<Animation> m_animation;
    ScheduledTask m_frame;
};
