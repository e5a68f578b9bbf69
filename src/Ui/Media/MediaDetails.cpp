/*
 * Builds the title, subtitle and badges beside the artwork, and the entries of the playback menu.
 * The constructor creates the two text lines and an empty badge row once; render() then
 * reconfigures the lines in place but rebuilds the badges from nothing. The texts come from static
 * helpers that touch no widget, so the badge, its accessible name and the menu share one way of
 * writing a speed. The menu is separate from render(): it is built when its button is clicked,
 * from the panel's state at that moment, and its actions hold a guarded pointer to the panel.
 */
#include "Ui/Media/MediaDetails.h"

#include "Store/MediaPanel.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/InactiveWindowToolTip.h"
#include "Ui/Common/LayoutRows.h"
#include "Ui/Common/LockLabel.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/ToolTip.h"
#include "Ui/Media/ScrollingMediaText.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace {

// The explicit mark: a white "E" on a faint rounded tile.
QLabel *explicitBadge(QWidget *parent)
{
    auto *badge = new QLabel(QStringLiteral("E"), parent);
    badge->setTextFormat(Qt::PlainText);
    badge->setFont(Font::system(9, QFont::Bold));
    badge->setStyleSheet(QStringLiteral("QLabel { color: rgba(255,255,255,204); background: rgba(255,255,255,31);"
                                        " border-radius: 2px; padding: 1px 3px; }"));
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    badge->setAccessibleName(QStringLiteral("Explicit content"));
    badge->setToolTip(QStringLiteral("The player marks this item as explicit."));
    return badge;
}

// A compressible badge has the Preferred policy and may shrink below its size hint when the row is
// narrow; the others are Fixed and keep their width. Only the audio format, whose text comes from
// the player, is made compressible by render().
LockLabel *textBadge(const QString &text, const QString &symbol, const QFont &font, const QColor &color,
                     bool compressible, QWidget *parent)
{
    auto *badge = new LockLabel(text, symbol, font, color, parent);
    badge->setSizePolicy(compressible ? QSizePolicy::Preferred : QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

} // namespace

MediaDetails::MediaDetails(const Clock &clock, Scheduler &scheduler, bool condensed, bool locked, QWidget *parent)
    : QWidget(parent),
      m_condensed(condensed),
      m_locked(locked)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Ignored leaves the width hint out of the layout, so a long title cannot widen the header:
    // the column takes the width it is given and the lines have to fit into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *column = LayoutRows::column(5, this);
    m_title = new ScrollingMediaText(clock, scheduler, this);
    column->addWidget(m_title);
    m_subtitle = new ScrollingMediaText(clock, scheduler, this);
    column->addWidget(m_subtitle);
    // Only the notice, and only while the line shows less than the whole of it (cut with "…", or
    // the hint in place of the reason).
    m_noticeTip = new InactiveWindowToolTip(m_subtitle);
    // Reads m_noticeHelp when it is called, so it follows the latest render() without being set
    // again. The first test also keeps an empty optional from being dereferenced.
    m_noticeTip->wanted = [this] { return m_noticeHelp && m_subtitle->shownText() != *m_noticeHelp; };
    m_badgeRow = new QWidget(this);
    // The layout is made without a parent; setLayout() below hands it to m_badgeRow, which owns it
    // from then on.
    m_badges = LayoutRows::row(6);
    m_badgeRow->setLayout(m_badges);
    column->addWidget(m_badgeRow);
}

MediaDetails::~MediaDetails() = default;

QString MediaDetails::titleText(const MediaState &state)
{
    return state.title.isEmpty() ? QStringLiteral("Untitled") : state.title;
}

MediaDetails::Subtitle MediaDetails::subtitle(const MediaState &state, const std::optional<QString> &errorMessage,
                                              bool openPlayerFailed, bool locked)
{
    // The lock test comes before the others, so on the lock screen neither the text nor the help
    // carries the reason of the failure. Off the lock screen the reason is in the help both times,
    // even when the line shows only the hint.
    if (errorMessage) {
        if (locked)
            return {QStringLiteral("Playback controls unavailable"), std::nullopt, true};
        // When opening the player is what failed, the hint would send the user back to it: the
        // reason itself shows instead.
        if (openPlayerFailed)
            return {*errorMessage, *errorMessage, true};
        return {QStringLiteral("Open player to retry controls"), *errorMessage, true};
    }
    return {state.artist.isEmpty() ? state.source : state.artist, std::nullopt, false};
}

QString MediaDetails::speedNumber(double speed, const QLocale &locale)
{
    QLocale plain = locale;
    // Changes only the local copy of the locale. Without it a speed of 1000 would be written with
    // a group separator, such as "1,000". FloatingPointShortest then drops needless zeros: 1.0
    // gives "1" and 1.25 gives "1.25".
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(speed, 'f', QLocale::FloatingPointShortest);
}

QString MediaDetails::speedBadgeText(double speed, const QLocale &locale)
{
    // Rounds to hundredths: 1.333 becomes 133.3, then 133, then 1.33, and shows as "1.33×".
    const double rounded = std::round(speed * 100) / 100;
    // Negative zero also equals 0, so this replaces it by a plain zero: -0.001 rounds to -0.0 and
    // would otherwise show with a minus sign.
    return speedNumber(rounded == 0 ? 0.0 : rounded, locale) + QStringLiteral("×");
}

QList<QWidget *> MediaDetails::badges() const
{
    QList<QWidget *> shown;
    for (int i = 0; i < m_badges->count(); ++i) {
        // The stretch at the end of the row is a layout item without a widget, so widget() is null
        // for it and it is skipped.
        if (QWidget *widget = m_badges->itemAt(i)->widget(); widget && !widget->isHidden())
            shown.append(widget);
    }
    return shown;
}

void MediaDetails::render(const MediaState &state, const std::optional<QString> &errorMessage, bool openPlayerFailed,
                          bool reduceMotion)
{
    m_title->configure(titleText(state), m_condensed ? 12 : 15, QFont::DemiBold, QColor(Qt::white), reduceMotion);
    const Subtitle line = subtitle(state, errorMessage, openPlayerFailed, m_locked);
    // An ordinary line clears the stored help, so the tooltip's test never compares the subtitle
    // with the reason of an earlier failure. The lock screen's notice has no help either, and so
    // shows no tooltip.
    m_noticeHelp = line.notice ? line.help : std::nullopt;
    // The opaque grey matches the secondary colour only over the black panel; the lock screen's
    // card lets the wallpaper through, so there the see-through secondary keeps its contrast.
    const QColor secondary = m_locked ? NotchStyle::secondary() : NotchStyle::secondaryNative();
    // The failure notice never scrolls.
    m_subtitle->configure(line.text, m_condensed ? 10 : 11, QFont::Medium,
                          line.notice ? NotchStyle::systemOrange() : secondary, line.notice || reduceMotion, line.help);

    // Must come before the badges are added: the badges and the stretch of the last render would
    // otherwise stay in front of the new ones.
    LayoutRows::clear(m_badges);
    // The flag is optional; a player that does not say whether the item is explicit gets no badge.
    // The live flag below is treated the same way.
    if (state.isExplicit.value_or(false))
        m_badges->addWidget(explicitBadge(m_badgeRow));
    if (state.audioFormat && !state.audioFormat->isEmpty()) {
        auto *format = textBadge(NotchStyle::metadataLabel(*state.audioFormat, 32), QString(),
                                 Font::system(8, QFont::DemiBold), NotchStyle::secondary(), true, m_badgeRow);
        format->setAccessibleName(format->text());
        format->setToolTip(ToolTip::plain(NotchStyle::metadataLabel(*state.audioFormat, 160)));
        m_badges->addWidget(format);
    }
    if (state.isLive.value_or(false)) {
        auto *live = textBadge(QStringLiteral("LIVE"), QStringLiteral("dot.radiowaves.left.and.right"),
                               Font::system(8, QFont::Bold), NotchStyle::systemRed(), false, m_badgeRow);
        live->setAccessibleName(QStringLiteral("Live stream"));
        live->setToolTip(QStringLiteral("Live-stream status supplied by the player"));
        m_badges->addWidget(live);
    }
    // Both are needed: a speed may be known for a player that cannot change it, and a player that
    // can change it may not have reported one yet.
    if (state.playbackSpeed && state.supportsPlaybackSpeed) {
        auto *speed = textBadge(speedBadgeText(*state.playbackSpeed), QString(), Font::system(9, QFont::DemiBold),
                                NotchStyle::secondary(), false, m_badgeRow);
        // The accessible name takes the speed without the badge's rounding: 1.333 shows as "1.33×"
        // but is named "Playback speed 1.333 times".
        speed->setAccessibleName(QStringLiteral("Playback speed ") + speedNumber(*state.playbackSpeed)
                                 + QStringLiteral(" times"));
        m_badges->addWidget(speed);
    }
    m_badges->addStretch(1);
    for (QWidget *badge : badges())
        badge->show();
    // The stretch alone makes the count 1, so more than 1 means at least one badge. Hiding the
    // empty row also removes the column's spacing above it.
    m_badgeRow->setVisible(m_badges->count() > 1);
}

QList<MediaDetails::MenuEntry> MediaDetails::menuEntries(MediaPanel &media, const MediaState &state)
{
    QList<MenuEntry> entries;
    // An entry can be chosen after the panel has been destroyed; the guarded pointer is then null
    // and the entry does nothing.
    const QPointer<MediaPanel> target(&media);
    // Wraps a MediaPanel method that takes no arguments into an action with the null check, so the
    // simple entries need not repeat it.
    const auto call = [target](void (MediaPanel::*operation)()) {
        return [target, operation] {
            if (target)
                (target.data()->*operation)();
        };
    };
    if (state.supportsFavorite) {
        entries.append({.title = state.isFavorited.value_or(false) ? QStringLiteral("Remove Favorite")
                                                                   : QStringLiteral("Favorite"),
                        .run = call(&MediaPanel::toggleFavorite)});
    }
    if (state.supportsCopyLink)
        entries.append(
            {.title = QStringLiteral("Copy Track Link"), .run = call(&MediaPanel::copyLink), .runsInClick = true});
    if (state.supportsPlaybackSpeed && state.contentItemIdentifier) {
        // The identifiers of this render go with the choice, so a choice for an item that has
        // since changed is refused by the controller.
        MenuEntry speeds{.title = QStringLiteral("Playback Speed")};
        const QString source = state.sourceBundleIdentifier;
        const QString item = *state.contentItemIdentifier;
        for (const double speed : state.supportedPlaybackSpeeds) {
            // Compares with a small tolerance, because the same speed may reach the two fields
            // with different precision: 1.1 kept as a float is about 1.10000002 and still matches
            // 1.1. Without a known current speed no entry is checked.
            const bool current = state.playbackSpeed && std::abs(speed - *state.playbackSpeed) < 0.000001;
            speeds.children.append({.title = speedNumber(speed) + QStringLiteral("×"),
                                    .checked = current,
                                    .run = [target, speed, source, item] {
                                        if (target)
                                            target->setPlaybackSpeed(speed, source, item);
                                    }});
        }
        entries.append(speeds);
    }
    entries.append({.title = QStringLiteral("Open Player"), .run = call(&MediaPanel::openPlayer)});
    return entries;
}

IconButton *MediaDetails::makeActionsButton(MediaPanel &media, QWidget *parent)
{
    auto *button = new IconButton(QStringLiteral("ellipsis.circle"), QStringLiteral("More playback actions"), 13, true,
                                  parent);
    const QPointer<MediaPanel> target(&media);
    // The button is the connection's context object, so the connection ends with the button.
    // Building the menu inside the click gives its entries the identifiers and speeds of the
    // current item, not of the item playing when the button was made.
    QObject::connect(button, &IconButton::clicked, button, [button, target] {
        if (!target)
            return;
        // The point (0, height) is the button's lower left corner, so the menu opens below it.
        PanelMenu::popup(PanelMenu::make(menuEntries(*target, target->state()), button),
                         button->mapToGlobal(QPoint(0, button->height())));
    });
    return button;
}
