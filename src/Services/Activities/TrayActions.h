#pragma once

#include "Models/ActivityModels.h"
#include "Services/Activities/TrayFileCheck.h"
#include "Services/Activities/TrayLanes.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class ActivityStorage;
class TrayList;

// What the tray does with the files it holds once their checks have run on the workers of their
// mounts: the restore of every entry's access at start, and the actions (open, show, share) that
// take the files of some entries. Each action is kept until its files are checked, with the shares
// it waits on; an action of one entry is asked for once while it waits.
class TrayActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayActions)
public:
    // All of them must outlive the actions.
    TrayActions(TrayList &list, TrayLanes &lanes, ActivityStorage &storage, QObject *parent = nullptr);
    ~TrayActions() override;

    // Usable locations of the entries' files, in the order given, or none with the last error set
    // (all or nothing); each entry's access is first restored from its bookmark.
    using Files = std::function<void(const std::optional<QList<QUrl>> &urls)>;
    // The actions of one entry that are asked for once while they wait.
    enum class Kind { open, reveal };
    using Target = std::pair<Kind, QUuid>;
    // `done` runs later on this thread, and not at all when the actions are left first.
    void prepare(const QList<QUuid> &ids, Files done, std::optional<Target> target = std::nullopt);
    bool isUnderWay(Kind kind, const QUuid &id) const;
    bool isPreparing() const { return !m_actions.empty(); }
    // The shares the actions of the entry wait on, once they have waited a while.
    QStringList waitingFor(const QUuid &id) const { return m_waiting.value(id); }

    // Restores every entry's access with the checks on the workers, applied later to the entries
    // that did not change meanwhile.
    void restoreInBackground();
    bool isRestoring() const { return m_restore != nullptr; }
    // Another operation decided the entry's state: the restore under way, older, leaves it be.
    void forgetRestoring(const QUuid &id);
    // Drops the restore and every action under way.
    void leaveAll();

    static QString noFileInTrayText();

Q_SIGNALS:
    void objectWillChange();
    void waitingChanged(const QHash<QUuid, QStringList> &waiting);

private:
    struct Restore;
    struct PendingAction
    {
        std::unique_ptr<Restore> restore;
        QList<QUuid> ids;
        Files done;
        std::optional<Target> target;
        QStringList waitingFor;
    };

    std::unique_ptr<Restore> beginRestore(const std::optional<QSet<QUuid>> &only);
    // `background`: the restore at start, which publishes only what it changed.
    bool finishRestore(Restore &restore, bool background);
    std::optional<QList<QUrl>> finishAction(Restore &restore, const QList<QUuid> &ids);
    // One job per check, each on its file's lane, writing its outcome in place.
    QList<TrayLanes::Job> checkJobs(const std::shared_ptr<std::vector<TrayFileCheck::Check>> &checks,
                                    bool forAction) const;
    void publishWaiting();

    TrayList &m_list;
    TrayLanes &m_lanes;
    ActivityStorage &m_storage;
    // The background restore under way, which holds the accesses it opened until it is applied.
    std::unique_ptr<Restore> m_restore;
    quint64 m_generation = 0;
    // Actions waiting for their files' check, by number.
    std::map<quint64, PendingAction> m_actions;
    quint64 m_actionNumber = 0;
    // The shares each entry's waiting actions wait on.
    QHash<QUuid, QStringList> m_waiting;
};
