/*
 * Shows the expanded panel: an area for the current section above a control row with the
 * indicators or a HUD message, the bell and the menu button. sync takes each new context, swaps
 * sections when the identity changes, starts their fades and refreshes the row. Two pieces hold
 * the state, the active section and the one fading out; the fades only write a piece's opacity,
 * and applySections carries it to the widgets and their stills, which paintEvent draws. Replaced
 * sections are hidden at once but deleted later, because one of them may still be handling the
 * event that led here.
 */
#include "Ui/Notch/ExpandedFrame.h"

#include "Store/Store.h"
#include "Ui/Activities/FileSurface.h"
#include "Ui/Activities/NotificationButton.h"
#include "Ui/Activities/TimerSurface.h"
#include "Ui/Calendar/CalendarView.h"
#include "Ui/Common/EmptySurface.h"
#include "Ui/Common/Font.h"
#include "Ui/Common/IconButton.h"
#include "Ui/Common/NotchStyle.h"
#include "Ui/Common/OutermostLoop.h"
#include "Ui/Common/PanelMenu.h"
#include "Ui/Common/SymbolLabel.h"
#include "Ui/Media/MediaSurface.h"
#include "Ui/Notch/CompactHUD.h"
#include "Ui/System/SystemIndicators.h"

#include <QtCore/QEvent>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

ExpandedFrame::ExpandedFrame(Store &store, double topInset, QWidget *parent) : QWidget(parent), m_store(store)
{
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    // The inset is rounded up so that content never starts inside it, and a negative one counts as
    // zero: 32.5 becomes 33 plus TopSpacing.
    column->setContentsMargins(HorizontalPadding, int(std::ceil(std::max(0.0, topInset))) + TopSpacing,
                               HorizontalPadding, BottomPadding);
    column->setSpacing(0);

    m_area = new QWidget(this);
    auto *stack = new QStackedLayout(m_area);
    // All widgets of the stack may be visible together, which the cross-fade needs; the default
    // mode would show only the current one.
    stack->setStackingMode(QStackedLayout::StackAll);
    column->addWidget(m_area, 1);
    column->addSpacing(SectionBottomPadding);

    m_controlRow = new QWidget(this);
    m_controlRow->setFixedHeight(ControlRowHeight);
    m_controlLayout = new QHBoxLayout(m_controlRow);
    m_controlLayout->setContentsMargins(0, 0, 0, 0);
    m_controlLayout->setSpacing(ControlRowSpacing);
    column->addWidget(m_controlRow);

    m_indicators = new SystemIndicators(store.systemPanel(), store.preferences(), m_controlRow);
    m_controlLayout->addWidget(m_indicators, 0, Qt::AlignVCenter);
    // The stretch pushes the bell and the menu button to the right end, leaving the left end to
    // the indicators or the HUD label.
    m_controlLayout->addStretch(1);
    m_bell = new NotificationButton(store.notificationsPanel(), store.clock(), store.scheduler(), m_controlRow);
    m_bell->setFixedHeight(ControlRowHeight);
    m_controlLayout->addWidget(m_bell, 0, Qt::AlignVCenter);
    m_menuButton = new IconButton(QStringLiteral("ellipsis"), QStringLiteral("Tessaryn sections and settings"), 14,
                                  false, m_controlRow);
    m_menuButton->setFixedSize(24, ControlRowHeight);
    m_controlLayout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    // The menu is built anew on each click, so it reflects the tabs and preferences of that
    // moment. It opens at the button's lower left corner.
    connect(m_menuButton, &IconButton::clicked, this,
            [this] { PanelMenu::popup(makeMenu(this), m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()))); });
}

// Null when there is no active section or when it is not the file section, as the cast fails in
// both cases.
FileSurface *ExpandedFrame::fileSection() const { return qobject_cast<FileSurface *>(m_active.widget.data()); }

bool ExpandedFrame::event(QEvent *event)
{
    // The whole frame accepts drops, margins and control row included, and hands them to the file
    // section if that is active. Otherwise the event is ignored, so the drag is refused here.
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
        if (FileSurface *files = fileSection())
            files->takeDrag(event);
        else
            event->ignore();
        return true;
    default:
        return QWidget::event(event);
    }
}

ExpandedFrame::~ExpandedFrame()
{
    // The runners are children of this object and are destroyed only after its members, while
    // their handlers use both pieces. Disconnecting before stopping keeps a handler from running
    // during teardown.
    for (Piece *piece : {&m_active, &m_outgoing}) {
        if (piece->animation) {
            piece->animation->disconnect();
            piece->animation->stop();
        }
    }
}

QString ExpandedFrame::title(const ExpandedSection &section)
{
    if (!section.tab) {
        return QString();
    }
    // The duo layout shows the calendar beside the media, so its title names both.
    if (*section.tab == Tab::media && section.duo) {
        return QStringLiteral("Media & Calendar");
    }
    QString raw = toString(*section.tab);
    // Only the first letter is raised, so the tab's name must not be empty.
    raw[0] = raw.at(0).toUpper();
    return raw;
}

QString ExpandedFrame::symbol(const ExpandedSection &section)
{
    if (!section.tab) {
        return QStringLiteral("sparkle");
    }
    switch (*section.tab) {
    case Tab::media:
        return QStringLiteral("music.note");
    case Tab::calendar:
        return QStringLiteral("calendar");
    case Tab::files:
        return QStringLiteral("tray");
    case Tab::timer:
        return QStringLiteral("timer");
    }
    return QString();
}

QString ExpandedFrame::hudText(const HUD &hud)
{
    // The value is optional: without one the title stands alone, with no trailing space.
    return hud.value ? hud.title + QLatin1Char(' ') + CompactHUD::percentageText(*hud.value) : hud.title;
}

QString ExpandedFrame::hudHelp(const HUD &hud)
{
    QStringList parts;
    // Empty parts are skipped, so the separator appears only between two texts: "Volume" and
    // "Speakers" give "Volume · Speakers", a missing subtitle just "Volume".
    for (const QString &part : {hud.title, hud.subtitle}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

bool ExpandedFrame::reducesMotion() const { return m_store.reducesMotion(); }

// --- Sections

QWidget *ExpandedFrame::makeMedia(bool condensed)
{
    const Preferences &p = m_store.preferences();
    // These preferences are read once, at construction. A later change reaches the surface through
    // sectionOptions, which makes sync build the section again.
    auto *surface = new MediaSurface(m_store.mediaPanel(), m_store.systemPanel(), m_store.waveformPanel(),
                                     p.showPlaybackIndicator, p.showLiveWaveform, condensed, false, p.musicColorAccent,
                                     p.reduceMotion);
    surface->setSystemReduceMotion(m_store.systemReducesMotion());
    return surface;
}

QWidget *ExpandedFrame::makeCalendar(bool condensed)
{
    return new CalendarView(m_store.calendarPanel(), m_store.clock(), m_store.platform().urlOpener, condensed);
}

// The section comes back without a parent. The caller must give it one and add it to the stack, as
// sync and rebuildActive do.
QWidget *ExpandedFrame::makeSection(const ExpandedSection &section)
{
    if (!section.tab) {
        // The button's callback holds a guarded pointer, so it does nothing once the frame is
        // gone.
        const QPointer<ExpandedFrame> self(this);
        return new EmptySurface(symbol(section), QStringLiteral("Your quiet space"),
                                QStringLiteral("Choose what appears here in Settings."),
                                QStringLiteral("Open Settings"), [self] {
                                    if (self) {
                                        self->m_store.openSettings();
                                    }
                                });
    }
    switch (*section.tab) {
    case Tab::media: {
        if (!section.duo) {
            return makeMedia(false);
        }
        auto *duo = new QWidget;
        auto *row = new QHBoxLayout(duo);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(DuoSpacing);
        // Both halves have a stretch of 1 and share the width left beside the one pixel rule and
        // the spacing.
        row->addWidget(makeMedia(true), 1);
        auto *rule = new QWidget(duo);
        rule->setObjectName(QStringLiteral("duoRule"));
        rule->setFixedWidth(1);
        // A plain widget does not paint its palette's window colour by itself; this makes the rule
        // visible.
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, QColor::fromRgbF(1, 1, 1, 0.09f));
        rule->setPalette(palette);
        row->addWidget(rule);
        row->addWidget(makeCalendar(true), 1);
        return duo;
    }
    case Tab::calendar:
        return makeCalendar(false);
    case Tab::files:
        return new FileSurface(m_store.trayPanel());
    case Tab::timer:
        return new TimerSurface(m_store.timerPanel(), m_store.clock(), m_store.scheduler(),
                                NotchStyle::accent(m_store.preferences().accent), reducesMotion());
    }
    // Callers use the result unchecked, so a tab value outside the cases still yields a widget.
    return new QWidget;
}

// Empties a piece, whether or not it holds anything. The runner is deleted later rather than here,
// because the end of a fade calls this from the runner's own finished signal.
void ExpandedFrame::drop(Piece &piece)
{
    if (piece.animation) {
        piece.animation->disconnect();
        piece.animation->stop();
        piece.animation->deleteLater();
    }
    if (piece.widget) {
        // Later: the section may be handling the event that replaced it.
        piece.widget->hide();
        static_cast<QStackedLayout *>(m_area->layout())->removeWidget(piece.widget);
        OutermostLoop::deleteLater(piece.widget);
    }
    // The reset also clears the identity, opacity and still, so nothing of the old section carries
    // over to the next one put here.
    piece = Piece();
}

// Moves a piece's opacity to `to`, starting from where it is now, so a section that is replaced
// while still fading in leaves from that point without a jump. From 0.4 to 0, half the progress
// gives 0.2.
void ExpandedFrame::fade(Piece &piece, double to, const std::optional<Animation> &motion)
{
    if (!piece.animation) {
        piece.animation = new QVariantAnimation(this);
    }
    QVariantAnimation *runner = piece.animation;
    // The runner may still carry the handlers of an earlier fade, which would write opacities
    // towards the old target.
    runner->disconnect();
    runner->stop();
    // Without motion the value is set at once and no finished signal follows, so the caller has to
    // remove a section that ends at zero; sync does.
    if (!motion || motion->delay + motion->duration <= 0) {
        piece.opacity = to;
        return;
    }
    const double from = piece.opacity;
    const Animation a = *motion;
    // The handlers remember the widget, not the piece, because sync moves a section from active to
    // outgoing. They look up which piece holds it when they run.
    const QPointer<QWidget> widget = piece.widget;
    runner->setStartValue(0.0);
    runner->setEndValue(1.0);
    // Seconds become milliseconds: a delay of 0.1 and a duration of 0.25 run for 350 ms. At least
    // 1 ms remains when a tiny time rounds to zero.
    runner->setDuration(std::max(1, int(std::lround((a.delay + a.duration) * 1000))));
    connect(runner, &QVariantAnimation::valueChanged, this, [this, widget, from, to, a](const QVariant &value) {
        const double opacity = from + (to - from) * a.progress(value.toDouble());
        for (Piece *p : {&m_active, &m_outgoing}) {
            // The null check matters: once the widget is deleted the guarded pointer is null too,
            // and would match an empty piece.
            if (p->widget && p->widget == widget) {
                p->opacity = opacity;
            }
        }
        applySections();
    });
    connect(runner, &QVariantAnimation::finished, this, [this, widget] {
        // A section that has faded out is gone.
        if (m_outgoing.widget && m_outgoing.widget == widget) {
            drop(m_outgoing);
            // With the outgoing section gone the frame may have just settled, and no further
            // animation step would report it.
            noteSections();
        }
    });
    runner->start();
}

// Joins the settings that sections take when they are built into one string that is cheap to
// compare, flags as 1 or 0. A new setting passed to a section's constructor has to be added here
// too, or a change of it would not reach the section on screen.
QString ExpandedFrame::sectionOptions() const
{
    const Preferences &p = m_store.preferences();
    return QStringList{QString::number(p.showPlaybackIndicator), QString::number(p.showLiveWaveform),
                       QString::number(p.musicColorAccent),      QString::number(p.reduceMotion),
                       QString::number(reducesMotion()),         p.accent}
        .join(QLatin1Char(','));
}

// Replaces the active view by a fresh one with the same identity and opacity, without a
// cross-fade. sync calls applySections afterwards, which sets the new widget's visibility and
// input.
void ExpandedFrame::rebuildActive()
{
    QWidget *old = m_active.widget;
    auto *stack = static_cast<QStackedLayout *>(m_area->layout());
    QWidget *widget = makeSection(m_active.identity.section);
    widget->setParent(m_area);
    m_active.widget = widget;
    stack->addWidget(widget);
    widget->show();
    widget->raise();
    if (old) {
        // Later: the old view may be handling the event that changed the options.
        old->hide();
        stack->removeWidget(old);
        OutermostLoop::deleteLater(old);
    }
}

void ExpandedFrame::sync(const ExpandedSectionContext &context, const std::optional<Animation> &motion)
{
    // Stored first, because applySections and the fade handlers read the context from here.
    m_context = context;
    const ExpandedSectionIdentity &active = context.presentation.active;
    // A section is also built again if its widget has been deleted elsewhere. Going back to a
    // section that is still fading out builds a new one too; the old view is not revived.
    if (!m_active.widget || !(m_active.identity == active)) {
        const bool first = !m_active.widget;
        // At most one section fades out: the newest leaving one.
        drop(m_outgoing);
        if (!first) {
            // The piece is copied with its runner. Resetting the active piece afterwards gives the
            // new section a runner of its own; otherwise both fades would drive the same one.
            m_outgoing = m_active;
            m_active = Piece();
            fade(m_outgoing, 0, context.presentation.settled ? std::nullopt : motion);
        }
        m_active.identity = active;
        QWidget *widget = makeSection(active.section);
        widget->setParent(m_area);
        m_active.widget = widget;
        static_cast<QStackedLayout *>(m_area->layout())->addWidget(widget);
        // The very first section appears at full opacity, as there is nothing to fade from.
        m_active.opacity = first ? 1 : 0;
        if (!first) {
            fade(m_active, 1, context.presentation.settled ? std::nullopt : motion);
        }
        widget->show();
        widget->raise();
        if (!m_outgoing.widget && m_outgoing.animation) {
            drop(m_outgoing);
        }
    }
    // Catches an instant fade, which ends at zero without a finished signal.
    if (m_outgoing.widget && m_outgoing.opacity <= 0) {
        drop(m_outgoing);
    }
    const QString options = sectionOptions();
    if (options != m_sectionOptions) {
        // An empty string means no options were noted yet, so the first sync only records them;
        // the joined string itself always contains commas.
        if (!m_sectionOptions.isEmpty() && m_active.widget) {
            rebuildActive();
        }
        m_sectionOptions = options;
    }
    applySections();
    syncControlRow();
}

// The opacity a section is shown at, as the context adjusts it. Empty for a null pointer and for a
// widget that is neither piece; without the null check, null would match an empty piece.
std::optional<double> ExpandedFrame::sectionOpacity(const QWidget *section) const
{
    for (const Piece *piece : {&m_active, &m_outgoing}) {
        if (section && piece->widget == section) {
            return m_context.fadeOpacity(piece->identity, piece->opacity);
        }
    }
    return std::nullopt;
}

// Brings both widgets in line with the context and their opacities. It runs at each step of a fade
// as well as from sync, so it must stay cheap and repeatable.
void ExpandedFrame::applySections()
{
    for (Piece *piece : {&m_active, &m_outgoing}) {
        if (!piece->widget) {
            continue;
        }
        const bool shown = m_context.isShown(piece->identity);
        const double opacity = shown ? m_context.fadeOpacity(piece->identity, piece->opacity) : 0;
        piece->widget->setVisible(shown);
        // Below full opacity the section is a still this frame draws.
        piece->still.apply(piece->widget, opacity);
        // Only the active section of an expanded panel takes input and is read out.
        const bool input = m_context.inputEnabled(piece->identity);
        // Disabling stops keyboard input, and the attribute lets the mouse pass through: the two
        // sections overlap in the stack, and a leaving one must not catch clicks meant for the
        // active one.
        piece->widget->setEnabled(input);
        piece->widget->setAttribute(Qt::WA_TransparentForMouseEvents, !input);
    }
    noteSections();
}

// Settled means that one section is fully there: nothing is leaving, no still stands in for the
// widget, and the context shows it at full opacity.
bool ExpandedFrame::isSettled() const
{
    return m_active.widget && !m_outgoing.widget && !m_active.still.isActive() && m_context.isShown(m_active.identity)
        && m_context.fadeOpacity(m_active.identity, m_active.opacity) >= 1;
}

// Called at every animation step, but signals only when the settled state or the active widget
// differs from what was last noted.
void ExpandedFrame::noteSections()
{
    const bool settled = isSettled();
    if (settled == m_notedSettled && m_notedSection == m_active.widget) {
        return;
    }
    // Noted before the signal, so a listener that leads back here does not set it off again.
    m_notedSettled = settled;
    m_notedSection = m_active.widget;
    emit sectionsChanged();
}

void ExpandedFrame::paintEvent(QPaintEvent *)
{
    if (!m_outgoing.still.isActive() && !m_active.still.isActive()) {
        return;
    }
    QPainter painter(this);
    // The active still is painted last and so lies over the leaving one.
    m_outgoing.still.paint(painter, *this);
    m_active.still.paint(painter, *this);
}

// --- Control row

void ExpandedFrame::syncControlRow()
{
    const std::optional<HUD> &hud = m_store.hud();
    // The label is rebuilt only when the HUD changes or its label is missing, so repeated syncs
    // leave the row alone.
    if (hud != m_shownHUD || (hud && !m_hudLabel)) {
        m_shownHUD = hud;
        if (m_hudLabel) {
            m_hudLabel->hide();
            m_hudLabel->deleteLater();
            m_hudLabel = nullptr;
        }
        if (hud) {
            const QColor accent = NotchStyle::accent(m_store.preferences().accent);
            m_hudLabel = new QWidget(m_controlRow);
            auto *row = new QHBoxLayout(m_hudLabel);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(5);
            row->addWidget(new SymbolLabel(hud->symbol, accent, 11, m_hudLabel));
            auto *text = new QLabel(m_hudLabel);
            // Plain text, so a title that contains markup is shown as written.
            text->setTextFormat(Qt::PlainText);
            text->setFont(Font::system(10, QFont::Medium));
            QPalette palette = text->palette();
            palette.setColor(QPalette::WindowText, accent);
            text->setPalette(palette);
            text->setText(hudText(*hud));
            row->addWidget(text);
            m_hudLabel->setToolTip(hudHelp(*hud));
            m_hudLabel->setAccessibleName(hudText(*hud));
            // Index 0 puts the label at the left end, where the indicators are; they are hidden
            // below while it shows.
            m_controlLayout->insertWidget(0, m_hudLabel, 0, Qt::AlignVCenter);
            m_hudLabel->show();
        }
    }
    m_indicators->setVisible(!hud);
    m_indicators->setPreferences(m_store.preferences());
    m_bell->setVisible(m_store.preferences().enableNotifications);
}

QList<ExpandedFrame::MenuEntry> ExpandedFrame::menuEntries() const
{
    QList<MenuEntry> entries;
    Store *store = &m_store;
    // An entry may be chosen after the frame is gone. Each action checks this pointer first and
    // only then uses the store.
    const QPointer<const ExpandedFrame> self(this);
    // The media entry names the duo layout whenever that layout is in force for the media tab.
    const Preferences &p = m_store.preferences();
    // Media and calendar must both be enabled, since the duo layout shows them side by side.
    const bool duo = p.expandedLayoutChoice() == ExpandedLayout::duo && p.enableMedia && p.enableCalendar;
    for (const Tab tab : m_store.enabledTabs()) {
        const ExpandedSection section{tab, tab == Tab::media && duo};
        entries.append({.title = title(section), .symbol = symbol(section), .run = [self, store, tab] {
                            if (self) {
                                store->selectTab(tab, false);
                            }
                        }});
    }
    entries.append(PanelMenu::Entry());
    const std::optional<CompactActivity> restore = m_store.compactRestoreActivity();
    const std::optional<QString> token = m_store.compactRestoreTarget();
    // The entry needs both the activity, for its title, and the target to restore. The target is
    // copied, so the entry acts on the one it was built for.
    if (restore && token) {
        const QString target = *token;
        entries.append({.title = QStringLiteral("Restore ") + displayName(*restore) + QStringLiteral(" Activity"),
                        .run = [self, store, target] {
                            if (self) {
                                store->restoreCompactActivity(target);
                            }
                        }});
    }
    entries.append({.title = QStringLiteral("Settings\u2026"), .run = [self, store] {
                        if (self) {
                            store->openSettings();
                        }
                    }});
    entries.append({.title = QStringLiteral("Collapse"), .run = [self, store] {
                        if (self) {
                            store->collapse();
                        }
                    }});
    // Without a tray the status menu is out of reach, and with it the way to quit.
    if (m_store.onQuit && m_store.offersQuit && m_store.offersQuit()) {
        entries.append(PanelMenu::Entry());
        entries.append({.title = QStringLiteral("Quit Tessaryn"), .run = [self, store] {
                            if (self && store->onQuit) {
                                store->onQuit();
                            }
                        }});
    }
    return entries;
}

QMenu *ExpandedFrame::makeMenu(QWidget *parent) const { return PanelMenu::make(menuEntries(), parent); }
