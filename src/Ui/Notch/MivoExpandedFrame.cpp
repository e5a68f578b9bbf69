/*
 * Builds the content of the expanded panel for one section. The constructor stacks the section's
 * surface over the indicator row, and makeSection() picks the surface from the stored identity: a
 * media surface, a prompt leading to the settings when there is no tab, or an empty surface
 * carrying the tab's symbol and title. The static title() and symbol() depend on the section alone
 * and need no frame.
 */
#include "Ui/Notch/MivoExpandedFrame.h"

#include "Services/Media/MediaController.h"
#include "Store/MivoStore.h"
#include "Ui/Common/MivoEmptySurface.h"
#include "Ui/Media/MivoMediaSurface.h"
#include "Ui/System/MivoSystemIndicators.h"
#include "Platform/Workspace.h"

#include <QtCore/QPointer>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

MivoExpandedFrame::MivoExpandedFrame(MivoStore &store, const MivoExpandedSectionIdentity &identity, double topInset,
                                     QWidget *parent)
    : QWidget(parent),
      m_identity(identity)
{
    auto *layout = new QVBoxLayout(this);
    // The inset is rounded up so that content never reaches into the notch: 32.5 gives a top
    // margin of 33 + 6 = 39.
    layout->setContentsMargins(HorizontalPadding, int(std::ceil(topInset)) + 6, HorizontalPadding, 6);
    layout->setSpacing(6);
    // Reads m_identity, which the initialiser list has already set. Stretch 1 then gives the
    // surface the height the fixed indicator row leaves.
    m_section = makeSection(store);
    layout->addWidget(m_section, 1);
    auto *indicators = new MivoSystemIndicators(store.system(), store.preferences(), this);
    indicators->setFixedHeight(ControlRowHeight);
    layout->addWidget(indicators, 0, Qt::AlignLeft | Qt::AlignVCenter);
}

QString MivoExpandedFrame::title(const MivoExpandedSection &section)
{
    if (!section.tab) {
        return QString();
    }
    // The duo flag changes the title for the media tab only; on other tabs it is ignored.
    if (*section.tab == MivoTab::media && section.duo) {
        return QStringLiteral("Media & Calendar");
    }
    QString raw = toString(*section.tab);
    // Requires the tab's text to be non-empty, as its first character is read and replaced.
    raw[0] = raw.at(0).toUpper();
    return raw;
}

QString MivoExpandedFrame::symbol(const MivoExpandedSection &section)
{
    if (!section.tab) {
        return QStringLiteral("sparkle");
    }
    switch (*section.tab) {
    case MivoTab::media:
        return QStringLiteral("music.note");
    case MivoTab::calendar:
        return QStringLiteral("calendar");
    case MivoTab::files:
        return QStringLiteral("tray");
    case MivoTab::timer:
        return QStringLiteral("timer");
    }
    return QString();
}

QWidget *MivoExpandedFrame::makeSection(MivoStore &store)
{
    const MivoExpandedSection &section = m_identity.section;
    if (!section.tab) {
        // The callback does nothing once the frame is destroyed, because the guard turns null. The
        // store is held by plain pointer, which relies on it outliving the frame.
        const QPointer<QWidget> guard(this);
        MivoStore *owner = &store;
        return new MivoEmptySurface(
            symbol(section), QStringLiteral("Your quiet space"),
            QStringLiteral("Choose what appears here in Settings."), QStringLiteral("Open Settings"),
            [guard, owner] {
                if (guard) {
                    owner->openSettings();
                }
            },
            this);
    }
    const MivoPreferences &p = store.preferences();
    if (*section.tab == MivoTab::media) {
        // Either source is enough to reduce motion. The workspace may be null, in which case the
        // preference alone decides. The value is read once, when the surface is built.
        const bool reduce = p.reduceMotion
            || (store.platform().workspace && store.platform().workspace->shouldReduceMotion());
        return new MivoMediaSurface(store.media(), store.system(), store.waveform(), p.showPlaybackIndicator,
                                    p.showLiveWaveform, section.duo, false, p.musicColorAccent, reduce, this);
    }
    return new MivoEmptySurface(symbol(section), title(section), QString(), std::nullopt, nullptr, this);
}
