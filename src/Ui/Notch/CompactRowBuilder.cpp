#include "Ui/Notch/CompactRowBuilder.h"

#include "Base/Clock.h"
#include "Models/MivoDateFormat.h"
#include "Models/MivoPreferences.h"
#include "Store/MivoStore.h"
#include "Ui/Activities/MivoTimerText.h"
#include "Ui/Common/MivoFadeStill.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Notch/CompactAccessibility.h"
#include "Ui/Notch/MivoCompactButton.h"
#include "Ui/Notch/MivoCompactHUD.h"
#include "Ui/Notch/NotchLayout.h"
#include "Ui/Notch/NotchPresentation.h"

namespace {

QString eventCountdown(const MivoEventActivity &activity)
{
    const QString text = MivoNotchStyle::duration(double(activity.remainingSeconds));
    return activity.phase == MivoEventActivity::Phase::startingSoon ? QStringLiteral("in ") + text : text;
}

QColor white() { return QColor(Qt::white); }

} // namespace

CompactRowBuilder::CompactRowBuilder(MivoStore &store, std::optional<QSizeF> cutout,
                                     const NotchPresentation &presentation)
    : m_store(store),
      m_cutout(cutout),
      m_presentation(presentation)
{
}

std::optional<CompactRowBuilder::Row> CompactRowBuilder::compactRow(const MivoCompactMode &mode) const
{
    // The idle panel draws nothing for the mode on screen; a leaving row keeps drawing.
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hidesWhenIdle && m_presentation.compactMode() == mode) {
        return std::nullopt;
    }
    const MivoPreferences &p = m_store.preferences();
    const bool media = p.enableMedia && presence.media.available;
    switch (mode.kind) {
    case MivoCompactMode::Case::hud:
        if (presence.hud && presence.hud->kind == mode.hud) {
            return Row{Row::Kind::hud, HUDPadding};
        }
        return std::nullopt;
    case MivoCompactMode::Case::peek:
        return media ? std::optional(Row{Row::Kind::row, 18}) : std::nullopt;
    case MivoCompactMode::Case::activity:
        switch (mode.activity) {
        case MivoCompactActivity::media:
            return media ? std::optional(Row{Row::Kind::row, 15}) : std::nullopt;
        case MivoCompactActivity::calendar:
            return p.enableCalendar && presence.event ? std::optional(Row{Row::Kind::row, 16}) : std::nullopt;
        case MivoCompactActivity::timer:
            return p.enableTimer && presence.timer.remaining > 0 ? std::optional(Row{Row::Kind::row, 18})
                                                                 : std::nullopt;
        case MivoCompactActivity::clock:
            return Row{Row::Kind::row, 16};
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> CompactRowBuilder::compactArtworkData(const MivoCompactMode &mode) const
{
    const CompactPresence::Media &media = m_store.compactPresence().media;
    const bool mediaMode = mode == MivoCompactMode::forActivity(MivoCompactActivity::media)
        || mode == MivoCompactMode::peek();
    if (!m_store.preferences().enableMedia || !media.available || !mediaMode) {
        return std::nullopt;
    }
    return media.artworkData;
}

std::optional<MivoArtworkThumbnail> CompactRowBuilder::compactArtwork(const MivoCompactMode &mode) const
{
    const std::optional<QByteArray> bytes = compactArtworkData(mode);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return m_store.compactArtwork();
}

QColor CompactRowBuilder::mediaAccent(const std::optional<QColor> &artworkColor) const
{
    if (m_store.preferences().musicColorAccent && artworkColor) {
        QColor colour = *artworkColor;
        colour.setAlphaF(1);
        return colour;
    }
    return m_presentation.tint();
}

void CompactRowBuilder::updateCompactButton(MivoCompactButton &button, MivoFadeStill *still)
{
    // A row shows only what its content says, so its stills hold while the content does, on
    // screen or hidden. A HUD row's are taken again on every update.
    const auto shown = [&button]() -> std::optional<MivoCompactRow::Content> {
        const auto *row = qobject_cast<const MivoCompactRow *>(button.row());
        return row ? std::optional(row->content()) : std::nullopt;
    };
    const std::optional<MivoCompactRow::Content> before = still ? shown() : std::nullopt;
    updateCompactRow(button);
    if (still && (qobject_cast<const MivoCompactHUD *>(button.row()) || shown() != before)) {
        still->refresh();
    }
}

void CompactRowBuilder::updateCompactRow(MivoCompactButton &button)
{
    const MivoCompactMode mode = button.mode();
    const std::optional<Row> row = compactRow(mode);
    if (!m_store.isExpanded() && mode == m_presentation.compactMode()) {
        // Assistive technologies hear of a new name only.
        const QString label = CompactAccessibility::label(m_store);
        if (button.accessibleName() != label) {
            button.setAccessibleName(label);
        }
    }
    if (!row) {
        button.setRow(nullptr, 0);
        return;
    }
    const CompactPresence &presence = m_store.compactPresence();
    if (row->kind == Row::Kind::hud) {
        const QSizeF cutout = NotchLayout::presentationCutout(m_store, m_cutout);
        const MivoHUD &hud = *presence.hud;
        if (auto *view = qobject_cast<MivoCompactHUD *>(button.row())) {
            view->setHUD(hud);
            view->setAccent(m_presentation.tint());
            view->setCenterGap(cutout.width());
            button.setRow(view, row->horizontalPadding);
        } else {
            button.setRow(new MivoCompactHUD(hud, m_presentation.tint(), cutout.width()), row->horizontalPadding);
        }
        return;
    }
    const QDateTime now = m_store.clock().now();
    const MivoCompactRow::Content content = compactContent(mode, presence, now);
    if (auto *view = qobject_cast<MivoCompactRow *>(button.row())) {
        view->setContent(content);
        button.setRow(view, row->horizontalPadding);
        // The countdown's coming seconds are drawn in one go, so that each of them costs next to
        // nothing when it comes.
        if (view->wantsUpcoming()) {
            view->prepare(upcomingContents(mode, presence, now));
        }
    } else {
        button.setRow(new MivoCompactRow(content, m_store.clock(), m_store.scheduler()), row->horizontalPadding);
    }
}

QList<MivoCompactRow::Content>
CompactRowBuilder::upcomingContents(const MivoCompactMode &mode, const CompactPresence &presence, const QDateTime &now)
{
    QList<MivoCompactRow::Content> upcoming;
    if (!presence.showsEventCountdown() || mode.kind != MivoCompactMode::Case::activity) {
        return upcoming;
    }
    // The countdown falls a second a tick while its event keeps its phase; the rest is as now.
    CompactPresence next = presence;
    for (int second = 1; second <= MivoCompactRow::MostPrepared && next.event->remainingSeconds > 1; ++second) {
        --next.event->remainingSeconds;
        upcoming.append(compactContent(mode, next, now.addSecs(second)));
    }
    return upcoming;
}

MivoCompactRow::Content CompactRowBuilder::compactContent(const MivoCompactMode &mode, const CompactPresence &presence,
                                                          const QDateTime &now)
{
    using Content = MivoCompactRow::Content;
    using Item = MivoCompactRow::Item;
    using Line = MivoCompactRow::Line;
    const auto digits = MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits;
    const QSizeF cutout = NotchLayout::presentationCutout(m_store, m_cutout);
    const MivoPreferences &p = m_store.preferences();
    const CompactPresence::Media &media = presence.media;
    const CompactPresence::System &system = presence.system;
    const bool focusOn = p.enableFocus && system.focusOn;
    const std::optional<MivoArtworkThumbnail> artwork = compactArtwork(mode);
    const QColor mediaColour = mediaAccent(artwork ? std::optional(artwork->color()) : std::nullopt);
    const bool systemReducesMotion = m_store.systemReducesMotion();
    const auto artworkItem = [&](double size, double radius) {
        return Item::artworkItem(artwork, media.sourceBundleIdentifier, size, radius, p.reduceMotion,
                                 systemReducesMotion);
    };
    const auto bars = [&] {
        return p.showLiveWaveform ? Item::waveformItem(m_store.waveformPanel(), media.isPlaying, mediaColour)
                                  : Item::barsItem(media.isPlaying, m_presentation.reducesMotion(), mediaColour);
    };

    Content content;
    content.gap = cutout.width();
    if (mode.kind == MivoCompactMode::Case::peek) {
        // Below the notch: artwork, the title over the artist, the playback bars.
        content.layout = Content::Layout::below;
        content.topPadding = cutout.height() + 8;
        content.bottomPadding = 12;
        content.leading.spacing = 10;
        content.leading.items.append(artworkItem(36, 8));
        const QString title = media.title.isEmpty() ? QStringLiteral("Untitled") : media.title;
        const QString subtitle = media.artist.isEmpty() ? media.source : media.artist;
        content.leading.items.append(Item::linesItem(
            {Line{QString(), MivoNotchStyle::metadataLabel(title, 96), m_fonts.system(12, QFont::DemiBold), white()},
             Line{QString(), MivoNotchStyle::metadataLabel(subtitle, 96), m_fonts.system(10, QFont::Medium),
                  MivoNotchStyle::secondary()}},
            3));
        if (p.showPlaybackIndicator) {
            content.leading.items.append(bars());
        }
    } else {
        switch (mode.activity) {
        case MivoCompactActivity::media: {
            content.leading.items.append(artworkItem(23, 6));
            content.trailing.spacing = 8;
            if (focusOn) {
                QColor indigo = MivoNotchStyle::systemIndigo();
                indigo.setAlphaF(0.9f);
                content.trailing.items.append(Item::symbolItem(QStringLiteral("moon.fill"), indigo, 10));
            }
            if (p.showPlaybackIndicator) {
                content.trailing.items.append(bars());
            }
            // The timer and the calendar as small lines beside the media.
            const QFont small = m_fonts.system(9, QFont::Medium, digits);
            QList<Line> lines;
            if (presence.isVisible(MivoCompactActivity::timer)) {
                lines.append(Line{QStringLiteral("timer"), MivoTimerText::textFor(presence.timer, now), small,
                                  MivoNotchStyle::secondary()});
            }
            const std::optional<MivoEventActivity> &event = presence.event;
            if (presence.isVisible(MivoCompactActivity::calendar) && event) {
                lines.append(
                    Line{QStringLiteral("calendar"), eventCountdown(*event), small, MivoNotchStyle::secondary()});
            }
            if (!lines.isEmpty()) {
                content.trailing.items.append(Item::linesItem(lines, 1));
            }
            break;
        }
        case MivoCompactActivity::calendar: {
            const MivoEventActivity &event = *presence.event;
            const bool current = event.phase == MivoEventActivity::Phase::current;
            content.leading.spacing = 7;
            content.leading.items.append(
                Item::symbolItem(current ? QStringLiteral("calendar.badge.clock") : QStringLiteral("calendar"),
                                 MivoNotchStyle::calendarColor(event.event.colorHex), DefaultSymbolSize));
            content.leading.items.append(
                Item::textItem(event.event.title.isEmpty() ? QStringLiteral("Calendar event") : event.event.title,
                               m_fonts.system(10, QFont::Medium), white()));
            content.trailing.items.append(
                Item::textItem(eventCountdown(event), m_fonts.system(11, QFont::DemiBold, digits), white()));
            break;
        }
        case MivoCompactActivity::timer: {
            const MivoTimerState &timer = presence.timer;
            content.leading.items.append(
                Item::symbolItem(timer.running ? QStringLiteral("timer") : QStringLiteral("pause.fill"),
                                 m_presentation.tint(), DefaultSymbolSize));
            content.trailing.items.append(Item::textItem(MivoTimerText::textFor(presence.timer, now),
                                                         m_fonts.system(12, QFont::DemiBold, digits), white()));
            break;
        }
        case MivoCompactActivity::clock:
            content.leading.items.append(Item::textItem(MivoDateFormat::format(now, u"jmm", QString()),
                                                        m_fonts.system(11, QFont::Medium, digits), white()));
            content.trailing.spacing = 5;
            content.trailing.items.append(Item::textItem(MivoDateFormat::format(now, u"EEEd", QString()),
                                                         m_fonts.system(9, QFont::Medium),
                                                         MivoNotchStyle::secondary()));
            // At most one status mark: Focus before the battery.
            if (focusOn) {
                content.trailing.items.append(
                    Item::symbolItem(QStringLiteral("moon.fill"), MivoNotchStyle::systemIndigo(), 9));
            } else if (p.enableBattery && system.batteryShown) {
                content.trailing.items.append(Item::batteryItem(system.batteryPercent, system.charging));
            }
            break;
        }
    }
    return content;
}
