#pragma once

#include "Ui/Common/FadeStill.h"
#include "Ui/Notch/NotchMotion.h"
#include "Ui/Notch/PanelPresentation.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

// The notch panel's content as it cross-fades between presentations: the piece on show, the
// pieces still fading out (at most two), and those that have faded out and are kept, hidden, to
// be shown again by the next change back to their mode. The view builds the content and draws
// the stills; this keeps the pieces' life and their fades.
//
// Main thread only; it lives inside the view that owns the widgets and the animations.
class NotchContentPieces final
{
public:
    struct Piece
    {
        QPointer<QWidget> widget;
        PanelMode mode;
        // Stands in for the widget while it is drawn below full opacity.
        FadeStill still;
        QVariantAnimation *animation = nullptr;
        double opacity = 1;
        // None of its playback bars paints a backdrop.
        bool barsPlain = false;
    };

    // What the view does for its pieces.
    struct Hooks
    {
        // Builds new content for a mode, with a runner for its fades.
        std::function<Piece(const PanelMode &)> make;
        // Brings content shown again up to date.
        std::function<void(Piece &)> update;
        // A fade moved on: the opacities are drawn anew.
        std::function<void()> faded;
        // A piece has left: what stays may now be alone over the body.
        std::function<void()> left;
    };

    // owner: the view, the context of the fades' connections.
    NotchContentPieces(QObject &owner, Hooks hooks);

    Piece &current() { return m_current; }
    const Piece &current() const { return m_current; }
    std::vector<Piece> &outgoing() { return m_outgoing; }
    const std::vector<Piece> &outgoing() const { return m_outgoing; }

    // Content still fading out.
    QList<QWidget *> outgoingContent() const;
    // Content that has faded out and is kept, hidden.
    QList<QWidget *> keptContent() const;
    // The current or outgoing piece showing content; null when the widget is not panel content.
    const Piece *find(const QWidget *content) const;
    // How many stills of fading content were taken, and how many of those needed new pixels,
    // over every piece, those dropped already included.
    quint64 stillTakes() const { return stillCount(&FadeStill::takes, m_droppedTakes); }
    quint64 stillAllocations() const { return stillCount(&FadeStill::allocations, m_droppedAllocations); }
    // The content takes new colours: no still shows it any more.
    void refreshStills();

    // Makes mode's content the current piece, kept or new, fading by rules; the piece on show
    // fades out.
    void replace(const PanelMode &mode, const NotchMotion &rules);
    // Draws each piece at its fade's opacity under the presentation, times surfaceOpacity.
    // moving: the body moves around the content.
    void applyOpacities(const PanelPresentation &presentation, double surfaceOpacity, bool moving);
    // Clips content to body while the body is smaller than the view.
    void clipTo(const QRect &body);

private:
    // The kept piece of a mode, taken out of the kept ones; none when there is none.
    std::optional<Piece> reusePiece(const PanelMode &mode);
    // A piece that has faded out: hidden and kept for its mode, or deleted.
    void keep(Piece piece);
    void dropPiece(Piece &piece);
    void fade(Piece &piece, double to, const std::optional<Animation> &animation, bool removeWhenDone);
    quint64 stillCount(quint64 (FadeStill::*count)() const, quint64 dropped) const;

    QObject &m_owner;
    Hooks m_hooks;
    Piece m_current;
    std::vector<Piece> m_outgoing;
    std::vector<Piece> m_kept;
    quint64 m_droppedTakes = 0;
    quint64 m_droppedAllocations = 0;
};
