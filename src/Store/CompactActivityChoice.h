#pragma once

#include "Base/Scheduler.h"
#include "Models/CompactActivity.h"
#include "Store/CompactMediaInput.h"
#include "Store/UptimeDeadlines.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUuid>

#include <optional>
#include <utility>

class MediaPeek;
class PanelInputs;
struct Preferences;

// What the collapsed panel shows beside the notch: the candidates (media, timer, calendar) in
// their order, the preferred one first, what the user dismissed and brought back with one-use
// tokens, whether only an idle clock would show, and whether media shows at all (paused media
// may leave after a delay). Main thread only.
class CompactActivityChoice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CompactActivityChoice)
public:
    // What one compact activity shows right now, precise enough to tell this track, this event
    // occurrence or this timer run from the next. Only the fields of its identity are filled.
    struct Candidate
    {
        enum class Identity {
            media,    // source and item: a now-playing item with a content item identifier
            metadata, // source, title, artist and album: a now-playing item without one
            timer,    // timerRun
            calendar, // eventID and eventStart: one event occurrence
        };

        CompactActivity activity = CompactActivity::clock;
        Identity identity = Identity::metadata;
        QString source;
        QString item;
        QString title;
        QString artist;
        QString album;
        QUuid timerRun;
        QString eventID;
        QDateTime eventStart;

        bool operator==(const Candidate &) const = default;
    };

    // One item the user dismissed from the compact panel, with the token that restores it.
    struct Dismissal
    {
        Candidate candidate;
        QString token;
        bool operator==(const Dismissal &) const = default;
    };

    // Reads the panel and what the services publish from `panel`, which must outlive it;
    // dismissing media ends `peek`.
    CompactActivityChoice(const PanelInputs &panel, const UptimeDeadlines &deadlines, MediaPeek &peek,
                          QObject *parent = nullptr);

    // Published.
    bool mediaVisible() const { return m_mediaVisible; }
    const QList<Dismissal> &dismissals() const { return m_dismissals; }

    // --- The choice

    CompactActivity activity() const;
    // The visible activities, in the order media, timer, calendar.
    QList<CompactActivity> available() const;
    // The activities whose shown item is dismissed now, in dismissal order.
    QList<CompactActivity> dismissed() const;
    bool isVisible(CompactActivity activity) const;
    // Only the clock would show, and the user asked to hide it.
    bool hidesWhenIdle() const;

    // --- Dismissing and restoring

    std::optional<CompactActivity> dismissActivity() const;
    std::optional<QString> dismissTarget();
    std::optional<CompactActivity> restoreActivity() const;
    std::optional<QString> restoreTarget() const;
    // Each changes nothing and gives false for a token that is not the current one.
    bool dismiss(const QString &target);
    bool restore(const QString &target);
    // After a save: what the user dismissed was chosen against the old choice of activity and
    // switches, so those dismissals go.
    void applyPreferences(const Preferences &old, const Preferences &next);
    // Forgets every dismissal, restoration and token.
    void forgetDismissals();

    // --- Media presence

    // Media as the store's subscription delivers it; another item restarts a pause's grace.
    void observeMedia(const CompactMediaInput &input);
    // Decides again whether media shows; `resetGrace` starts a pause's delay anew.
    void reconcileMedia(bool resetGrace = false);
    // Media leaves the compact panel and its pause is forgotten.
    void hideMedia();

Q_SIGNALS:
    void objectWillChange();
    void compactMediaVisibleChanged(bool compactMediaVisible);
    void compactDismissalsChanged(const QList<Dismissal> &compactDismissals);

private:
    using Instant = UptimeDeadlines::Instant;

    bool isAvailable(CompactActivity activity) const;
    std::optional<Candidate> candidate(CompactActivity activity) const;
    bool mayEditPresentation() const;
    std::optional<Candidate> dismissCandidate() const;
    std::optional<Dismissal> restoration() const;
    // Forgets the dismissals of the activities given, or of all with none given.
    void resetDismissals(const std::optional<QList<CompactActivity>> &activities);
    void cancelMediaDeadline();
    void setMediaVisible(bool visible);
    void setDismissals(const QList<Dismissal> &dismissals);

    const PanelInputs &m_panel;
    const UptimeDeadlines &m_deadlines;
    MediaPeek &m_peek;

    bool m_mediaVisible = false;
    QList<Dismissal> m_dismissals;
    std::optional<Candidate> m_restored;
    std::optional<std::pair<Candidate, QString>> m_target;

    // Paused media.
    std::optional<CompactMediaInput> m_idleInput;
    std::optional<Instant> m_pausedAt;
    std::optional<Instant> m_idleDeadline;
    ScheduledTask m_idleTask;
    quint64 m_idleRevision = 0;
};
