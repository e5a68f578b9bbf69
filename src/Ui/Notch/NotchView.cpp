#include "Ui/Notch/NotchView.h"

#include "Base/Clock.h"
#include "Models/MivoDateFormat.h"
#include "Models/MivoPreferences.h"
#include "Store/MivoStore.h"
#include "Ui/Activities/MivoTimerText.h"
#include "Ui/Common/MivoFont.h"
#include "Ui/Common/MivoNotchStyle.h"
#include "Ui/Media/MivoAudioBars.h"
#include "Ui/Notch/MivoCompactButton.h"
#include "Ui/Notch/MivoCompactHUD.h"
#include "Ui/Notch/MivoCompactRow.h"
#include "Ui/Notch/MivoCompositor.h"
#include "Ui/Notch/MivoExpandedFrame.h"
#include "Ui/Notch/MivoNotchCutout.h"
#include "Ui/Notch/MivoNotchPanel.h"
#include "Ui/Notch/MivoWindowShaper.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QBackingStore>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEngine>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace {

constexpr double MinimumWidth = 160;
constexpr double MinimumHeight = 32;

double largest(std::initializer_list<double> values) { return std::max(values); }

int milliseconds(double seconds) { return int(std::lround(seconds * 1000)); }

// "h:mm:ss" with hours, else minutes (uncapped) and "ss"; whole seconds rounded up.
QString countdownText(double seconds, bool showsHours)
{
    return MivoNotchStyle::clock(static_cast<qint64>(std::ceil(std::max(0.0, seconds))), showsHours);
}

QString eventCountdown(const MivoEventActivity &activity)
{
    const QString text = MivoNotchStyle::duration(double(activity.remainingSeconds));
    return activity.phase == MivoEventActivity::Phase::startingSoon ? QStringLiteral("in ") + text : text;
}

QString eventSpoken(const MivoEventActivity &activity)
{
    return activity.event.title + QStringLiteral(", ")
        + (activity.phase == MivoEventActivity::Phase::current ? QStringLiteral("ends") : QStringLiteral("starts"))
        + QStringLiteral(" in ") + MivoNotchStyle::duration(double(activity.remainingSeconds));
}

QColor white() { return QColor(Qt::white); }

} // namespace

NotchView::NotchView(MivoStore &store, std::optional<QSizeF> cutout, QWidget *parent)
    : QWidget(parent),
      m_store(store),
      m_cutout(cutout)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);

    const auto refreshNow = [this] { refresh(); };
    connect(&m_store, &MivoStore::preferencesChanged, this, refreshNow);
    connect(&m_store, &MivoStore::selectedTabChanged, this, refreshNow);
    connect(&m_store, &MivoStore::isExpandedChanged, this, refreshNow);
    connect(&m_store, &MivoStore::physicalNotchWidthChanged, this, refreshNow);
    connect(&m_store, &MivoStore::physicalNotchHeightChanged, this, refreshNow);
    // Media, the system readings, the timer, the calendar, the HUD, the peek and the compact
    // choice all arrive as one published value, once per change of what the panel shows.
    connect(&m_store, &MivoStore::compactPresenceChanged, this, refreshNow);
    connect(&m_store, &MivoStore::compactCountdownChanged, this, [this] { refreshCountdown(); });
    connect(&m_store, &MivoStore::systemReducesMotionChanged, this, refreshNow);
    connect(&m_store, &MivoStore::compactArtworkChanged, this, refreshNow);

    m_surfaceAnimation = new QVariantAnimation(this);
    connect(m_surfaceAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_surfaceOpacity = value.toDouble();
        applyOpacities();
        update();
    });
    // A retired panel is deleted later, possibly after the store: nothing may read the store
    // from a fade once it is gone.
    connect(&m_store, &QObject::destroyed, this, [this] { stopAnimations(); });
    refresh();
}

NotchView::~NotchView()
{
    m_tick.cancel();
    stopAnimations();
}

// --- Geometry

QSizeF NotchView::presentationCutout(const MivoStore &store, std::optional<QSizeF> physical)
{
    const QSizeF size = physical.value_or(QSizeF(store.physicalNotchWidth(), store.physicalNotchHeight()));
    return MivoNotchCutout::resolve(size, store.preferences());
}

QSizeF NotchView::desiredSize(const MivoStore &store, std::optional<QSizeF> cutout, std::optional<bool> expanded)
{
    const MivoPreferences &p = store.preferences();
    const QSizeF c = presentationCutout(store, cutout);
    const double cw = c.width();
    const double ch = c.height();
    const double w0 = std::max(p.notchWidth, MinimumWidth);
    const double h0 = largest({p.notchHeight, ch, MinimumHeight});
    // Width terms that apply only around a real or simulated cut-out.
    const auto around = [cw](double extra) { return cw > 0 ? cw + extra : 0.0; };

    if (expanded.value_or(store.isExpanded())) {
        const double width = largest({w0, cw + 80, 440});
        double extra = 260; // files, timer, or no tab at all
        if (const std::optional<MivoTab> tab = store.visibleTab()) {
            switch (*tab) {
            case MivoTab::media:
                extra = p.expandedLayoutChoice() == MivoExpandedLayout::duo ? 240 : 205;
                break;
            case MivoTab::calendar:
                extra = 235;
                break;
            case MivoTab::files:
            case MivoTab::timer:
                break;
            }
        }
        return QSizeF(width, std::max(h0, ch + extra));
    }
    const CompactPresence &presence = store.compactPresence();
    if (presence.hud) {
        return QSizeF(largest({w0, 310, around(240)}), std::max(h0, 40.0));
    }
    if (presence.peek) {
        return QSizeF(largest({w0, cw + 80, 360}), std::max(h0, ch + 56));
    }
    switch (presence.activity) {
    case MivoCompactActivity::media:
        if (presence.isVisible(MivoCompactActivity::timer) || presence.isVisible(MivoCompactActivity::calendar)) {
            return QSizeF(largest({w0, 300, around(220)}), h0);
        }
        return QSizeF(largest({w0, 250, around(140)}), h0);
    case MivoCompactActivity::calendar:
        return QSizeF(largest({w0, 300, around(200)}), h0);
    case MivoCompactActivity::timer:
        return QSizeF(largest({w0, 250, around(145)}), h0);
    case MivoCompactActivity::clock:
        break;
    }
    return QSizeF(std::max(w0, around(160)), h0);
}

MivoNotchShape NotchView::surfaceShape() const
{
    const double radius = m_store.preferences().cornerRadius;
    MivoNotchShape shape;
    shape.radius = m_store.isExpanded() ? std::max(radius, ExpandedMinimumRadius) : radius;
    shape.floating = presentationCutout(m_store, m_cutout).height() <= 0;
    return shape;
}

QPainterPath NotchView::surfacePath() const { return surface().path; }

QRegion NotchView::maskRegion(const MivoNotchShape &shape, const QSize &size)
{
    return maskRegion(shape, QRectF(QPointF(0, 0), QSizeF(size)));
}

QRegion NotchView::maskRegion(const MivoNotchShape &shape, const QRectF &rect)
{
    return NotchRegion().of(shape, rect.toAlignedRect());
}

QRectF NotchView::bodyRect() const
{
    // On whole pixels, as the window itself was while it was resized on every frame.
    return m_shownRect ? QRectF(m_shownRect->toRect()) : QRectF(rect());
}

void NotchView::setShownRect(const std::optional<QRectF> &rect, bool moving)
{
    moving = moving && rect;
    if (!moving) {
        m_resizedSinceRest = false;
    }
    if (rect == m_shownRect && moving == m_moving) {
        return;
    }
    const QRectF before = bodyRect();
    const bool wasMoving = std::exchange(m_moving, moving);
    m_shownRect = rect;
    const QRectF after = bodyRect();
    // The body is drawn on whole pixels: a frame of the animation that moves it by less than a
    // pixel shows what is on screen already. (The end of the animation is drawn, from its path.)
    if (wasMoving && moving && after == before) {
        return;
    }
    if (sendsFramesItself()) {
        // Content moved and clipped to the new body asks Qt to draw where it was and where it
        // is: the frame below draws that, so Qt is not asked.
        setAttribute(Qt::WA_UpdatesDisabled, true);
        placeContent();
        setAttribute(Qt::WA_UpdatesDisabled, false);
    } else {
        placeContent();
    }
    // The band repainted below sends the new cut with its pixels. Frames sent apart from Qt end
    // here, before Qt sends the window anything again.
    updateWindowShape(true);
    if (wasMoving && moving) {
        updateBarsBackdrop();
    } else {
        // Content leaving is held as the motion starts; held content paints itself again as it
        // ends.
        applyOpacities();
    }
    // Only what the change of outline touches is drawn again: the band between the old and the
    // new rectangle, with the corners and the edge of both.
    const MivoNotchShape shape = surfaceShape();
    const auto corner = [&shape](const QRectF &r) {
        if (shape.floating) {
            return MivoNotchShape::floatingCornerRadius(r, shape.radius);
        }
        const MivoNotchShape::Attached metrics = MivoNotchShape::attachedMetrics(r, shape.radius);
        return metrics.bottomRadius + metrics.flare;
    };
    const int inset = int(std::ceil(std::max(corner(before), corner(after)) + outline().width)) + 2;
    const QRect changed = before.united(after).toAlignedRect();
    const QRect kept = before.intersected(after).toAlignedRect().adjusted(inset, shape.floating ? inset : 0, -inset,
                                                                          -inset);
    QRegion band = kept.isEmpty() ? QRegion(changed) : QRegion(changed) - QRegion(kept);
    // A window cut to the body shows nothing outside the new rectangle: what a shrinking body
    // leaves there is cut away, not painted black.
    if (inOpaquePanel()) {
        band &= after.toAlignedRect();
    }
    repaintArea(band);
}

const NotchView::Surface &NotchView::surface() const
{
    const MivoNotchShape shape = surfaceShape();
    const QRectF body = bodyRect();
    const Outline edge = outline();
    if (!m_surface || !(m_surface->shape == shape) || m_surface->rect != body || m_surface->edge != edge) {
        m_surface = Surface{shape, body, edge, shape.path(body), std::nullopt};
    }
    return *m_surface;
}

// --- Presentation

MivoCompactMode NotchView::compactMode() const
{
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hud) {
        return MivoCompactMode::forHUD(presence.hud->kind);
    }
    if (presence.peek) {
        return MivoCompactMode::peek();
    }
    return MivoCompactMode::forActivity(presence.activity);
}

MivoPanelMode NotchView::panelMode() const
{
    return m_store.isExpanded() ? MivoPanelMode::expandedMode() : MivoPanelMode::compactMode(compactMode());
}

bool NotchView::showsDuo() const
{
    const MivoPreferences &p = m_store.preferences();
    return p.expandedLayoutChoice() == MivoExpandedLayout::duo && m_store.visibleTab() == MivoTab::media
        && p.enableMedia && p.enableCalendar;
}

bool NotchView::reducesMotion() const { return m_store.reducesMotion(); }

MivoNotchMotion NotchView::motionRules() const
{
    const std::optional<MivoHUD> &hud = m_store.compactPresence().hud;
    return MivoNotchMotion(m_store.preferences(), m_store.systemReducesMotion(), m_store.isExpanded(),
                           hud ? std::optional<HUDKind>(hud->kind) : std::nullopt);
}

MivoExpandedSectionPermissions NotchView::expandedSectionPermissions() const
{
    const MivoPreferences &p = m_store.preferences();
    const CompactPresence &presence = m_store.compactPresence();
    MivoExpandedSectionPermissions permissions;
    permissions.mediaEnabled = p.enableMedia && !presence.system.locked;
    permissions.mediaAvailable = presence.media.available;
    permissions.calendarEnabled = p.enableCalendar && presence.calendarEnabled;
    permissions.calendarDetailsVisible = !presence.calendarDetailsHidden;
    permissions.filesEnabled = p.enableFileTray;
    permissions.timerEnabled = p.enableTimer;
    return permissions;
}

MivoExpandedSectionPresentation NotchView::expandedSectionPresentation() const
{
    const MivoExpandedSection target{m_store.visibleTab(), showsDuo()};
    return MivoNotchMotion::sectionPresentation(m_lastExpandedSection, target, usesImmediateMotion(),
                                                expandedSectionPermissions());
}

MivoPanelPresentation NotchView::panelPresentation() const
{
    const MivoPreferences &p = m_store.preferences();
    const CompactPresence &shown = m_store.compactPresence();
    const MivoPanelMode mode = panelMode();
    MivoPanelPresentation presentation;
    presentation.mode = mode;
    presentation.immediate = usesImmediateMotion() || (m_settledPresentation && *m_settledPresentation == mode);
    presentation.mediaAvailable = p.enableMedia && shown.media.available;
    presentation.timerAvailable = p.enableTimer && shown.timer.remaining > 0;
    presentation.calendarAvailable = p.enableCalendar && shown.event.has_value();
    presentation.calendarDetailsVisible = !shown.calendarDetailsHidden;
    presentation.peekEnabled = p.peekOnSongChange;
    if (shown.hud) {
        presentation.hud = shown.hud->kind;
    }
    return presentation;
}

MivoExpandedSectionContext NotchView::expandedSectionContext() const
{
    return MivoExpandedSectionContext{expandedSectionPresentation(), expandedSectionPermissions(),
                                      m_store.isExpanded()};
}

// --- Surface

void NotchView::setContrast(Contrast contrast)
{
    if (m_contrast != contrast) {
        m_contrast = contrast;
        update();
    }
}

NotchView::Outline NotchView::outlineFor(bool contrastOutlinePreference, Contrast contrast, bool expanded)
{
    const bool increased = contrast == Contrast::increased;
    if (contrastOutlinePreference || increased) {
        return Outline{QColor::fromRgbF(1, 1, 1, increased ? 1.0f : 0.45f), 2, true};
    }
    return Outline{QColor::fromRgbF(1, 1, 1, expanded ? 0.085f : 0.035f), 0.6, false};
}

NotchView::Outline NotchView::outline() const
{
    return outlineFor(m_store.preferences().showContrastOutline, m_contrast, m_store.isExpanded());
}

QColor NotchView::tint() const { return MivoNotchStyle::accent(m_store.preferences().accent); }

// --- Content

MivoCompactButton *NotchView::compactButton() const
{
    return m_current.mode.expanded ? nullptr : qobject_cast<MivoCompactButton *>(m_current.widget.data());
}

MivoExpandedFrame *NotchView::expandedFrame() const
{
    return m_current.mode.expanded ? qobject_cast<MivoExpandedFrame *>(m_current.widget.data()) : nullptr;
}

MivoCompactHUD *NotchView::compactHUD() const
{
    const MivoCompactButton *button = compactButton();
    return button ? qobject_cast<MivoCompactHUD *>(button->row()) : nullptr;
}

QList<QWidget *> NotchView::outgoingContent() const
{
    QList<QWidget *> widgets;
    for (const Piece &piece : m_outgoing) {
        if (piece.widget) {
            widgets.append(piece.widget);
        }
    }
    return widgets;
}

QList<QWidget *> NotchView::keptContent() const
{
    QList<QWidget *> widgets;
    for (const Piece &piece : m_kept) {
        if (piece.widget) {
            widgets.append(piece.widget);
        }
    }
    return widgets;
}

quint64 NotchView::stillCount(quint64 (MivoFadeStill::*count)() const, quint64 dropped) const
{
    quint64 sum = dropped + (m_current.still.*count)();
    for (const std::vector<Piece> *pieces : {&m_outgoing, &m_kept}) {
        for (const Piece &piece : *pieces) {
            sum += (piece.still.*count)();
        }
    }
    return sum;
}

const NotchView::Piece *NotchView::findPiece(const QWidget *content) const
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

std::optional<double> NotchView::drawnOpacity(const QWidget *content) const
{
    const Piece *piece = findPiece(content);
    if (!piece) {
        return std::nullopt;
    }
    return panelPresentation().fadeOpacity(piece->mode, piece->opacity) * m_surfaceOpacity;
}

std::optional<NotchView::CompactRow> NotchView::compactRow(const MivoCompactMode &mode) const
{
    // The idle panel draws nothing for the mode on screen; a leaving row keeps drawing.
    const CompactPresence &presence = m_store.compactPresence();
    if (presence.hidesWhenIdle && compactMode() == mode) {
        return std::nullopt;
    }
    const MivoPreferences &p = m_store.preferences();
    const bool media = p.enableMedia && presence.media.available;
    switch (mode.kind) {
    case MivoCompactMode::Case::hud:
        if (presence.hud && presence.hud->kind == mode.hud) {
            return CompactRow{CompactRow::Kind::hud, HUDPadding};
        }
        return std::nullopt;
    case MivoCompactMode::Case::peek:
        return media ? std::optional(CompactRow{CompactRow::Kind::row, 18}) : std::nullopt;
    case MivoCompactMode::Case::activity:
        switch (mode.activity) {
        case MivoCompactActivity::media:
            return media ? std::optional(CompactRow{CompactRow::Kind::row, 15}) : std::nullopt;
        case MivoCompactActivity::calendar:
            return p.enableCalendar && presence.event ? std::optional(CompactRow{CompactRow::Kind::row, 16})
                                                      : std::nullopt;
        case MivoCompactActivity::timer:
            return p.enableTimer && presence.timer.remaining > 0 ? std::optional(CompactRow{CompactRow::Kind::row, 18})
                                                                 : std::nullopt;
        case MivoCompactActivity::clock:
            return CompactRow{CompactRow::Kind::row, 16};
        }
    }
    return std::nullopt;
}

std::optional<QByteArray> NotchView::compactArtworkData(const MivoCompactMode &mode) const
{
    const CompactPresence::Media &media = m_store.compactPresence().media;
    const bool mediaMode = mode == MivoCompactMode::forActivity(MivoCompactActivity::media)
        || mode == MivoCompactMode::peek();
    if (!m_store.preferences().enableMedia || !media.available || !mediaMode) {
        return std::nullopt;
    }
    return media.artworkData;
}

QColor NotchView::mediaAccent(const std::optional<QColor> &artworkColor) const
{
    if (m_store.preferences().musicColorAccent && artworkColor) {
        QColor colour = *artworkColor;
        colour.setAlphaF(1);
        return colour;
    }
    return tint();
}

QString NotchView::activityName(MivoCompactActivity activity) { return displayName(activity); }

QString NotchView::timerAccessibilityText() const
{
    const MivoTimerState &timer = m_store.compactPresence().timer;
    if (timer.running && timer.endsAt) {
        const QDateTime now = m_store.clock().now();
        const QDateTime from = std::min(now, *timer.endsAt);
        return countdownText(double(from.msecsTo(*timer.endsAt)) / 1000.0, timer.duration >= 3600);
    }
    return MivoNotchStyle::duration(timer.remaining);
}

std::optional<MivoArtworkThumbnail> NotchView::compactArtwork(const MivoCompactMode &mode)
{
    const std::optional<QByteArray> bytes = compactArtworkData(mode);
    if (!bytes || bytes->isEmpty()) {
        return std::nullopt;
    }
    return m_store.compactArtwork();
}

bool NotchView::isDecodingArtwork() const { return m_store.isDecodingCompactArtwork(); }

std::chrono::milliseconds NotchView::untilNextMinute(const QDateTime &now)
{
    const qint64 intoMinute = ((now.toMSecsSinceEpoch() % 60'000) + 60'000) % 60'000;
    return std::chrono::milliseconds(60'000 - intoMinute);
}

QString NotchView::compactAccessibilityLabel() const
{
    const QString comma = QStringLiteral(", ");
    const CompactPresence &presence = m_store.compactPresence();
    if (const std::optional<MivoHUD> &hud = presence.hud) {
        QStringList parts;
        for (const QString &part : {hud->title, hud->subtitle}) {
            if (!part.isEmpty()) {
                parts.append(part);
            }
        }
        return parts.join(comma);
    }
    const CompactPresence::Media &media = presence.media;
    if (presence.peek) {
        return QStringLiteral("New playing item, ") + media.title + comma + media.artist;
    }
    const std::optional<MivoEventActivity> &event = presence.event;
    switch (presence.activity) {
    case MivoCompactActivity::media: {
        const QString base = (media.isPlaying ? QStringLiteral("Playing") : QStringLiteral("Paused")) + comma
            + media.title + comma + media.artist;
        QString calendar;
        if (presence.isVisible(MivoCompactActivity::calendar) && event) {
            calendar = comma + eventSpoken(*event);
        }
        if (presence.isVisible(MivoCompactActivity::timer)) {
            return base + QStringLiteral(", timer ") + timerAccessibilityText() + QStringLiteral(" remaining")
                + calendar;
        }
        return base + calendar;
    }
    case MivoCompactActivity::timer:
        return QStringLiteral("Timer, ") + timerAccessibilityText() + QStringLiteral(" remaining");
    case MivoCompactActivity::calendar:
        if (event) {
            return eventSpoken(*event);
        }
        break;
    case MivoCompactActivity::clock:
        break;
    }
    return QStringLiteral("Tessaryn, ") + MivoDateFormat::format(m_store.clock().now(), u"yMMMdjmm", QString());
}

QStringList NotchView::compactAccessibilityActionNames()
{
    QStringList names;
    if (MivoCompactButton *button = compactButton()) {
        for (const MivoCompactButton::Action &action : button->accessibilityActions()) {
            names.append(action.name);
        }
    }
    return names;
}

// --- Updates

void NotchView::followSettledState(const MivoPanelMode &mode, bool immediate)
{
    if (m_lastImmediate && *m_lastImmediate != immediate && immediate) {
        m_settledPresentation = mode;
    }
    if (m_lastMode && *m_lastMode != mode) {
        m_settledPresentation = immediate ? std::optional(mode) : std::nullopt;
    }
    m_lastImmediate = immediate;
    m_lastMode = mode;
}

void NotchView::refresh()
{
    if (m_refreshing) {
        return;
    }
    m_refreshing = true;
    const MivoPanelMode mode = panelMode();
    const bool immediate = usesImmediateMotion();
    const MivoExpandedSectionPresentation section = expandedSectionPresentation();
    followSettledState(mode, immediate);
    if (!m_lastExpandedSection || *m_lastExpandedSection != section) {
        m_lastExpandedSection = section;
    }

    // The foreground is white and controls take the accent.
    QPalette colours = palette();
    const QColor accent = tint();
    if (colours.color(QPalette::Highlight) != accent || colours.color(QPalette::WindowText) != white()) {
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            colours.setColor(role, white());
        }
        colours.setColor(QPalette::Highlight, accent);
        setPalette(colours);
        // The content takes its colours from here: no still shows it any more.
        m_current.still.refresh();
        for (std::vector<Piece> *pieces : {&m_outgoing, &m_kept}) {
            for (Piece &piece : *pieces) {
                piece.still.refresh();
            }
        }
    }

    if (!m_current.widget || !(m_current.mode == mode)) {
        replaceContent(mode);
    } else if (auto *frame = expandedFrame()) {
        updateExpandedFrame(*frame);
        // Content drawn as a still shows what it holds now; settled content redraws itself.
        if (m_current.still.isActive()) {
            m_current.still.refresh();
        }
    } else if (auto *button = qobject_cast<MivoCompactButton *>(m_current.widget.data())) {
        updateCompactButton(*button, &m_current.still);
    }
    for (Piece &piece : m_outgoing) {
        if (auto *button = qobject_cast<MivoCompactButton *>(piece.widget.data())) {
            updateCompactButton(*button, &piece.still);
        } else if (auto *leaving = qobject_cast<MivoExpandedFrame *>(piece.widget.data())) {
            updateExpandedFrame(*leaving);
            if (piece.still.isActive()) {
                piece.still.refresh();
            }
        }
    }
    animateSurface(m_store.compactPresence().hidesWhenIdle ? 0.0 : 1.0);
    placeContent();
    applyOpacities();
    updateWindowShape();
    updateTicks();
    // The pieces repaint what changes in them; the body only when its own look changed.
    const Drawn drawn{surfaceShape(), outline(), m_surfaceOpacity, bodyRect()};
    if (drawn != m_drawn) {
        m_drawn = drawn;
        update();
    }
    m_refreshing = false;
}

void NotchView::refreshCountdown()
{
    if (m_refreshing) {
        return;
    }
    const auto compact = [](const Piece &piece) { return qobject_cast<MivoCompactButton *>(piece.widget.data()); };
    // Expanded content may show the countdown in its own way: it takes the whole refresh.
    if (!compact(m_current) || std::any_of(m_outgoing.begin(), m_outgoing.end(), [&compact](const Piece &piece) {
            return piece.widget && !compact(piece);
        })) {
        refresh();
        return;
    }
    m_refreshing = true;
    updateCompactButton(*compact(m_current), &m_current.still);
    for (Piece &piece : m_outgoing) {
        if (MivoCompactButton *button = compact(piece)) {
            updateCompactButton(*button, &piece.still);
        }
    }
    m_refreshing = false;
}

NotchView::Piece NotchView::makePiece(const MivoPanelMode &mode)
{
    ++m_contentBuilds;
    Piece piece;
    piece.mode = mode;
    if (mode.expanded) {
        auto *frame = new MivoExpandedFrame(m_store, presentationCutout(m_store, m_cutout).height(), this);
        // A section's own fade, or a new section view, decides anew whether its bars may draw alone.
        connect(frame, &MivoExpandedFrame::sectionsChanged, this, [this] { updateBarsBackdrop(); });
        frame->sync(expandedSectionContext(), motionRules().expandedSectionMotion());
        piece.widget = frame;
    } else {
        auto *button = new MivoCompactButton(mode.compact, this);
        const QPointer<NotchView> self(this);
        const MivoCompactMode compact = mode.compact;
        button->onClick = [self, compact] {
            if (self) {
                self->openFrom(compact);
            }
        };
        button->actions = [self]() -> QList<MivoCompactButton::Action> {
            QList<MivoCompactButton::Action> actions;
            if (!self) {
                return actions;
            }
            MivoStore &store = self->m_store;
            const std::optional<MivoCompactActivity> dismissActivity = store.compactDismissActivity();
            const std::optional<QString> dismissTarget = store.compactDismissTarget();
            if (dismissActivity && dismissTarget) {
                const QString token = *dismissTarget;
                actions.append(
                    {QStringLiteral("Dismiss ") + activityName(*dismissActivity) + QStringLiteral(" Activity"),
                     [self, token] {
                         if (self) {
                             self->m_store.dismissCompactActivity(token);
                         }
                     }});
            }
            const std::optional<MivoCompactActivity> restoreActivity = store.compactRestoreActivity();
            const std::optional<QString> restoreTarget = store.compactRestoreTarget();
            if (restoreActivity && restoreTarget) {
                const QString token = *restoreTarget;
                actions.append(
                    {QStringLiteral("Restore ") + activityName(*restoreActivity) + QStringLiteral(" Activity"),
                     [self, token] {
                         if (self) {
                             self->m_store.restoreCompactActivity(token);
                         }
                     }});
            }
            return actions;
        };
        piece.widget = button;
        updateCompactButton(*button);
    }
    // Content that may be kept fades with the same stills until what it shows changes.
    piece.still.setKept(mode.expanded || mode.compact.kind == MivoCompactMode::Case::activity);
    piece.still.setRepaint([this](const QRect &area) { repaintArea(area); });
    piece.animation = new QVariantAnimation(this);
    return piece;
}

std::optional<NotchView::Piece> NotchView::reusePiece(const MivoPanelMode &mode)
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
    if (auto *frame = qobject_cast<MivoExpandedFrame *>(piece.widget.data())) {
        updateExpandedFrame(*frame);
    } else if (auto *button = qobject_cast<MivoCompactButton *>(piece.widget.data())) {
        updateCompactButton(*button, &piece.still);
    }
    return piece;
}

void NotchView::keep(Piece piece)
{
    // The expanded content reads the services directly and its sections tell the time; what it
    // showed when it left is not what it shows when it comes back. A compact row shows only what
    // its content says, which is compared when it comes back.
    const bool kept = piece.widget
        && (piece.mode.expanded || piece.mode.compact.kind == MivoCompactMode::Case::activity);
    if (!kept) {
        dropPiece(piece);
        return;
    }
    piece.widget->hide();
    if (piece.mode.expanded) {
        // Its stills are taken again anyway, but into the same memory: pixels new on every
        // toggle are a few hundred page faults each time.
        piece.still.discard(MivoFadeStill::Memory::reuse);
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

void NotchView::dropPiece(Piece &piece)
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
        piece.widget->deleteLater();
    }
    piece = Piece();
}

void NotchView::fade(Piece &piece, double to, const std::optional<MivoAnimation> &animation, bool removeWhenDone)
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
        updateBarsBackdrop();
    };
    if (!animation || animation->delay + animation->duration <= 0) {
        piece.opacity = to;
        finish();
        return;
    }
    const double from = piece.opacity;
    const MivoAnimation a = *animation;
    runner->setStartValue(0.0);
    runner->setEndValue(1.0);
    runner->setDuration(std::max(1, milliseconds(a.delay + a.duration)));
    connect(runner, &QVariantAnimation::valueChanged, this, [this, widget, from, to, a](const QVariant &value) {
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
        applyOpacities();
    });
    connect(runner, &QVariantAnimation::finished, this, finish);
    runner->start();
}

void NotchView::replaceContent(const MivoPanelMode &mode)
{
    const MivoNotchMotion rules = motionRules();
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
        const MivoContentTransition transition = rules.contentTransition(leaving.mode);
        fade(m_outgoing.back(), 0, transition.identity ? std::nullopt : transition.removal, true);
    }
    // At most the newest leaving pieces stay; a burst of changes must not pile up widgets.
    while (m_outgoing.size() > 2) {
        Piece oldest = m_outgoing.front();
        m_outgoing.erase(m_outgoing.begin());
        dropPiece(oldest);
    }

    std::optional<Piece> kept = reusePiece(mode);
    m_current = kept ? *kept : makePiece(mode);
    const MivoContentTransition transition = rules.contentTransition(mode);
    if (first || transition.identity || !transition.insertion) {
        m_current.opacity = 1;
    } else {
        m_current.opacity = 0;
        fade(m_current, 1, transition.insertion, false);
    }
    m_current.widget->show();
    m_current.widget->raise();
}

void NotchView::updateExpandedFrame(MivoExpandedFrame &frame)
{
    frame.sync(expandedSectionContext(), motionRules().expandedSectionMotion());
}

void NotchView::updateCompactButton(MivoCompactButton &button, MivoFadeStill *still)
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

void NotchView::updateCompactRow(MivoCompactButton &button)
{
    const MivoCompactMode mode = button.mode();
    const std::optional<CompactRow> row = compactRow(mode);
    if (!m_store.isExpanded() && mode == compactMode()) {
        // Assistive technologies hear of a new name only.
        const QString label = compactAccessibilityLabel();
        if (button.accessibleName() != label) {
            button.setAccessibleName(label);
        }
    }
    if (!row) {
        button.setRow(nullptr, 0);
        return;
    }
    const CompactPresence &presence = m_store.compactPresence();
    if (row->kind == CompactRow::Kind::hud) {
        const QSizeF cutout = presentationCutout(m_store, m_cutout);
        const MivoHUD &hud = *presence.hud;
        if (auto *view = qobject_cast<MivoCompactHUD *>(button.row())) {
            view->setHUD(hud);
            view->setAccent(tint());
            view->setCenterGap(cutout.width());
            button.setRow(view, row->horizontalPadding);
        } else {
            button.setRow(new MivoCompactHUD(hud, tint(), cutout.width()), row->horizontalPadding);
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

QList<MivoCompactRow::Content> NotchView::upcomingContents(const MivoCompactMode &mode, const CompactPresence &presence,
                                                           const QDateTime &now)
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

MivoCompactRow::Content NotchView::compactContent(const MivoCompactMode &mode, const CompactPresence &presence,
                                                  const QDateTime &now)
{
    using Content = MivoCompactRow::Content;
    using Item = MivoCompactRow::Item;
    using Line = MivoCompactRow::Line;
    const auto digits = MivoFont::Option::Rounded | MivoFont::Option::MonospacedDigits;
    const QSizeF cutout = presentationCutout(m_store, m_cutout);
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
                                  : Item::barsItem(media.isPlaying, reducesMotion(), mediaColour);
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
            content.leading.items.append(Item::symbolItem(
                timer.running ? QStringLiteral("timer") : QStringLiteral("pause.fill"), tint(), DefaultSymbolSize));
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

bool NotchView::openFrom(const MivoCompactMode &mode)
{
    // A button that is leaving after a change of mode ignores clicks.
    if (m_store.isExpanded() || !(compactMode() == mode)) {
        return false;
    }
    m_store.openCompactActivity();
    return true;
}

QRect NotchView::contentRect(const MivoPanelMode &mode) const
{
    const QSizeF size = desiredSize(m_store, m_cutout, mode.expanded);
    const int w = int(std::lround(size.width()));
    const int h = int(std::lround(size.height()));
    // Hung from the top edge and centred on the body, at its own size while the panel animates.
    const QRectF body = bodyRect();
    return QRect(int(std::floor((2 * body.left() + body.width() - w) / 2)), 0, w, h);
}

void NotchView::placeContent()
{
    if (m_current.widget) {
        m_current.widget->setGeometry(contentRect(m_current.mode));
        // A hidden view delivers resize events only once shown; the row must fit now.
        if (auto *button = qobject_cast<MivoCompactButton *>(m_current.widget.data())) {
            button->placeRow();
        }
    }
    const QRectF body = bodyRect();
    for (Piece &piece : m_outgoing) {
        if (piece.widget) {
            const QSize size = piece.widget->size();
            piece.widget->move(int(std::floor((2 * body.left() + body.width() - size.width()) / 2)), 0);
        }
    }
    clipContent();
}

void NotchView::clipContent()
{
    // The window clipped the content while it was resized on every frame; inside a window
    // sized for the whole animation the body's rectangle does.
    const QRect body = bodyRect().toAlignedRect();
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

void NotchView::updateBarsBackdrop()
{
    // Only where the body's black is all there is beneath: settled content drawn at full
    // opacity (in the expanded panel, its section too), with the bars clear of the edge.
    const auto *frame = qobject_cast<const MivoExpandedFrame *>(m_current.widget.data());
    const bool settled = !m_current.still.isActive() && m_surfaceOpacity >= 1
        && (!m_current.mode.expanded || (frame && frame->isSettled()));
    // The row's own drawing covers what lies over the body too: nothing may be leaving there.
    const bool alone = settled
        && std::none_of(m_outgoing.begin(), m_outgoing.end(), [](const Piece &piece) { return piece.widget; });
    const Surface &body = surface();
    const double edge = outline().width + 1;
    const auto assign = [&](Piece &piece, bool allowed) {
        // Searching the content's tree on every frame of a fade is what costs. Bars start
        // without a backdrop, so content whose bars were all cleared stays so until it may have
        // one again.
        if (!piece.widget || (!allowed && piece.barsPlain)) {
            return;
        }
        const auto *button = qobject_cast<MivoCompactButton *>(piece.widget.data());
        if (auto *row = button ? qobject_cast<MivoCompactRow *>(button->row()) : nullptr) {
            const QPointF place = row->mapTo(this, QPoint(0, 0));
            row->setBackdrop(allowed && alone ? std::optional(
                                 MivoCompactRow::Backdrop{QColor(Qt::black), body.path.translated(-place), edge})
                                              : std::nullopt);
        }
        for (MivoAudioBars *bars : piece.widget->findChildren<MivoAudioBars *>()) {
            const QRectF area =
                QRectF(QRect(bars->mapTo(this, QPoint(0, 0)), bars->size())).adjusted(-edge, -edge, edge, edge);
            const bool black = allowed && bars->isVisibleTo(this) && body.path.contains(area);
            bars->setBackdrop(black ? std::optional(QColor(Qt::black)) : std::nullopt);
        }
        piece.barsPlain = !allowed;
    };
    assign(m_current, settled);
    for (Piece &piece : m_outgoing) {
        assign(piece, false);
    }
}

void NotchView::applyOpacities()
{
    const MivoPanelPresentation presentation = panelPresentation();
    const auto apply = [&](Piece &piece) {
        if (!piece.widget) {
            return;
        }
        const double opacity = presentation.fadeOpacity(piece.mode, piece.opacity) * m_surfaceOpacity;
        // Fully opaque content paints itself; anything less is a still this view draws. While the
        // body moves around it, content that has arrived stays its still, and content leaving is
        // one from the first frame: the frames' bands cross it.
        piece.still.setHolding(m_moving);
        piece.still.setLeaving(&piece != &m_current);
        piece.still.apply(piece.widget, opacity);
        const bool input = presentation.acceptsInput(piece.mode) && &piece == &m_current;
        piece.widget->setAttribute(Qt::WA_TransparentForMouseEvents, !input);
    };
    apply(m_current);
    for (Piece &piece : m_outgoing) {
        apply(piece);
    }
    updateBarsBackdrop();
}

void NotchView::animateSurface(double target)
{
    if (target == m_surfaceTarget) {
        return;
    }
    m_surfaceTarget = target;
    m_surfaceAnimation->stop();
    const std::optional<MivoAnimation> motion = motionRules().motion();
    if (!motion || !isVisible()) {
        m_surfaceOpacity = target;
        return;
    }
    m_surfaceAnimation->setStartValue(m_surfaceOpacity);
    m_surfaceAnimation->setEndValue(target);
    m_surfaceAnimation->setDuration(std::max(1, milliseconds(motion->duration)));
    m_surfaceAnimation->setEasingCurve(motion->curve.easingCurve());
    m_surfaceAnimation->start();
}

void NotchView::settleAnimations()
{
    // Guarded: completing a fade deletes its runner and may complete no other.
    QList<QPointer<QVariantAnimation>> running;
    for (QVariantAnimation *animation : findChildren<QVariantAnimation *>(Qt::FindDirectChildrenOnly)) {
        if (animation->state() != QAbstractAnimation::Stopped) {
            running.append(animation);
        }
    }
    // Jumping to the end runs the usual completion: leaving content goes, the rest is opaque.
    for (const QPointer<QVariantAnimation> &animation : std::as_const(running)) {
        if (animation && animation->state() != QAbstractAnimation::Stopped) {
            animation->setCurrentTime(animation->totalDuration());
        }
    }
}

void NotchView::stopAnimations()
{
    // Animations are children; stop them before the pieces they touch go.
    const QList<QVariantAnimation *> animations = findChildren<QVariantAnimation *>();
    for (QVariantAnimation *animation : animations) {
        animation->disconnect();
        animation->stop();
    }
}

void NotchView::updateWindowShape(bool repaintFollows)
{
    QWidget *top = window();
    if (!top || !isVisible()) {
        return;
    }
    if (sendsFramesItself()) {
        // The cut goes with the next frame's pixels.
        queueFrame();
        return;
    }
    settleFrames();
    const Surface &body = surface();
    if (!body.mask) {
        // The body lies on whole pixels.
        body.mask = m_bodyRegion.of(body.shape, body.rect.toAlignedRect());
    }
    m_shaper.apply(top, body.mask->translated(mapTo(top, QPoint(0, 0))), inOpaquePanel(), repaintFollows);
}

void NotchView::updateTicks()
{
    int seconds = 0;
    if (isVisible() && !m_store.isExpanded()) {
        const MivoCompactMode mode = compactMode();
        const CompactPresence &presence = m_store.compactPresence();
        const MivoTimerState &timer = presence.timer;
        const bool timerShown = mode == MivoCompactMode::forActivity(MivoCompactActivity::timer)
            || (mode == MivoCompactMode::forActivity(MivoCompactActivity::media)
                && presence.isVisible(MivoCompactActivity::timer));
        if (timerShown && timer.running) {
            // The countdown redraws every second while it runs.
            seconds = 1;
        } else if (mode == MivoCompactMode::forActivity(MivoCompactActivity::clock) && !presence.hidesWhenIdle) {
            seconds = 30;
        }
    }
    if (seconds == m_tickSeconds && (seconds == 0 || m_tick.isActive())) {
        return;
    }
    m_tickSeconds = seconds;
    m_tick.cancel();
    if (seconds <= 0) {
        return;
    }
    const QPointer<NotchView> self(this);
    const auto every = [self, seconds] {
        return self->m_store.scheduler().every(std::chrono::seconds(seconds), std::chrono::milliseconds(seconds * 100),
                                               [self] {
                                                   if (self) {
                                                       self->refresh();
                                                   }
                                               });
    };
    if (seconds != 30) {
        m_tick = every();
        return;
    }
    // The clock's first tick lands on the next minute, so it never shows the previous minute
    // for up to half a minute; from there it ticks every 30 s on the minute and the half.
    m_tick = m_store.scheduler().after(untilNextMinute(m_store.clock().now()), [self, every] {
        if (self) {
            self->m_tick = every();
            self->refresh();
        }
    });
}

// --- Events

void NotchView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // On an opaque window this view draws every pixel of the body's rectangle, black beneath the
    // body wherever the body is not drawn whole. Nothing outside that rectangle is drawn: the
    // window is cut to the body there, and whatever a frame uncovers lies inside the rectangle it
    // draws. Rendered elsewhere (a capture of the panel) the view draws the body over nothing, as
    // before. It is not an opaque widget itself: Qt would draw such a widget's own changes apart
    // from those of the views inside it, and draw it again beneath them, twice over where both
    // change, as when its content settles after a frame.
    QBackingStore *store = inOpaquePanel() ? window()->backingStore() : nullptr;
    const bool opaque = m_drawingFrame
        || (store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice());
    const QRectF body = bodyRect();
    // Nothing shows outside the body's rectangle, as nothing did outside a window of its size.
    const QRect bounds = body.toAlignedRect();
    if (m_surfaceOpacity <= 0) {
        if (opaque) {
            for (const QRect &area : event->region()) {
                painter.fillRect(area.intersected(bounds), Qt::black);
            }
        }
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const MivoNotchShape shape = surfaceShape();
    const Outline edge = outline();
    // One rectangle of the changed area at a time: under a rectangular clip the raster engine
    // copies and fills directly. The band of an animation frame is a few rectangles of a body
    // that has a new size on every frame: its tiles paint them straight away. Many small
    // rectangles (a shape the window system exposes) copy from one rendering of the whole body.
    const qreal ratio = painter.device()->devicePixelRatio();
    const bool fromTiles = event->region().rectCount() <= 4 && MivoNotchBody::tiles(shape, body, ratio, edge);
    // A low body while the panel animates: its corners at each height are kept, where rendering
    // each frame's new size would rasterise the whole outline again. At rest it is drawn exactly.
    const bool stretched = !fromTiles && m_moving && MivoNotchBody::stretches(shape, body, ratio, edge);
    // A body drawn whole holds the black beneath it; one drawn fading is blended onto that black.
    const bool whole = opaque && m_surfaceOpacity >= 1;
    const MivoNotchBody::Backdrop backdrop = whole ? MivoNotchBody::Backdrop::black : MivoNotchBody::Backdrop::none;
    for (const QRect &area : event->region()) {
        const QRect clip = area.intersected(bounds);
        if (clip.isEmpty()) {
            continue;
        }
        painter.save();
        painter.setClipRect(clip);
        if (opaque && !whole) {
            painter.fillRect(clip, Qt::black);
        }
        painter.setOpacity(m_surfaceOpacity);
        if (fromTiles) {
            m_body.paintTiles(painter, shape, body, edge, backdrop);
        } else if (stretched) {
            m_body.paintStretched(painter, shape, body, edge, backdrop);
        } else {
            m_body.paint(painter, shape, body, edge, clip, backdrop);
        }
        // Content below full opacity, over the body; its opacity already holds the surface's.
        painter.setOpacity(1);
        for (const Piece &piece : m_outgoing) {
            piece.still.paint(painter, *this);
        }
        m_current.still.paint(painter, *this);
        painter.restore();
    }
}

bool NotchView::inOpaquePanel() const
{
    const auto *panel = qobject_cast<const MivoNotchPanel *>(window());
    return panel && panel->isOpaque();
}

bool NotchView::sendsFramesItself() const
{
    // Only while exposes are put off: Qt answers one by sending what its backing store holds,
    // which lacks the frames sent here.
    const auto *panel = qobject_cast<const MivoNotchPanel *>(window());
    return m_moving && !m_resizedSinceRest && isVisible() && panel && panel->isOpaque() && panel->isDeferringExposes()
        && m_shaper.cutsOnServer();
}

void NotchView::repaintArea(const QRegion &area)
{
    if (!sendsFramesItself()) {
        update(area);
        return;
    }
    m_frameArea += area;
    queueFrame();
}

void NotchView::queueFrame()
{
    if (std::exchange(m_frameQueued, true)) {
        return;
    }
    // Once per turn of the event loop, whatever changed in it: the band and the fading content.
    QMetaObject::invokeMethod(
        this, [this] { sendFrame(); }, Qt::QueuedConnection);
}

void NotchView::sendFrame()
{
    m_frameQueued = false;
    QRegion area = std::exchange(m_frameArea, QRegion());
    if (!sendsFramesItself()) {
        // The frames ended meanwhile; what they left is Qt's to draw.
        if (!area.isEmpty()) {
            update(area);
        }
        return;
    }
    // Each frame draws the whole body. Drawing only what changed leaves stripes of the desktop
    // where earlier frames' bands were, under openbox on Xvfb: pixels sent through this
    // connection do not stay in a window whose cut grows frame by frame.
    area += bodyRect().toAlignedRect();
    QWidget *top = window();
    const QPoint offset = mapTo(top, QPoint(0, 0));
    const Surface &body = surface();
    if (!body.mask) {
        body.mask = m_bodyRegion.of(body.shape, body.rect.toAlignedRect());
    }
    const QRegion cut = body.mask->translated(offset);
    const bool newCut = cut != m_shaper.mask();
    if (area.isEmpty() && !newCut) {
        return;
    }
    const auto draw = [&](QImage &frame, const QRegion &drawn) {
        {
            // Black beneath, as the opaque window is beneath this view.
            QPainter painter(&frame);
            for (const QRect &rect : drawn) {
                painter.fillRect(rect, Qt::black);
            }
        }
        const QRegion own = drawn.translated(-offset);
        m_drawingFrame = true;
        render(&frame, offset + own.boundingRect().topLeft(), own, QWidget::DrawChildren);
        m_drawingFrame = false;
    };
    if (m_frames.send(top, area.translated(offset), newCut ? std::optional(cut) : std::nullopt, draw)) {
        if (newCut) {
            m_shaper.appliedElsewhere(top, cut);
        }
        m_framesSent = true;
        return;
    }
    // Not on this display, or lost: Qt draws the frame, its cut with it.
    m_shaper.apply(top, cut, true, !area.isEmpty());
    update(area);
}

void NotchView::settleFrames()
{
    m_frameArea = QRegion();
    if (!std::exchange(m_framesSent, false)) {
        return;
    }
    // A cut the frames carried that the server refused, or never got, is not the window's: the
    // cut at rest then goes through Qt's connection instead of being taken as sent.
    if (!m_frames.finish()) {
        m_shaper.forgetCutSentElsewhere();
    }
    update();
}

void NotchView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_resizedSinceRest = true;
    placeContent();
    updateWindowShape();
    updateBarsBackdrop();
}

void NotchView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    updateWindowShape();
}

void NotchView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateWindowShape();
    updateTicks();
    // The rows place their children once shown.
    updateBarsBackdrop();
}

void NotchView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Nothing ticks or fades for a panel no one sees; a retired panel is only hidden until it
    // is deleted.
    m_tick.cancel();
    m_tickSeconds = 0;
    settleAnimations();
    settleFrames();
    m_body.release();
}

void NotchView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        m_store.collapse();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
