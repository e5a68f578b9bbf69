#pragma once

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;

// Two stacked artwork images that cross-fade by animating the upper one's opacity. Each fade is
// tagged with the caller's revision, and the end of that fade is reported once, so the caller
// can drop the image that faded out; a report for a superseded configuration never arrives.
// Clicks pass through; the view is not an accessibility element. Main thread only.
class ArtworkTransitionView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArtworkTransitionView)
public:
    using Completion = std::function<void(quint64 revision)>;

    explicit ArtworkTransitionView(QWidget *parent = nullptr);
    ~ArtworkTransitionView() override;

    // The one operation that changes what is shown: first in the lower layer (always opaque),
    // second in the upper one, shown when showsSecond. Fading animates towards the new opacity
    // when the source is the same and the view is on screen, else the change is immediate;
    // either way a fading configuration reports its revision once it has ended.
    void configure(const QImage &first, const QImage &second, bool showsSecond,
                   const std::optional<QString> &sourceIdentifier, quint64 revision, bool fading,
                   Completion completion);
    // Takes the view out of service: blank, never configured or reporting again.
    void retire();
    bool isRetired() const { return m_retired; }

    // The corner radius both images are clipped to.
    void setCornerRadius(double radius);

    // The upper image's opacity as shown now, and as the fade ends.
    float presentationOpacity() const;
    float targetOpacity() const { return m_upperOpacity; }
    bool isFading() const;
    std::optional<quint64> revision() const { return m_revision; }

    // "visible", "nativeBounds", "animationCount", "presentationOpacity", "targetOpacity",
    // "revision" (null before the first configuration) and "remainingSeconds".
    QJsonObject motionSnapshot() const;
    // The snapshots of every transition view in the tree, depth first; a transition view's own
    // children are not searched.
    static QJsonArray motionSnapshots(QObject *root);
    // Runs draw with every fade in the tree drawn as it is presented now, and restores after.
    static void withCurrentPresentation(QObject *root, const std::function<void()> &draw);

    static constexpr double FadeSeconds = 0.12;

    // An image filling a rect like a square tile (cut, never stretched), at an opacity.
    static void paintFilled(QPainter &painter, const QRectF &rect, const QImage &image, double opacity);
    // The artwork's faint edge over its rounded square.
    static void paintEdge(QPainter &painter, const QRectF &rect, double radius);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    static double mediaTime();
    bool canAnimate() const;
    void removeFade();
    void finish(quint64 revision, quint64 generation);
    void finishLater(quint64 revision, quint64 generation);

    QImage m_first;
    QImage m_second;
    std::optional<QString> m_sourceIdentifier;
    std::optional<quint64> m_revision;
    std::optional<quint64> m_pendingRevision;
    quint64 m_generation = 0;
    float m_animationStartOpacity = 0;
    std::optional<double> m_animationDeadline;
    Completion m_completion;
    bool m_retired = false;
    float m_upperOpacity = 0;
    double m_radius = 0;
    QVariantAnimation *m_fade = nullptr;
};
