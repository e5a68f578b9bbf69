#pragma once

#include "Base/Scheduler.h"
#include "Models/MivoArtworkThumbnail.h"
#include "Ui/Common/FontCache.h"
#include "Ui/Common/MivoFadeStill.h"
#include "Ui/Common/X11WindowFrames.h"
#include "Ui/Notch/MivoCompactRow.h"
#include "Ui/Notch/MivoNotchBody.h"
#include "Ui/Notch/MivoNotchMotion.h"
#include "Ui/Notch/MivoNotchShape.h"
#include "Ui/Notch/MivoPanelPresentation.h"
#include "Ui/Notch/MivoWindowShaper.h"
#include "Ui/Notch/NotchRegion.h"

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
#include <vector>

struct CompactPresence;
class MivoCompactButton;
class MivoCompactHUD;
class MivoExpandedFrame;
class MivoStore;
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
// Main thread only. It re-reads the store and its controllers whenever one of them publishes.
class NotchView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotchView)
public:
    // The system's contrast setting; this desktop reports none, so it stays standard unless set.
    enum class Contrast { standard, increased };

    // The edge drawn over the body.
    using Outline = MivoNotchBody::Edge;

    // cutout: the display's hardware notch in points (zero without one); none takes the size
    // the store measured. The store must outlive the view.
    NotchView(MivoStore &store, std::optional<QSizeF> cutout, QWidget *parent = nullptr);
    ~NotchView() override;

    MivoStore &store() const { return m_store; }
    const std::optional<QSizeF> &cutout() const { return m_cutout; }

    // --- Geometry

    // The notch the content keeps clear: the physical size (or the store's measured one)
    // resolved against the preferences, so a simulated notch counts.
    static QSizeF presentationCutout(const MivoStore &store, std::optional<QSizeF> physical);
    // The size the panel needs for what the store shows now, or for the given expansion.
    // Not rounded; the panel aligns its frame to device pixels.
    static QSizeF desiredSize(const MivoStore &store, std::optional<QSizeF> cutout, std::optional<bool> expanded);
    // The outline of the panel body: the corner-radius preference (at least 24 while expanded),
    // floating when there is no cut-out to hang from.
    MivoNotchShape surfaceShape() const;
    // The body's outline in this view's coordinates: what is painted, masked and hit. Kept
    // until the shape or the body's rectangle changes.
    QPainterPath surfacePath() const;
    bool containsPoint(const QPointF &point) const { return surfacePath().contains(point); }
    // The pixels of a window of size that the outline covers (pixel centres inside), for
    // cutting the window where no compositor blends its alpha.
    static QRegion maskRegion(const MivoNotchShape &shape, const QSize &size);
    // The same for an outline filling rect.
    static QRegion maskRegion(const MivoNotchShape &shape, const QRectF &rect);

    // The rectangle the body fills, in this view's coordinates: the whole view, or the frame of
    // the moment inside a window larger than the panel: one sized for a whole animation, or kept
    // at that size once it ended.
    QRectF bodyRect() const;
    // none: the body fills the view again. moving: a frame of an animation; else the body rests
    // at rect and is drawn as exactly as when it fills the view.
    void setShownRect(const std::optional<QRectF> &rect, bool moving = true);

    // --- Presentation

    // The HUD, else the peek, else the store's compact activity.
    MivoCompactMode compactMode() const;
    MivoPanelMode panelMode() const;
    // The duo layout: "duo" preference, the media tab visible, media and calendar on.
    bool showsDuo() const;
    // The motion rules for the store's state now.
    MivoNotchMotion motionRules() const;
    bool usesImmediateMotion() const { return motionRules().usesImmediateMotion(); }
    bool reducesMotion() const;
    MivoExpandedSectionPermissions expandedSectionPermissions() const;
    MivoExpandedSectionPresentation expandedSectionPresentation() const;
    MivoPanelPresentation panelPresentation() const;
    MivoExpandedSectionContext expandedSectionContext() const;
    // The panel mode known to be on screen without a running transition.
    const std::optional<MivoPanelMode> &settledPresentation() const { return m_settledPresentation; }
    const std::optional<MivoExpandedSectionPresentation> &lastExpandedSection() const { return m_lastExpandedSection; }

    // --- Surface

    Contrast contrast() const { return m_contrast; }
    void setContrast(Contrast contrast);
    // Strong (2 points) under the contrast-outline preference or increased contrast, faint
    // otherwise, a little brighter while expanded.
    static Outline outlineFor(bool contrastOutlinePreference, Contrast contrast, bool expanded);
    Outline outline() const;
    // The accent that tints the content.
    QColor tint() const;
    // The whole surface's opacity as drawn now: 0 while the compact panel hides for being idle.
    double surfaceOpacity() const { return m_surfaceOpacity; }

    // --- Content

    // The compact button of the current mode while collapsed; null while expanded.
    MivoCompactButton *compactButton() const;
    // The expanded content while expanded; null while collapsed.
    MivoExpandedFrame *expandedFrame() const;
    // The HUD view while one shows in the collapsed panel; null otherwise.
    MivoCompactHUD *compactHUD() const;
    // Content still fading out.
    QList<QWidget *> outgoingContent() const;
    // Content that has faded out and is kept, hidden, to be shown again by the next change back
    // to its mode: the expanded content and the last compact row.
    QList<QWidget *> keptContent() const;
    // How many pieces of content were built, how many stills of fading content were taken, and
    // how many of those needed new pixels.
    quint64 contentBuilds() const { return m_contentBuilds; }
    quint64 stillTakes() const { return stillCount(&MivoFadeStill::takes, m_droppedTakes); }
    quint64 stillAllocations() const { return stillCount(&MivoFadeStill::allocations, m_droppedAllocations); }
    // The opacity a piece of content (current or outgoing) is drawn at now; none when the
    // widget is not panel content.
    std::optional<double> drawnOpacity(const QWidget *content) const;

    // What the compact row of a mode shows now; none draws nothing.
    struct CompactRow
    {
        enum class Kind { hud, row };
        Kind kind = Kind::row;
        double horizontalPadding = 0;
        bool operator==(const CompactRow &) const = default;
    };
    std::optional<CompactRow> compactRow(const MivoCompactMode &mode) const;
    // The artwork bytes the compact row of a mode decodes, if any.
    std::optional<QByteArray> compactArtworkData(const MivoCompactMode &mode) const;
    // The media's accent: the artwork's colour under the music-colour preference, else the
    // accent preference.
    QColor mediaAccent(const std::optional<QColor> &artworkColor) const;

    // The collapsed panel's spoken label.
    QString compactAccessibilityLabel() const;
    // What a compact row of `mode` would show in the event countdown's coming seconds after
    // `presence` at `now`, should nothing else change; none where it shows no countdown.
    QList<MivoCompactRow::Content> upcomingContents(const MivoCompactMode &mode, const CompactPresence &presence,
                                                    const QDateTime &now);
    // The spoken timer value.
    QString timerAccessibilityText() const;
    // The artwork of the media rows, as the store decoded it; none for other modes, while new
    // bytes decode, or without decodable artwork. The rows are rebuilt when a decode ends.
    std::optional<MivoArtworkThumbnail> compactArtwork(const MivoCompactMode &mode);
    // Whether the artwork of the current bytes is still being decoded.
    bool isDecodingArtwork() const;
    // When the clock row next redraws: the first tick on the next minute, then every 30 s.
    static std::chrono::milliseconds untilNextMinute(const QDateTime &now);
    // The names of the collapsed panel's accessibility actions on offer now, in order.
    QStringList compactAccessibilityActionNames();

    // An activity's spoken name ("Now Playing", "Calendar", "Timer", "Clock").
    static QString activityName(MivoCompactActivity activity);

    // Space left and right of the compact HUD.
    static constexpr double HUDPadding = 18;
    // Symbols of the compact rows that take no font of their own.
    static constexpr double DefaultSymbolSize = 13;
    static constexpr double ExpandedMinimumRadius = 24;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    struct Piece
    {
        QPointer<QWidget> widget;
        MivoPanelMode mode;
        // Stands in for the widget while it is drawn below full opacity.
        MivoFadeStill still;
        QVariantAnimation *animation = nullptr;
        double opacity = 1;
        // None of its playback bars paints a backdrop.
        bool barsPlain = false;
    };

    // The body as drawn for one shape, rectangle and edge; the mask region is made on demand.
    struct Surface
    {
        MivoNotchShape shape;
        QRectF rect;
        Outline edge;
        QPainterPath path;
        mutable std::optional<QRegion> mask;
    };

    void refresh();
    // Only the countdown's text moved on: the rows showing it follow; the panel's shape, layout
    // and opacities stay as they are.
    void refreshCountdown();
    void followSettledState(const MivoPanelMode &mode, bool immediate);
    void replaceContent(const MivoPanelMode &mode);
    Piece makePiece(const MivoPanelMode &mode);
    // The kept piece of a mode, taken out of the kept ones; none when there is none.
    std::optional<Piece> reusePiece(const MivoPanelMode &mode);
    // A piece that has faded out: hidden and kept for its mode, or deleted.
    void keep(Piece piece);
    void dropPiece(Piece &piece);
    void fade(Piece &piece, double to, const std::optional<MivoAnimation> &animation, bool removeWhenDone);
    // still: the stills of the button's piece, taken again when what the row shows changes.
    void updateCompactButton(MivoCompactButton &button, MivoFadeStill *still = nullptr);
    void updateCompactRow(MivoCompactButton &button);
    // What a compact row of `mode` shows for `presence` at `now`.
    MivoCompactRow::Content compactContent(const MivoCompactMode &mode, const CompactPresence &presence,
                                           const QDateTime &now);

    void updateExpandedFrame(MivoExpandedFrame &frame);
    void applyOpacities();
    void placeContent();
    void animateSurface(double target);
    void settleAnimations();
    void stopAnimations();
    // repaintFollows: the caller repaints the view at once (an animation frame).
    void updateWindowShape(bool repaintFollows = false);
    // Shown in the notch panel while that is an opaque window.
    bool inOpaquePanel() const;
    // While the body moves in an opaque panel on X11, the areas a frame changes and the window's
    // cut are sent once per turn of the event loop on a connection of their own (m_frames), not
    // through Qt's repaint, which waits for the X server before every frame.
    bool sendsFramesItself() const;
    // Draws `area` again: with the next frame sent, else through Qt.
    void repaintArea(const QRegion &area);
    void queueFrame();
    void sendFrame();
    // Frames sent apart from Qt are all applied before Qt's connection touches the window again,
    // and Qt, whose backing store holds none of them, draws the whole view once.
    void settleFrames();
    void updateTicks();
    const Surface &surface() const;
    // Lets the playback bars of the settled compact row, and the row itself when nothing else
    // shows over the body, paint the body's black themselves.
    void updateBarsBackdrop();
    // Clips content to the body while the body is smaller than the view.
    void clipContent();
    QRect contentRect(const MivoPanelMode &mode) const;
    bool openFrom(const MivoCompactMode &mode);
    const Piece *findPiece(const QWidget *content) const;
    // A still's counter summed over every piece, those dropped already included.
    quint64 stillCount(quint64 (MivoFadeStill::*count)() const, quint64 dropped) const;

    MivoStore &m_store;
    std::optional<QSizeF> m_cutout;
    Contrast m_contrast = Contrast::standard;

    std::optional<MivoPanelMode> m_settledPresentation;
    std::optional<MivoExpandedSectionPresentation> m_lastExpandedSection;
    std::optional<MivoPanelMode> m_lastMode;
    std::optional<bool> m_lastImmediate;

    Piece m_current;
    std::vector<Piece> m_outgoing;
    std::vector<Piece> m_kept;
    // The compact rows' fonts, asked for on every change of a row.
    FontCache m_fonts;
    quint64 m_contentBuilds = 0;
    quint64 m_droppedTakes = 0;
    quint64 m_droppedAllocations = 0;

    double m_surfaceOpacity = 1;
    double m_surfaceTarget = 1;
    QVariantAnimation *m_surfaceAnimation = nullptr;

    ScheduledTask m_tick;
    int m_tickSeconds = 0;
    MivoWindowShaper m_shaper;
    NotchRegion m_bodyRegion;
    bool m_refreshing = false;
    std::optional<QRectF> m_shownRect;
    bool m_moving = false;
    mutable std::optional<Surface> m_surface;
    MivoNotchBody m_body;
    // What the body was last asked to be drawn with; content repaints itself.
    struct Drawn
    {
        MivoNotchShape shape;
        Outline edge;
        double opacity = 1;
        QRectF body;
        bool operator==(const Drawn &) const = default;
    };
    std::optional<Drawn> m_drawn;
    X11WindowFrames m_frames;
    // The area the next frame draws (this view's coordinates); whether that frame is queued;
    // whether frames were sent since Qt last drew the whole view; whether one is being drawn now.
    QRegion m_frameArea;
    bool m_frameQueued = false;
    bool m_framesSent = false;
    bool m_drawingFrame = false;
    // The window was resized since the body last came to rest. The window manager applies a new
    // size in its own time and the server keeps none of the window's pixels then: frames sent
    // apart from Qt would show the desktop where the body is, so such a motion is drawn by Qt.
    bool m_resizedSinceRest = true;
};
