/*
 * Turns a panel mode into a content piece: a widget parented to the view, a still wired to the
 * repaint hook and an idle animation. Later updates tell the two kinds of widget apart by cast and
 * push current presentation or row data into them. A compact button's click comes back through
 * openFrom(), which checks the mode before the store is asked to open.
 */
#include "Ui/Notch/NotchContentFactory.h"

#include "Store/Store.h"
#include "Ui/Notch/CompactAccessibility.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactRowBuilder.h"
#include "Ui/Notch/ExpandedFrame.h"
#include "Ui/Notch/NotchLayout.h"
#include "Ui/Notch/NotchPresentation.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>

#include <utility>

NotchContentFactory::NotchContentFactory(QWidget &view, Store &store, std::optional<QSizeF> cutout,
                                         const NotchPresentation &presentation, CompactRowBuilder &rows, Hooks hooks)
    : m_view(view),
      m_store(store),
      m_cutout(cutout),
      m_presentation(presentation),
      m_rows(rows),
      m_hooks(std::move(hooks))
{
}

NotchContentPieces::Piece NotchContentFactory::make(const PanelMode &mode)
{
    ++m_builds;
    NotchContentPieces::Piece piece;
    piece.mode = mode;
    if (mode.expanded) {
        auto *frame = new ExpandedFrame(m_store, NotchLayout::presentationCutout(m_store, m_cutout).height(), &m_view);
        // A section's own fade, or a new section view, decides anew whether its bars may draw alone.
        QObject::connect(frame, &ExpandedFrame::sectionsChanged, &m_view, [this] { m_hooks.sectionsChanged(); });
        frame->sync(m_presentation.expandedSectionContext(), m_presentation.motionRules().expandedSectionMotion());
        piece.widget = frame;
    } else {
        auto *button = new CompactButton(mode.compact, &m_view);
        // The factory lives inside the view, so a null view means this object is gone too; the
        // click handler tests it before it touches a member.
        const QPointer<QWidget> self(&m_view);
        // Copied, since mode is only a reference to the caller's argument and clicks come after
        // make() has returned.
        const CompactMode compact = mode.compact;
        button->onClick = [this, self, compact] {
            if (self) {
                openFrom(compact);
            }
        };
        button->actions = [store = QPointer<Store>(&m_store)] { return CompactAccessibility::actions(store); };
        piece.widget = button;
        m_rows.updateCompactButton(*button);
    }
    // Content that may be kept fades with the same stills until what it shows changes.
    piece.still.setKept(mode.expanded || mode.compact.kind == CompactMode::Case::activity);
    piece.still.setRepaint([this](const QRect &area) { m_hooks.repaint(area); });
    piece.animation = new QVariantAnimation(&m_view);
    return piece;
}

// A piece whose widget is already deleted fails both casts and is left untouched.
void NotchContentFactory::update(NotchContentPieces::Piece &piece)
{
    if (auto *frame = qobject_cast<ExpandedFrame *>(piece.widget.data())) {
        updateExpandedFrame(*frame);
    } else if (auto *button = qobject_cast<CompactButton *>(piece.widget.data())) {
        m_rows.updateCompactButton(*button, &piece.still);
    }
}

void NotchContentFactory::updateExpandedFrame(ExpandedFrame &frame)
{
    frame.sync(m_presentation.expandedSectionContext(), m_presentation.motionRules().expandedSectionMotion());
}

// mode is what the button was built for, not what is on show now; on a mismatch, or when the panel
// is already expanded, the store is left alone and the result is false.
bool NotchContentFactory::openFrom(const CompactMode &mode)
{
    // A button that is leaving after a change of mode ignores clicks.
    if (m_store.isExpanded() || !(m_presentation.compactMode() == mode)) {
        return false;
    }
    m_store.openCompactActivity();
    return true;
}
