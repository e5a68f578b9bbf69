#pragma once

#include "Models/ArtworkThumbnail.h"
#include "Ui/Common/FadeStill.h"
#include "Ui/Notch/BodyOutline.h"
#include "Ui/Notch/CompactAccessibility.h"
#include "Ui/Notch/CompactRow.h"
#include "Ui/Notch/CompactRowBuilder.h"
#include "Ui/Notch/CompactTicker.h"
#include "Ui/Notch/NotchBody.h"
#include "Ui/Notch/NotchBodyPainter.h"
#include "Ui/Notch/NotchContentFactory.h"
#include "Ui/Notch/NotchContentPieces.h"
#include "Ui/Notch/NotchFrameSender.h"
#include "Ui/Notch/NotchLayout.h"
#include "Ui/Notch/NotchMotion.h"
#include "Ui/Notch/NotchPresentation.h"
#include "Ui/Notch/NotchShape.h"
#include "Ui/Notch/PanelPresentation.h"
#include "Ui/Notch/SurfaceFade.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>

#include <chrono>
#include <optional>

struct CompactPresence;
class CompactButton;
class CompactHUD;
class ExpandedFrame;
class Store;
class QDateTime;
class QVariantAnimation;

// The root view of one notch panel. It decides what the panel shows (a HUD, the song-change
// peek or the compact activity while collapsed; one section while expanded), draws the black
// panel body in the notch outline with its edge, and cross-fades content between presentations
// by the motion rules. The panel controller sizes the window from desiredSize(); the view fills
// whatever size it is given and hangs its content from the top edge. While the panel animates
// between two sizes the window keeps the larger one and the view draws the body at the size of
// the moment (setShownRect()), so the window is not reconfigured on every frame.
//
// It composes the pieces that do each job: NotchPresentation decides what shows and how it
// moves, CompactRowBuilder fills the collapsed rows, CompactAccessibility speaks for them,
// NotchContentFactory builds the content and NotchContentPieces keeps it cross-fading,
// CompactTicker wakes the rows that tell the time, NotchLayout sizes the panel, BodyOutline,
// SurfaceFade and NotchBodyPainter draw the body, BarsBackdrop lets the playback bars draw its
// black, and NotchFrameSender cuts and draws the window while it moves.
//
// Main thread only. It re-reads the store and its controllers whenever one of them publishes.
class NotchView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchView)
public:
    // The system's contrast setting; this desktop reports none, so it stays standard unless set.
    using Contrast = BodyOutline::Contrast;

    // The edge drawn over the body.
    using Outline = NotchBody::Edge;

    // cutout: the display's hardware notch in points (zero without one); none takes the size
    // the store measured. The store must outlive the view.
    NotchView(Store &store, std::optional<QSizeF> cutout, QWidget *parent = nullptr);
    ~NotchView() override;

    Store &store() const { return m_store; }
    const std::optional<QSizeF> &cutout() const { return m_cutout; }

    // --- Geometry

    // The notch the content keeps clear: the physical size (or the store's measured one)
    // resolved against the preferences, so a simulated notch counts.
    static QSizeF presentationCutout(const Store &store, std::optional<QSizeF> physical)
    {
        return NotchLayout::presentationCutout(store, physical);
    }
    // The size the panel needs for what the store shows now, or for the given expansion.
    // Not rounded; the panel aligns its frame to device pixels.
    static QSizeF desiredSize(const Store &store, std::optional<QSizeF> cutout, std::optional<bool> expanded)
    {
        return NotchLayout::desiredSize(store, cutout, expanded);
    }
    // The outline of the panel body: the corner-radius preference (at least 24 while expanded),
    // floating when there is no cut-out to hang from.
    NotchShape surfaceShape() const;
    // The body's outline in this view's coordinates: what is painted, masked and hit. Kept
    // until the shape or the body's rectangle changes.
    QPainterPath surfacePath() const;
    bool containsPoint(const QPointF &point) const { return surfacePath().contains(point); }
    // The pixels of a window of size that the outline covers (pixel centres inside), for
    // cutting the window where no compositor blends its alpha.
    static QRegion maskRegion(const NotchShape &shape, const QSize &size);
    // The same for an outline filling rect.
    static QRegion maskRegion(const NotchShape &shape, const QRectF &rect);

    // The rectangle the body fills, in this view's coordinates: the whole view, or the frame of
    // the moment inside a window larger than the panel: one sized for a whole animation, or kept
    // at that size once it ended.
    QRectF bodyRect() const;
    // none: the body fills the view again. moving: a frame of an animation; else the body rests
    // at rect and is drawn as exactly as when it fills the view.
    void setShownRect(const std::optional<QRectF> &rect, bool moving = true);

    // --- Presentation

    // The HUD, else the peek, else the store's compact activity.
    CompactMode compactMode() const { return m_presentation.compactMode(); }
    PanelMode panelMode() const { return m_presentation.panelMode(); }
    // The duo layout: "duo" preference, the media tab visible, media and calendar on.
    bool showsDuo() const { return m_presentation.showsDuo(); }
    // The motion rules for the store's state now.
    NotchMotion motionRules() const { return m_presentation.motionRules(); }
    bool usesImmediateMotion() const { return m_presentation.usesImmediateMotion(); }
    bool reducesMotion() const { return m_presentation.reducesMotion(); }
    ExpandedSectionPermissions expandedSectionPermissions() const
    {
        return m_presentation.expandedSectionPermissions();
    }
    ExpandedSectionPresentation expandedSectionPresentation() const
    {
        return m_presentation.expandedSectionPresentation();
    }
    PanelPresentation panelPresentation() const { return m_presentation.panelPresentation(); }
    ExpandedSectionContext expandedSectionContext() const { return m_presentation.expandedSectionContext(); }
    // The panel mode known to be on screen without a running transition.
    const std::optional<PanelMode> &settledPresentation() const { return m_presentation.settled(); }
    const std::optional<ExpandedSectionPresentation> &lastExpandedSection() const
    {
        return m_presentation.lastExpandedSection();
    }

    // --- Surface

    Contrast contrast() const { return m_outline.contrast(); }
    void setContrast(Contrast contrast);
    // Strong (2 points) under the contrast-outline preference or increased contrast, faint
    // otherwise, a little brighter while expanded.
    static Outline outlineFor(bool contrastOutlinePreference, Contrast contrast, bool expanded)
    {
        return BodyOutline::edgeFor(contrastOutlinePreference, contrast, expanded);
    }
    Outline outline() const;
    // The accent that tints the content.
    QColor tint() const { return m_presentation.tint(); }
    // The whole surface's opacity as drawn now: 0 while the compact panel hides for being idle.
    double surfaceOpacity() const { return m_surface.opacity(); }

    // --- Content

    // The compact button of the current mode while collapsed; null while expanded.
    CompactButton *compactButton() const;
    // The expanded content while expanded; null while collapsed.
    ExpandedFrame *expandedFrame() const;
    // The HUD view while one shows in the collapsed panel; null otherwise.
    CompactHUD *compactHUD() const;
    // Content still fading out.
    QList<QWidget *> outgoingContent() const { return m_pieces.outgoingContent(); }
    // Content that has faded out and is kept, hidden, to be shown again by the next change back
    // to its mode: the expanded content and the last compact row.
    QList<QWidget *> keptContent() const { return m_pieces.keptContent(); }
    // How many pieces of content were built, how many stills of fading content were taken, and
    // how many of those needed new pixels.
    quint64 contentBuilds() const { return m_content.builds(); }
    quint64 stillTakes() const { return m_pieces.stillTakes(); }
    quint64 stillAllocations() const { return m_pieces.stillAllocations(); }
    // The opacity a piece of content (current or outgoing) is drawn at now; none when the
    // widget is not panel content.
    std::optional<double> drawnOpacity(const QWidget *content) const;

    // What the compact row of a mode shows now; none draws nothing.
    using CompactRowShape = CompactRowBuilder::Row;
    std::optional<CompactRowShape> compactRow(const CompactMode &mode) const { return m_rows.compactRow(mode); }
    // The artwork bytes the compact row of a mode decodes, if any.
    std::optional<QByteArray> compactArtworkData(const CompactMode &mode) const
    {
        return m_rows.compactArtworkData(mode);
    }
    // The media's accent: the artwork's colour under the music-colour preference, else the
    // accent preference.
    QColor mediaAccent(const std::optional<QColor> &artworkColor) const { return m_rows.mediaAccent(artworkColor); }

    // The collapsed panel's spoken label.
    QString compactAccessibilityLabel() const { return CompactAccessibility::label(m_store); }
    // What a compact row of `mode` would show in the event countdown's coming seconds after
    // `presence` at `now`, should nothing else change; none where it shows no countdown.
    QList<CompactRow::Content> upcomingContents(const CompactMode &mode, const CompactPresence &presence,
                                                const QDateTime &now)
    {
        return m_rows.upcomingContents(mode, presence, now);
    }
    // The spoken timer value.
    QString timerAccessibilityText() const { return CompactAccessibility::timerText(m_store); }
    // The artwork of the media rows, as the store decoded it; none for other modes, while new
    // bytes decode, or without decodable artwork. The rows are rebuilt when a decode ends.
    std::optional<ArtworkThumbnail> compactArtwork(const CompactMode &mode) { return m_rows.compactArtwork(mode); }
    // Whether the artwork of the current bytes is still being decoded.
    bool isDecodingArtwork() const;
    // When the clock row next redraws: the first tick on the next minute, then every 30 s.
    static std::chrono::milliseconds untilNextMinute(const QDateTime &now)
    {
        return CompactTicker::untilNextMinute(now);
    }
    // The names of the collapsed panel's accessibility actions on offer now, in order.
    QStringList compactAccessibilityActionNames();

    // An activity's spoken name ("Now Playing", "Calendar", "Timer", "Clock").
    static QString activityName(CompactActivity activity) { return CompactAccessibility::activityName(activity); }

    // Space left and right of the compact HUD.
    static constexpr double HUDPadding = CompactRowBuilder::HUDPadding;
    // Symbols of the compact rows that take no font of their own.
    static constexpr double DefaultSymbolSize = CompactRowBuilder::DefaultSymbolSize;
    static constexpr double ExpandedMinimumRadius = BodyOutline::ExpandedMinimumRadius;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    using Piece = NotchContentPieces::Piece;

    using Surface = BodyOutline::Surface;

    void refresh();
    // Only the countdown's text moved on: the rows showing it follow; the panel's shape, layout
    // and opacities stay as they are.
    void refreshCountdown();
    void applyOpacities();
    void placeContent();
    void animateSurface(double target);
    void settleAnimations();
    void stopAnimations();
    // repaintFollows: the caller repaints the view at once (an animation frame).
    void updateWindowShape(bool repaintFollows = false) { m_frames.updateWindowShape(repaintFollows); }
    // Shown in the notch panel while that is an opaque window.
    bool inOpaquePanel() const { return NotchFrameSender::inOpaquePanel(*this); }
    // Draws `area` again: with the next frame sent, else through Qt.
    void repaintArea(const QRegion &area) { m_frames.repaintArea(area); }
    void updateTicks();
    const Surface &surface() const;
    // The body as the frame sender cuts and draws it.
    NotchFrameSender::Body frameBody();
    // Lets the playback bars of the settled compact row, and the row itself when nothing else
    // shows over the body, paint the body's black themselves.
    void updateBarsBackdrop();
    QRect contentRect(const PanelMode &mode) const;

    Store &m_store;
    std::optional<QSizeF> m_cutout;

    NotchPresentation m_presentation;
    CompactRowBuilder m_rows;
    NotchContentFactory m_content;
    NotchContentPieces m_pieces;

    CompactTicker m_ticker;
    bool m_refreshing = false;
    std::optional<QRectF> m_shownRect;
    bool m_moving = false;
    NotchBodyPainter m_painter;
    // What the body was last asked to be drawn with; content repaints itself.
    struct Drawn
    {
        NotchShape shape;
        Outline edge;
        double opacity = 1;
        QRectF body;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> m_drawn;
    BodyOutline m_outline;
    SurfaceFade m_surface;
    NotchFrameSender m_frames;
};
