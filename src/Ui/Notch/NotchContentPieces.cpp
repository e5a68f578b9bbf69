#include "Ui/Notch/NotchContentPieces.h"

#include "Ui/Common/OutermostLoop.h"

#include <QtCore/QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int fadeMilliseconds(double seconds) { return int(std::lround(seconds * 1000)); }

QList<QWidget *> widgetsOf(const std::vector<NotchContentPieces::Piece> &pieces)
{
    QList<QWidget *> widgets;
    for (const NotchContentPieces::Piece &piece : pieces) {
        if (piece.widget) {
            widgets.append(piece.widget);
        }
    }
    return widgets;
}

} // namespace

NotchContentPieces::NotchContentPieces(QObject &owner, Hooks hooks) : m_owner(owner), m_hooks(std::move(hooks)) { }

QList<QWidget *> NotchContentPieces::outgoingContent() const { return widgetsOf(m_outgoing); }

QList<QWidget *> NotchContentPieces::keptContent() const { return widgetsOf(m_kept); }

quint64 NotchContentPieces::stillCount(quint64 (FadeStill::*count)() const, quint64 dropped) const
{
    quint64 sum = dropped + (m_current.still.*count)();
    for (const std::vector<Piece> *pieces : {&m_outgoing, &m_kept}) {
        for (const Piece &piece : *pieces) {
            sum += (piece.still.*count)();
        }
    }
    return sum;
}

const NotchContentPieces::Piece *NotchContentPieces::find(const QWidget *content) const
{
    if (content && m_current.widget == content) {
        return &m_current;
    }
    for (const Piece &piece : m_outgoing) {
        if (content && piece.widget == content) {
            return &piece;
        }
    }
    return nullptr;
}

void NotchContentPieces::refreshStills()
{
    m_current.still.refresh();
    for (std::vector<Piece> *pieces : {&m_outgoing, &m_kept}) {
        for (Piece &piece : *pieces) {
            piece.still.refresh();
        }
    }
}

std::optional<NotchContentPieces::Piece> NotchContentPieces::reusePiece(const PanelMode &mode)
{
    const auto found = std::find_if(m_kept.begin(), m_kept.end(),
                                    [&mode](const Piece &piece) { return piece.mode == mode; });
    if (found == m_kept.end()) {
        return std::nullopt;
    }
    Piece piece = *found;
    m_kept.erase(found);
    if (!piece.widget) {
        dropPiece(piece);
        return std::nullopt;
    }
    piece.widget->setEnabled(true);
    piece.opacity = 0;
    m_hooks.update(piece);
    return piece;
}

void NotchContentPieces::keep(Piece piece)
{
    // The expanded content reads the services directly and its sections tell the time; what it
    // showed when it left is not what it shows when it comes back. A compact row shows only what
    // its content says, which is compared when it comes back.
    const bool kept = piece.widget && (piece.mode.expanded || piece.mode.compact.kind == CompactMode::Case::activity);
    if (!kept) {
        dropPiece(piece);
        return;
    }
    piece.widget->hide();
    if (piece.mode.expanded) {
        // Its stills are taken again anyway, but into the same memory: pixels new on every
        // toggle are a few hundred page faults each time.
        piece.still.discard(FadeStill::Memory::reuse);
    }
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->mode.expanded == piece.mode.expanded) {
            dropPiece(*it);
            it = m_kept.erase(it);
        } else {
            ++it;
        }
    }
    m_kept.push_back(piece);
}

void NotchContentPieces::dropPiece(Piece &piece)
{
    m_droppedTakes += piece.still.takes();
    m_droppedAllocations += piece.still.allocations();
    if (piece.animation) {
        piece.animation->disconnect();
        piece.animation->stop();
        piece.animation->deleteLater();
    }
    if (piece.widget) {
        // Later: the widget may be handling the event that ended its fade.
        piece.widget->hide();
        OutermostLoop::deleteLater(piece.widget);
    }
    piece = Piece();
}

void NotchContentPieces::fade(Piece &piece, double to, const std::optional<Animation> &animation, bool removeWhenDone)
{
    QVariantAnimation *runner = piece.animation;
    runner->disconnect();
    runner->stop();
    const QPointer<QWidget> widget = piece.widget;
    const auto finish = [this, widget, runner, removeWhenDone] {
        if (!removeWhenDone) {
            return;
        }
        runner->disconnect();
        const auto found = std::find_if(m_outgoing.begin(), m_outgoing.end(),
                                        [&widget](const Piece &p) { return p.widget == widget; });
        if (found == m_outgoing.end()) {
            return;
        }
        Piece piece = *found;
        m_outgoing.erase(found);
        keep(piece);
        // What stays may now be alone over the body.
        m_hooks.left();
    };
    if (!animation || animation->delay + animation->duration <= 0) {
        piece.opacity = to;
        finish();
        return;
    }
    const double from = piece.opacity;
    const Animation a = *animation;
    runner->setStartValue(0.0);
    runner->setEndValue(1.0);
    runner->setDuration(std::max(1, fadeMilliseconds(a.delay + a.duration)));
    QObject::connect(runner, &QVariantAnimation::valueChanged, &m_owner,
                     [this, widget, from, to, a](const QVariant &value) {
                         const double opacity = from + (to - from) * a.progress(value.toDouble());
                         if (widget && m_current.widget == widget) {
                             m_current.opacity = opacity;
                         } else {
                             for (Piece &p : m_outgoing) {
                                 if (p.widget == widget) {
                                     p.opacity = opacity;
                                 }
                             }
                         }
                         m_hooks.faded();
                     });
    QObject::connect(runner, &QVariantAnimation::finished, &m_owner, finish);
    runner->start();
}

void NotchContentPieces::replace(const PanelMode &mode, const NotchMotion &rules)
{
    // The first content appears as it is; only later changes cross-fade.
    const bool first = !m_current.widget;
    if (m_current.widget) {
        Piece leaving = m_current;
        m_current = Piece();
        leaving.widget->setAttribute(Qt::WA_TransparentForMouseEvents);
        leaving.widget->setEnabled(false);
        leaving.widget->setAccessibleName(QString());
        if (leaving.mode.expanded) {
            // Expanded content comes back taken anew (keep()), never from its arriving still.
            leaving.still.forgetEnabledLook();
        }
        m_outgoing.push_back(leaving);
        const ContentTransition transition = rules.contentTransition(leaving.mode);
        fade(m_outgoing.back(), 0, transition.identity ? std::nullopt : transition.removal, true);
    }
    // At most the newest leaving pieces stay; a burst of changes must not pile up widgets.
    while (m_outgoing.size() > 2) {
        Piece oldest = m_outgoing.front();
        m_outgoing.erase(m_outgoing.begin());
        dropPiece(oldest);
    }

    std::optional<Piece> kept = reusePiece(mode);
    m_current = kept ? *kept : m_hooks.make(mode);
    const ContentTransition transition = rules.contentTransition(mode);
    if (first || transition.identity || !transition.insertion) {
        m_current.opacity = 1;
    } else {
        m_current.opacity = 0;
        fade(m_current, 1, transition.insertion, false);
    }
    m_current.widget->show();
    m_current.widget->raise();
}

void NotchContentPieces::applyOpacities(const PanelPresentation &presentation, double surfaceOpacity, bool moving)
{
    const auto apply = [&](Piece &piece) {
        if (!piece.widget) {
            return;
        }
        const double opacity = presentation.fadeOpacity(piece.mode, piece.opacity) * surfaceOpacity;
        // Fully opaque content paints itself; anything less is a still this view draws. While the
        // body moves around it, content that has arrived stays its still, and content leaving is
        // one from the first frame: the frames' bands cross it.
        piece.still.setHolding(moving);
        piece.still.setLeaving(&piece != &m_current);
        piece.still.apply(piece.widget, opacity);
        const bool input = presentation.acceptsInput(piece.mode) && &piece == &m_current;
        piece.widget->setAttribute(Qt::WA_TransparentForMouseEvents, !input);
    };
    apply(m_current);
    for (Piece &piece : m_outgoing) {
        apply(piece);
    }
}

void NotchContentPieces::clipTo(const QRect &body)
{
    const auto clip = [&body](QWidget *widget) {
        if (!widget) {
            return;
        }
        const QRect area = widget->geometry();
        if (body.contains(area)) {
            if (!widget->mask().isEmpty()) {
                widget->clearMask();
            }
            return;
        }
        const QRegion visible = QRegion(body.intersected(area).translated(-area.topLeft()));
        if (widget->mask() != visible) {
            // An empty mask would show everything: a sliver of one pixel hides it instead.
            widget->setMask(visible.isEmpty() ? QRegion(0, 0, 1, 1) : visible);
        }
    };
    clip(m_current.widget);
    for (Piece &piece : m_outgoing) {
        clip(piece.widget);
    }
}
