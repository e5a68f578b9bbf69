#include "Services/Activities/TrayActions.h"

#include "Base/Published.h"
#include "Platform/FileAccess.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/TrayList.h"
#include "Services/Activities/TrayOpenedAccesses.h"
#include "Services/Activities/TraySavedForm.h"

#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace {

// The path of a file to check: the lanes resolve it on the workers of the mounts it leads through.
QString lanePath(const QUrl &url)
{
    return url.scheme() == QLatin1StringView("file") ? url.path(QUrl::FullyDecoded) : QString();
}

// The bookmark calls for a job on a worker; none without the host service.
std::shared_ptr<FileBookmarks> workerBookmarks(const TrayList &list)
{
    return list.fileAccess() ? list.fileAccess()->workerBookmarks() : nullptr;
}

// Descriptions of this host do not always end a sentence; the access error goes on with one.
QString asSentence(QString text)
{
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

QString restoreAccessText() { return QStringLiteral("Add this file again to restore access."); }

} // namespace

// One restore in three steps: the entries are listed (main thread), their bookmarks resolved and
// their files checked (worker), and the outcome is applied, with the accesses opened, to the
// entries that are still as they were when it began (main thread).
struct TrayActions::Restore
{
    explicit Restore(FileAccess *access) : opened(access) { }

    // The tray as it was when the restore began, in its restored form, and the entries the
    // restore still speaks for.
    QList<TrayFile> working;
    QSet<QUuid> touched;
    QList<TrayFileCheck::Check> checks;
    // What the checks found each file to be.
    QHash<QUuid, TrayFileIdentity> identities;
    TrayOpenedAccesses opened;
};

namespace {

void failTrayEntry(TrayFile &entry, const QString &description)
{
    entry.isAvailable = false;
    entry.accessError = asSentence(description) + u' ' + restoreAccessText();
}

} // namespace

TrayActions::TrayActions(TrayList &list, TrayLanes &lanes, ActivityStorage &storage, QObject *parent)
    : QObject(parent),
      m_list(list),
      m_lanes(lanes),
      m_storage(storage)
{
}

TrayActions::~TrayActions() = default;

QString TrayActions::noFileInTrayText() { return QStringLiteral("This file is no longer in the tray."); }

void TrayActions::leaveAll()
{
    // A restore under way would open accesses again: its outcome is dropped, its accesses closed.
    ++m_generation;
    m_restore.reset();
    m_actions.clear();
    publishWaiting();
}

std::unique_ptr<TrayActions::Restore> TrayActions::beginRestore(const std::optional<QSet<QUuid>> &only)
{
    auto restore = std::make_unique<Restore>(m_list.fileAccess());
    restore->working = m_list.files();
    for (qsizetype index = 0; index < restore->working.size(); ++index) {
        const TrayFile &entry = restore->working.at(index);
        // A file handed over is checked as it is added, not restored.
        if ((only && !only->contains(entry.id)) || entry.pending)
            continue;
        restore->touched.insert(entry.id);
        TrayFileCheck::Check check;
        check.index = index;
        check.base = m_list.accessedLocation(entry.id, entry.url);
        check.bookmark = entry.bookmarkData;
        restore->checks.append(std::move(check));
    }
    return restore;
}

bool TrayActions::finishRestore(Restore &restore, bool background)
{
    for (const TrayFileCheck::Check &check : std::as_const(restore.checks)) {
        TrayFile &entry = restore.working[check.index];
        const auto fail = [&](const QString &description) {
            restore.opened.close(entry.id);
            failTrayEntry(entry, description);
        };
        if (!check.location) {
            fail(check.failure);
            continue;
        }
        // The access opens on what the bookmark resolved to, as the check found it usable.
        if (m_list.startAccessing(check.base))
            restore.opened.put(entry.id, check.base);
        if (check.stale)
            entry.bookmarkData = check.bookmark;
        if (*check.location != entry.url) {
            entry.url = *check.location;
            entry.name = lastPathComponent(*check.location);
        }
        restore.identities.insert(entry.id, check.identity);
        entry.isAvailable = true;
        entry.accessError.reset();
    }

    // Only entries nothing acted on meanwhile take the outcome (see forgetRestoring): one that
    // was added again or acted on keeps what that operation gave it, one removed stays removed.
    QList<TrayFile> files = m_list.files();
    QHash<QUuid, qsizetype> current;
    current.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i)
        current.insert(files.at(i).id, i);
    QList<QUuid> applied;
    for (qsizetype index = 0; index < restore.working.size(); ++index) {
        const TrayFile &restored = restore.working.at(index);
        const auto now = current.constFind(restored.id);
        if (!restore.touched.contains(restored.id) || now == current.cend())
            continue;
        files[*now] = restored;
        applied.append(restored.id);
        if (const auto identity = restore.identities.constFind(restored.id); identity != restore.identities.cend())
            m_list.index().put(restored.id, identity.value());
        else
            // A file that is gone matches by its path alone; its device and inode may be reused.
            m_list.index().put(restored.id, {restored.url.path(QUrl::FullyDecoded), std::nullopt});
    }

    if (applied.isEmpty())
        return true;
    if (files != m_list.files() && !m_list.save(files))
        return false;
    for (const QUuid &id : std::as_const(applied)) {
        m_list.closeAccess(id);
        if (const std::optional<QUrl> url = restore.opened.take(id))
            m_list.holdAccess(id, *url);
        if (!background)
            forgetRestoring(id);
    }
    // The restore at start tells the views only of what it changed: usually nothing.
    m_list.publish(std::move(files), !background);
    return true;
}

void TrayActions::forgetRestoring(const QUuid &id)
{
    if (m_restore)
        m_restore->touched.remove(id);
}

void TrayActions::restoreInBackground()
{
    const quint64 generation = ++m_generation;
    m_restore = beginRestore(std::nullopt);
    auto checks = std::make_shared<std::vector<TrayFileCheck::Check>>(m_restore->checks.cbegin(),
                                                                      m_restore->checks.cend());
    auto encoded = std::make_shared<QList<QByteArray>>();
    QList<TrayLanes::Job> jobs = checkJobs(checks, false);
    // Each entry's saved form is written away from the main thread too, so that the first save
    // after the start encodes only what changed.
    jobs.append({QString(), [encoded, files = m_list.files()](const TrayLanes::Lane &) {
                     *encoded = TraySavedForm::encodeEach(files);
                 }});
    m_lanes.run(
        std::move(jobs),
        [this, generation, checks, encoded, files = m_list.files()] {
            m_list.rememberSaved(files, *encoded);
            if (generation != m_generation || !m_restore)
                return;
            const std::unique_ptr<Restore> restore = std::move(m_restore);
            restore->checks = QList<TrayFileCheck::Check>(checks->cbegin(), checks->cend());
            finishRestore(*restore, true);
        },
        [this, generation](TrayLanes::Leaving, const std::vector<bool> &) {
            if (generation == m_generation)
                m_restore.reset();
        });
}

QList<TrayLanes::Job> TrayActions::checkJobs(const std::shared_ptr<std::vector<TrayFileCheck::Check>> &checks,
                                             bool forAction) const
{
    QList<TrayLanes::Job> jobs;
    jobs.reserve(qsizetype(checks->size()));
    for (size_t at = 0; at < checks->size(); ++at) {
        jobs.append({lanePath(checks->at(at).base),
                     [checks, at, forAction, bookmarks = workerBookmarks(m_list)](const TrayLanes::Lane &) {
                         QList<TrayFileCheck::Check> one{(*checks)[at]};
                         TrayFileCheck::check(one, bookmarks.get(), forAction);
                         (*checks)[at] = one.constFirst();
                     }});
    }
    return jobs;
}

void TrayActions::prepare(const QList<QUuid> &ids, Files done, std::optional<std::pair<Kind, QUuid>> target)
{
    m_storage.loadIfNeeded();
    std::unique_ptr<Restore> restore = beginRestore(QSet<QUuid>(ids.cbegin(), ids.cend()));
    auto checks = std::make_shared<std::vector<TrayFileCheck::Check>>(restore->checks.cbegin(), restore->checks.cend());
    const quint64 number = ++m_actionNumber;
    m_actions.emplace(number, PendingAction{std::move(restore), ids, std::move(done), target, {}});
    // Behind the drops and the restore of the same mounts, so the action finds its files as they
    // left them; the action waits for a file system that does not answer, the panel never does.
    m_lanes.run(
        checkJobs(checks, true),
        [this, number, checks] {
            // The accesses were released meanwhile: the action was dropped.
            const auto found = m_actions.find(number);
            if (found == m_actions.end())
                return;
            PendingAction action = std::move(found->second);
            m_actions.erase(found);
            if (!action.waitingFor.isEmpty())
                publishWaiting();
            action.restore->checks = QList<TrayFileCheck::Check>(checks->cbegin(), checks->cend());
            action.done(finishAction(*action.restore, action.ids));
        },
        // Left: the action is dropped, and its restore closes what it opened.
        [this, number](TrayLanes::Leaving, const std::vector<bool> &) {
            if (m_actions.erase(number) > 0)
                publishWaiting();
        },
        [this, number](const QStringList &shares) {
            const auto found = m_actions.find(number);
            if (found == m_actions.end())
                return;
            found->second.waitingFor = shares;
            publishWaiting();
        });
}

void TrayActions::publishWaiting()
{
    QHash<QUuid, QStringList> waiting;
    for (const auto &entry : m_actions) {
        const PendingAction &action = entry.second;
        for (const QUuid &id : action.ids) {
            QStringList &shares = waiting[id];
            for (const QString &share : action.waitingFor) {
                if (!shares.contains(share))
                    shares.append(share);
            }
            if (shares.isEmpty())
                waiting.remove(id);
        }
    }
    publishIfChanged(this, m_waiting, std::move(waiting), &TrayActions::waitingChanged);
}

std::optional<QList<QUrl>> TrayActions::finishAction(Restore &restore, const QList<QUuid> &ids)
{
    QHash<QUuid, const TrayFileCheck::Check *> atUse;
    for (const TrayFileCheck::Check &check : std::as_const(restore.checks))
        atUse.insert(restore.working.at(check.index).id, &check);
    if (!finishRestore(restore, false))
        return std::nullopt;
    QList<QUrl> urls;
    for (const QUuid &id : ids) {
        const auto entry = std::find_if(m_list.files().cbegin(), m_list.files().cend(),
                                        [&](const TrayFile &f) { return f.id == id; });
        if (entry == m_list.files().cend()) {
            m_list.setLastError(noFileInTrayText());
            return std::nullopt;
        }
        if (!entry->isAvailable) {
            m_list.setLastError(entry->name + QStringLiteral(": ") + entry->accessError.value_or(restoreAccessText()));
            return std::nullopt;
        }
        const TrayFileCheck::Check *check = atUse.value(id);
        if (check && check->atUse) {
            urls.append(*check->atUse);
            continue;
        }
        const QString failure = check ? check->atUseFailure : noFileInTrayText();
        // Shown, not saved: the file may come back, and the next restore decides again.
        const QString name = entry->name;
        QList<TrayFile> files = m_list.files();
        TrayFile &changed = files[entry - m_list.files().cbegin()];
        changed.isAvailable = false;
        changed.accessError = asSentence(failure) + u' ' + restoreAccessText();
        m_list.publish(std::move(files));
        m_list.closeAccess(id);
        m_list.setLastError(name + QStringLiteral(": ") + failure);
        return std::nullopt;
    }
    return urls;
}

bool TrayActions::isUnderWay(Kind kind, const QUuid &id) const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(),
                       [&](const auto &entry) { return entry.second.target == std::pair(kind, id); });
}
