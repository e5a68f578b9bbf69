/*
 * Draws two stacked images and cross-fades them by changing only the opacity of the upper one.
 * configure() takes over images, source and revision, and starts an animation when the fade can be
 * seen. Each requested fade that isn't replaced or retired ends in finish(), which reports its
 * revision once through the completion callback. A generation counter, raised by each new
 * configuration, by hiding during a fade and by retire(), makes older reports void. Static
 * functions provide the shared painting and snapshots of the views under a root.
 */
#include "Ui/Media/ArtworkTransitionView.h"

#include "Ui/Common/Motion.h"
#include "Ui/Common/ViewTree.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

void ArtworkTransitionView::paintFilled(QPainter &painter, const QRectF &rect, const QImage &image, double opacity)
{
    if (image.isNull() || opacity <= 0)
        return;
    // Filled like a square tile: the shorter side fits, the longer is cut.
    const QSizeF source = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    // Centred, so both ends lose the same amount: a 300x200 image in a 100x100 tile scales to
    // 150x100 and starts at x = -25. The overhang is not clipped here; callers set the clip.
    const QRectF target(rect.center().x() - source.width() / 2, rect.center().y() - source.height() / 2, source.width(),
                        source.height());
    painter.setOpacity(opacity);
    painter.drawImage(target, image);
    // Goes back to full opacity, not to whatever the painter had before.
    painter.setOpacity(1);
}

void ArtworkTransitionView::paintEdge(QPainter &painter, const QRectF &rect, double radius)
{
    QColor edge(Qt::white);
    edge.setAlphaF(0.08f);
    painter.setPen(QPen(edge, 0.5));
    painter.setBrush(Qt::NoBrush);
    // A 0.5 pen is centred on its path, so an inset of 0.25 puts its outer side exactly on the
    // tile's border.
    const QRectF inset = rect.adjusted(0.25, 0.25, -0.25, -0.25);
    painter.drawRoundedRect(inset, radius, radius);
}

ArtworkTransitionView::ArtworkTransitionView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QString());
}

ArtworkTransitionView::~ArtworkTransitionView() { m_completion = nullptr; }

// Seconds since the first call in this process, so only differences between two readings mean
// anything.
double ArtworkTransitionView::mediaTime()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

void ArtworkTransitionView::setCornerRadius(double radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

bool ArtworkTransitionView::isFading() const { return m_fade != nullptr; }

// The opacity on screen now: the animation's value during a fade, otherwise the resting value.
float ArtworkTransitionView::presentationOpacity() const
{
    if (m_fade)
        return m_fade->currentValue().toFloat();
    return m_upperOpacity;
}

bool ArtworkTransitionView::canAnimate() const
{
    const QWidget *top = window();
    return isVisible() && top && top->isVisible() && !top->isMinimized() && width() > 0 && height() > 0;
}

void ArtworkTransitionView::removeFade()
{
    if (!m_fade)
        return;
    // The member is cleared first, so presentationOpacity() reads the resting value from here on.
    // Deletion is deferred because this also runs inside the animation's own finished signal.
    QVariantAnimation *fade = std::exchange(m_fade, nullptr);
    fade->disconnect(this);
    fade->stop();
    fade->deleteLater();
}

void ArtworkTransitionView::configure(const QImage &first, const QImage &second, bool showsSecond,
                                      const std::optional<QString> &sourceIdentifier, quint64 revision, bool fading,
                                      Completion completion)
{
    if (m_retired)
        return;
    // Taken over even when nothing else changed, so the latest callback is the one that gets
    // called.
    m_completion = std::move(completion);
    const bool sameSource = m_sourceIdentifier == sourceIdentifier;
    // Returning here lets a running fade continue when the caller merely renders again.
    if (m_revision == revision && sameSource && m_first.cacheKey() == first.cacheKey()
        && m_second.cacheKey() == second.cacheKey())
        return;

    // A new fade starts from what is on screen, also when it interrupts a running one.
    const float startOpacity = presentationOpacity();
    m_sourceIdentifier = sourceIdentifier;
    m_revision = revision;
    m_pendingRevision = fading ? std::optional(revision) : std::nullopt;
    m_animationDeadline.reset();
    const quint64 generation = ++m_generation;
    // A new source is never faded, and neither is the first configuration with a source, as the
    // stored one starts out different.
    const bool animate = fading && sameSource && canAnimate();

    removeFade();
    if (!sameSource) {
        m_first = QImage();
        m_second = QImage();
    }
    if (first.cacheKey() != m_first.cacheKey())
        m_first = first;
    if (second.cacheKey() != m_second.cacheKey())
        m_second = second;
    // The value at rest after the fade. The lower image is always painted in full, so 0 uncovers
    // it and 1 covers it where the upper image is opaque.
    m_upperOpacity = showsSecond ? 1.0f : 0.0f;

    if (animate) {
        m_animationStartOpacity = startOpacity;
        m_animationDeadline = mediaTime() + FadeSeconds;
        m_fade = new QVariantAnimation(this);
        m_fade->setObjectName(QStringLiteral("artworkOpacity"));
        m_fade->setStartValue(double(startOpacity));
        m_fade->setEndValue(double(m_upperOpacity));
        m_fade->setDuration(int(FadeSeconds * 1000));
        m_fade->setEasingCurve(Motion::contentFadeTimingFunction.easingCurve());
        connect(m_fade, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        // Revision and generation are captured by value, so finish() can tell whether this fade is
        // still the current one.
        connect(m_fade, &QVariantAnimation::finished, this, [this, revision, generation] {
            removeFade();
            m_animationDeadline.reset();
            update();
            finish(revision, generation);
        });
        m_fade->start();
    } else if (fading) {
        // Nothing animates, but the end of the fade is still reported, after this call.
        finishLater(revision, generation);
    }
    update();
}

void ArtworkTransitionView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A fade that can no longer be seen ends now, at its final opacity.
    if (!m_pendingRevision || !m_fade)
        return;
    const quint64 revision = *m_pendingRevision;
    // Voids earlier reports, leaving the one queued below as the only valid one.
    const quint64 generation = ++m_generation;
    m_animationDeadline.reset();
    removeFade();
    finishLater(revision, generation);
}

void ArtworkTransitionView::finishLater(quint64 revision, quint64 generation)
{
    // Queued on the view itself, so it is dropped with the view.
    QMetaObject::invokeMethod(
        this, [this, revision, generation] { finish(revision, generation); }, Qt::QueuedConnection);
}

void ArtworkTransitionView::finish(quint64 revision, quint64 generation)
{
    // Clearing the pending revision below means a second report for the same fade stops here as
    // well.
    if (m_retired || generation != m_generation || m_pendingRevision != revision)
        return;
    m_pendingRevision.reset();
    m_animationDeadline.reset();
    if (m_completion)
        m_completion(revision);
}

// Final: configure() returns at once afterwards, and reports already queued fail the checks in
// finish(). Images and callback are let go here, without waiting for the destructor.
void ArtworkTransitionView::retire()
{
    m_retired = true;
    ++m_generation;
    m_pendingRevision.reset();
    m_animationDeadline.reset();
    m_completion = nullptr;
    removeFade();
    m_first = QImage();
    m_second = QImage();
    update();
}

QJsonObject ArtworkTransitionView::motionSnapshot() const
{
    const QWidget *top = window();
    const bool visible = !m_retired && isVisible() && top && top->isVisible() && !top->isMinimized();
    const QRect bounds = rect();
    double remaining = 0;
    // Time left until the deadline, held between 0 and FadeSeconds, and 0 without a fade. The
    // revision is JSON null until configure() has stored one.
    if (m_fade)
        remaining = std::clamp(m_animationDeadline.value_or(0) - mediaTime(), 0.0, FadeSeconds);
    return QJsonObject{
        {QStringLiteral("visible"), visible},
        {QStringLiteral("nativeBounds"),
         QJsonObject{{QStringLiteral("x"), double(bounds.x())},
                     {QStringLiteral("y"), double(bounds.y())},
                     {QStringLiteral("width"), double(bounds.width())},
                     {QStringLiteral("height"), double(bounds.height())}}},
        {QStringLiteral("animationCount"), m_fade ? 1 : 0},
        {QStringLiteral("presentationOpacity"), double(presentationOpacity())},
        {QStringLiteral("targetOpacity"), double(m_upperOpacity)},
        {QStringLiteral("revision"), m_revision ? QJsonValue(qint64(*m_revision)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("remainingSeconds"), remaining},
    };
}

QJsonArray ArtworkTransitionView::motionSnapshots(QObject *root)
{
    const QList<ArtworkTransitionView *> views = ViewTree::collect<ArtworkTransitionView>(root);
    QJsonArray snapshots;
    for (const ArtworkTransitionView *view : std::as_const(views))
        snapshots.append(view->motionSnapshot());
    return snapshots;
}

// Sets the resting opacity of each fading view to its momentary value while draw() runs, then puts
// the remembered values back by index. The views must therefore survive draw(), as the list holds
// plain pointers.
void ArtworkTransitionView::withCurrentPresentation(QObject *root, const std::function<void()> &draw)
{
    const QList<ArtworkTransitionView *> views = ViewTree::collect<ArtworkTransitionView>(root);
    QList<float> remembered;
    for (ArtworkTransitionView *view : std::as_const(views)) {
        remembered.append(view->m_upperOpacity);
        if (view->m_fade)
            view->m_upperOpacity = view->presentationOpacity();
    }
    draw();
    for (qsizetype i = 0; i < views.size(); ++i)
        views.at(i)->m_upperOpacity = remembered.at(i);
}

void ArtworkTransitionView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    painter.setClipPath(clip);
    paintFilled(painter, rect(), m_first, 1.0);
    // Painted over the lower image, so at 0.25 two opaque images mix as one quarter upper and
    // three quarters lower.
    paintFilled(painter, rect(), m_second, presentationOpacity());
    // The clip is lifted first so that it doesn't trim the thin edge line.
    painter.setClipping(false);
    paintEdge(painter, rect(), m_radius);
}
