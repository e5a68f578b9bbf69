/*
 * Turns the store's state and preferences into the row a compact button shows. An update first
 * asks compactRow() whether the button's mode has anything to draw, then fills either a HUD view
 * or a row of items whose values compactContent() works out; a view of the right class already in
 * the button is refilled rather than replaced. compactRow() is also the guard for later steps,
 * which dereference the HUD or the event on the strength of its answer. For an event countdown
 * compactContent() runs again on an altered copy of the presence, which gives the row its next
 * seconds ahead of time.
 */
#include "Ui/Notch/CompactRowBuilder.h"

#include "Base/Clock.h"
#include "Models/DateFormat.h"
#include "Models/Preferences.h"
#include "Store/Store.h"
#include "Ui/Activities/TimerText.h"
#include "Ui/Common/FadeStill.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Notch/CompactAccessibility.h"
#include "Ui/Notch/CompactButton.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/Notch/NotchLayout.h"
#include "Ui/Notch/NotchPresentation.h"

namespace {

// Only the startingSoon phase gets the prefix: with 90 seconds remaining it reads "in " and the
// duration text for 90, in another phase that duration text alone.
QString eventCountdown(const EventActivity &activity)
{
    const QString text = NotchStyle::duration(double(activity.remainingSeconds));
    return activity.phase == EventActivity::Phase::startingSoon ? QStringLiteral("in ") + text : text;
}

QColor white() { return QColor(Qt::white); }

} // namespace

CompactRowBuilder::CompactRowBuilder(Store &store, std::optional<QSizeF> cutout, const NotchPresentation &presentation)
    : m_store(store),
      m_cutout(cutout),
      m_presentation(presentation)
{
}

std::optional<CompactRowBuilder::Row> CompactRowBuilder::compactRow(const CompactMode &mode) const
{
    // The idle panel draws nothing for the mode on screen; a leaving row keeps drawing.
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hidesWhenIdle && m_presentation.compactMode() == mode) {
        return std::nullopt;
    }
    const Preferences &p = m_store.preferences();
    const bool media = p.enableMedia && presence.media.available;
    switch (mode.kind) {
    case CompactMode::Case::hud:
        // The HUD present must be of the mode's own kind, so a button set to one kind never shows
        // the values of another. updateCompactRow() dereferences presence.hud without a test of
        // its own because of this one.
        if (presence.hud && presence.hud->kind == mode.hud) {
            return Row{Row::Kind::hud, HUDPadding};
        }
        return std::nullopt;
    case CompactMode::Case::peek:
        return media ? std::optional(Row{Row::Kind::row, 18}) : std::nullopt;
    case CompactMode::Case::activity:
        switch (mode.activity) {
        case CompactActivity::media:
            return media ? std::optional(Row{Row::Kind::row, 15}) : std::nullopt;
        case CompactActivity::calendar:
            // compactContent() dereferences the event in this mode, so a calendar row must not be
            // reported without one.
            return p.enableCalendar && presence.event ? std::optional(Row{Row::Kind::row, 16}) : std::nullopt;
        case CompactActivity::timer:
            // Only the time left counts, not whether the timer runs: a paused timer with time left
            // keeps its row.
            return p.enableTimer && presence.timer.remaining > 0 ? std::optional(Row{Row::Kind::row, 18})
                                                                 : std::nullopt;
        case CompactActivity::clock:
            // The clock depends on no preference or presence, so past the idle test above it has a
            // row in every state.
            return Row{Row::Kind::row, 16};
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> CompactRowBuilder::compactArtworkData(const CompactMode &mode) const
{
    const CompactPresence::Media &media = m_store.compactPresence().media;
    // Peek and the media activity both draw the artwork; the other modes get none, even while
    // media is available.
    const bool mediaMode = mode == CompactMode::forActivity(CompactActivity::media) || mode == CompactMode::peek();
    if (!m_store.preferences().enableMedia || !media.available || !mediaMode) {
        return std::nullopt;
    }
    return media.artworkData;
}

std::optional<ArtworkThumbnail> CompactRowBuilder::compactArtwork(const CompactMode &mode) const
{
    // The bytes are only a gate here, since the picture itself comes from the store. Without the
    // gate a call for the clock or calendar mode could return the media's picture too.
    const std::optional<QByteArray> bytes = compactArtworkData(mode);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return m_store.compactArtwork();
}

QColor CompactRowBuilder::mediaAccent(const std::optional<QColor> &artworkColor) const
{
    if (m_store.preferences().musicColorAccent && artworkColor) {
        // The alpha is forced to 1, so that an artwork colour at alpha 0.4, say, still gives an
        // opaque accent of the same hue.
        QColor colour = *artworkColor;
        colour.setAlphaF(1);
        return colour;
    }
    return m_presentation.tint();
}

void CompactRowBuilder::updateCompactButton(CompactButton &button, FadeStill *still)
{
    // A row shows only what its content says, so its stills hold while the content does, on
    // screen or hidden. A HUD row's are taken again on every update.
    const auto shown = [&button]() -> std::optional<CompactRow::Content> {
        const auto *row = qobject_cast<const CompactRow *>(button.row());
        return row ? std::optional(row->content()) : std::nullopt;
    };
    // Has to be taken before the update, which may refill the same view in place; read afterwards,
    // the row would be compared with itself. It is a copy of the content, so it also stays usable
    // when the update puts another view in the button.
    const std::optional<CompactRow::Content> before = still ? shown() : std::nullopt;
    updateCompactRow(button);
    if (still && (qobject_cast<const CompactHUD *>(button.row()) || shown() != before)) {
        still->refresh();
    }
}

void CompactRowBuilder::updateCompactRow(CompactButton &button)
{
    const CompactMode mode = button.mode();
    const std::optional<Row> row = compactRow(mode);
    // Done before the row is looked at, so a panel that hides its idle row still gets its name.
    // The label is made from the whole store, not from this button's mode, hence only the button
    // of the current mode takes it, and only while collapsed.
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
        const HUD &hud = *presence.hud;
        // A HUD view in place takes every value anew, and passes through setRow() again so that
        // the button gets the padding as well. With another kind of row, or none, in the button,
        // the cast gives null and a new view is made.
        if (auto *view = qobject_cast<CompactHUD *>(button.row())) {
            view->setHUD(hud);
            view->setAccent(m_presentation.tint());
            view->setCenterGap(cutout.width());
            button.setRow(view, row->horizontalPadding);
        } else {
            button.setRow(new CompactHUD(hud, m_presentation.tint(), cutout.width()), row->horizontalPadding);
        }
        return;
    }
    // One reading of the clock serves both the present content and the upcoming ones, so the first
    // upcoming content lies exactly one second after the one shown.
    const QDateTime now = m_store.clock().now();
    const CompactRow::Content content = compactContent(mode, presence, now);
    if (auto *view = qobject_cast<CompactRow *>(button.row())) {
        view->setContent(content);
        // The same view is set again because the padding belongs to the mode: 15 for media, 16 for
        // the calendar and the clock, 18 for the timer and peek.
        button.setRow(view, row->horizontalPadding);
        // The countdown's coming seconds are drawn in one go, so that each of them costs next to
        // nothing when it comes.
        if (view->wantsUpcoming()) {
            view->prepare(upcomingContents(mode, presence, now));
        }
    } else {
        // A new row is given no upcoming contents here; a later update that finds it in place
        // offers them if it wants them.
        button.setRow(new CompactRow(content, m_store.clock(), m_store.scheduler()), row->horizontalPadding);
    }
}

QList<CompactRow::Content> CompactRowBuilder::upcomingContents(const CompactMode &mode, const CompactPresence &presence,
                                                               const QDateTime &now)
{
    QList<CompactRow::Content> upcoming;
    // The loop below dereferences the event, so it relies on showsEventCountdown() being false
    // when there is none.
    if (!presence.showsEventCountdown() || mode.kind != CompactMode::Case::activity) {
        return upcoming;
    }
    // The countdown falls a second a tick while its event keeps its phase; the rest is as now.
    CompactPresence next = presence;
    // With 5 seconds left this yields the contents for 4, 3, 2 and 1, in that order, and stops
    // there because the tick after 1 ends the count. MostPrepared caps a longer countdown. The
    // decrement touches the copy only, never the caller's presence.
    for (int second = 1; second <= CompactRow::MostPrepared && next.event->remainingSeconds > 1; ++second) {
        --next.event->remainingSeconds;
        // The time moves on together with the event, so a timer line beside the countdown is also
        // worked out for that later second.
        upcoming.append(compactContent(mode, next, now.addSecs(second)));
    }
    return upcoming;
}

// Call it only for a mode compactRow() gave a row of items: the calendar dereferences the event,
// and a HUD mode has no branch of its own and would fall into the activities. Preferences, cut-out
// and artwork come from the store and not from `presence`, so the upcoming contents share the
// current ones.
CompactRow::Content CompactRowBuilder::compactContent(const CompactMode &mode, const CompactPresence &presence,
                                                      const QDateTime &now)
{
    using Content = CompactRow::Content;
    using Item = CompactRow::Item;
    using Line = CompactRow::Line;
    const auto digits = Font::Option::Rounded | Font::Option::MonospacedDigits;
    const QSizeF cutout = NotchLayout::presentationCutout(m_store, m_cutout);
    const Preferences &p = m_store.preferences();
    const CompactPresence::Media &media = presence.media;
    const CompactPresence::System &system = presence.system;
    const bool focusOn = p.enableFocus && system.focusOn;
    const std::optional<ArtworkThumbnail> artwork = compactArtwork(mode);
    // Without artwork, or with the music-colour preference off, this is the presentation's tint.
    const QColor mediaColour = mediaAccent(artwork ? std::optional(artwork->color()) : std::nullopt);
    const bool systemReducesMotion = m_store.systemReducesMotion();
    // The preference and the system's setting for reduced motion stay two separate values, since
    // the artwork view takes each through its own setter.
    const auto artworkItem = [&](double size, double radius) {
        return Item::artworkItem(artwork, media.sourceBundleIdentifier, size, radius, p.reduceMotion,
                                 systemReducesMotion);
    };
    // Either choice yields an item of the bars kind, so the layout and the child views find it the
    // same way. Only the plain bars carry the presentation's motion flag.
    const auto bars = [&] {
        return p.showLiveWaveform ? Item::waveformItem(m_store.waveformPanel(), media.isPlaying, mediaColour)
                                  : Item::barsItem(media.isPlaying, m_presentation.reducesMotion(), mediaColour);
    };

    Content content;
    content.gap = cutout.width();
    if (mode.kind == CompactMode::Case::peek) {
        // Below the notch: artwork, the title over the artist, the playback bars.
        content.layout = Content::Layout::below;
        // A cut-out 32 high gives a top padding of 40, which starts the items 8 below it.
        content.topPadding = cutout.height() + 8;
        content.bottomPadding = 12;
        content.leading.spacing = 10;
        content.leading.items.append(artworkItem(36, 8));
        const QString title = media.title.isEmpty() ? QStringLiteral("Untitled") : media.title;
        // The source stands in for a missing artist, so the second line is blank only when both
        // are empty.
        const QString subtitle = media.artist.isEmpty() ? media.source : media.artist;
        content.leading.items.append(Item::linesItem(
            {Line{QString(), NotchStyle::metadataLabel(title, 96), m_fonts.system(12, QFont::DemiBold), white()},
             Line{QString(), NotchStyle::metadataLabel(subtitle, 96), m_fonts.system(10, QFont::Medium),
                  NotchStyle::secondary()}},
            3));
        if (p.showPlaybackIndicator) {
            content.leading.items.append(bars());
        }
    } else {
        switch (mode.activity) {
        case CompactActivity::media: {
            content.leading.items.append(artworkItem(23, 6));
            content.trailing.spacing = 8;
            // Items are laid out from left to right in the order appended: the Focus mark, the
            // bars, then the small lines at the outer edge.
            if (focusOn) {
                QColor indigo = NotchStyle::systemIndigo();
                indigo.setAlphaF(0.9f);
                content.trailing.items.append(Item::symbolItem(QStringLiteral("moon.fill"), indigo, 10));
            }
            if (p.showPlaybackIndicator) {
                content.trailing.items.append(bars());
            }
            // The timer and the calendar as small lines beside the media.
            const QFont small = m_fonts.system(9, QFont::Medium, digits);
            QList<Line> lines;
            if (presence.isVisible(CompactActivity::timer)) {
                lines.append(Line{QStringLiteral("timer"), TimerText::textFor(presence.timer, now), small,
                                  NotchStyle::secondary()});
            }
            const std::optional<EventActivity> &event = presence.event;
            if (presence.isVisible(CompactActivity::calendar) && event) {
                lines.append(Line{QStringLiteral("calendar"), eventCountdown(*event), small, NotchStyle::secondary()});
            }
            // An item without lines would still count in the layout and cost one spacing of 8.
            if (!lines.isEmpty()) {
                content.trailing.items.append(Item::linesItem(lines, 1));
            }
            break;
        }
        case CompactActivity::calendar: {
            // Present because compactRow() reports no calendar row without an event.
            const EventActivity &event = *presence.event;
            const bool current = event.phase == EventActivity::Phase::current;
            content.leading.spacing = 7;
            content.leading.items.append(
                Item::symbolItem(current ? QStringLiteral("calendar.badge.clock") : QStringLiteral("calendar"),
                                 NotchStyle::calendarColor(event.event.colorHex), DefaultSymbolSize));
            content.leading.items.append(
                Item::textItem(event.event.title.isEmpty() ? QStringLiteral("Calendar event") : event.event.title,
                               m_fonts.system(10, QFont::Medium), white()));
            content.trailing.items.append(
                Item::textItem(eventCountdown(event), m_fonts.system(11, QFont::DemiBold, digits), white()));
            break;
        }
        case CompactActivity::timer: {
            // The symbol alone tells a paused timer from a running one; the text comes from the
            // same function in both cases.
            const TimerState &timer = presence.timer;
            content.leading.items.append(
                Item::symbolItem(timer.running ? QStringLiteral("timer") : QStringLiteral("pause.fill"),
                                 m_presentation.tint(), DefaultSymbolSize));
            content.trailing.items.append(Item::textItem(TimerText::textFor(presence.timer, now),
                                                         m_fonts.system(12, QFont::DemiBold, digits), white()));
            break;
        }
        case CompactActivity::clock:
            content.leading.items.append(Item::textItem(DateFormat::format(now, u"jmm", QString()),
                                                        m_fonts.system(11, QFont::Medium, digits), white()));
            content.trailing.spacing = 5;
            content.trailing.items.append(Item::textItem(DateFormat::format(now, u"EEEd", QString()),
                                                         m_fonts.system(9, QFont::Medium), NotchStyle::secondary()));
            // At most one status mark: Focus before the battery.
            if (focusOn) {
                content.trailing.items.append(
                    Item::symbolItem(QStringLiteral("moon.fill"), NotchStyle::systemIndigo(), 9));
            } else if (p.enableBattery && system.batteryShown) {
                content.trailing.items.append(Item::batteryItem(system.batteryPercent, system.charging));
            }
            break;
        }
    }
    return content;
}
