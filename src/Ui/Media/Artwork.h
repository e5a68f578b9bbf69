#pragma once

#include "Models/ArtworkThumbnail.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUuid>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <optional>

class ArtworkTransitionView;
class QPainter;
class QTimer;

// Album artwork as a square with rounded corners, or a music-note placeholder without any.
// When the artwork of the same source changes, the old image stays up while the new one is
// decoded (at most 0.2 s, the decode gap) and then cross-fades to it; another source, reduced
// motion or a disabled view switch at once. Hidden from accessibility; clicks pass through.
class Artwork final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Artwork)
public:
    struct RetainedArtwork
    {
        QString source;
        ArtworkThumbnail thumbnail;
    };
    // Where the cross-fade stands.
    struct FadePhase
    {
        enum class Kind { idle, fading, completed };
        Kind kind = Kind::idle;
        quint64 revision = 0;
        bool operator==(const FadePhase &) const = default;
    };

    Artwork(double size, double radius, QWidget *parent = nullptr);
    ~Artwork() override;

    // The caller's fields. A change of the source or of the image re-evaluates the slots.
    void setInput(const std::optional<ArtworkThumbnail> &thumbnail, const std::optional<QString> &sourceIdentifier);
    void setReduceMotion(bool reduceMotion);
    void setSystemReduceMotion(bool reduceMotion);
    void setGeometrySize(double size, double radius);

    double size() const { return m_size; }
    double radius() const { return m_radius; }
    bool motionAllowed() const;
    // The slot on top and the hidden one.
    const std::optional<RetainedArtwork> &first() const { return m_first; }
    const std::optional<RetainedArtwork> &second() const { return m_second; }
    bool showsSecond() const { return m_showsSecond; }
    quint64 fadeRevision() const { return m_fadeRevision; }
    FadePhase fadePhase() const { return m_fadePhase; }
    bool inDecodeGap() const { return m_decodeGap.has_value(); }
    // The thumbnail drawn now; none draws the placeholder (or the cross-fade draws).
    std::optional<ArtworkThumbnail> displayedThumbnail() const;
    // The cross-fade, while one may run; null otherwise.
    ArtworkTransitionView *transition() const;

    // The placeholder: a faint gradient tile with a music note of 0.32 times the size.
    static void paintPlaceholder(QPainter &painter, const QRectF &rect, double radius);
    static constexpr double PlaceholderSymbolScale = 0.32;
    static constexpr int DecodeGapMilliseconds = 200;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool hasSource() const;
    bool hasRetainedSource() const;
    const std::optional<RetainedArtwork> &displayed() const;
    std::optional<RetainedArtwork> &hidden();
    void updateArtwork();
    void settle(const std::optional<RetainedArtwork> &artwork);
    void startFade();
    void fadeCompleted(quint64 revision);
    void setDecodeGap(bool running);
    void render();
    // The placeholder at this tile's size, drawn once: its rounded gradient would otherwise be
    // rasterised on every paint, and a tile this tall hands its spans to the raster thread pool.
    // Drawn onto what lies beneath, it leaves the pixels painting it there directly leaves.
    const QImage &placeholder(qreal ratio);

    double m_size;
    double m_radius;
    QImage m_placeholder;
    double m_placeholderRadius = 0;
    std::optional<ArtworkThumbnail> m_thumbnail;
    std::optional<QString> m_sourceIdentifier;
    bool m_reduceMotion = false;
    bool m_systemReduceMotion = false;
    bool m_lastReduced = false;

    std::optional<RetainedArtwork> m_first;
    std::optional<RetainedArtwork> m_second;
    bool m_showsSecond = false;
    quint64 m_fadeRevision = 0;
    FadePhase m_fadePhase;
    std::optional<QUuid> m_decodeGap;
    QTimer *m_decodeGapTimer = nullptr;
    QPointer<ArtworkTransitionView> m_transition;
};
