// The file tray with its bookmarks and held accesses.

#include "Services/Activities/ActivityTray.h"

#include "Base/CodedError.h"
#include "Base/Published.h"
#include "Platform/FileAccess.h"
#include "Platform/Sharing.h"
#include "Platform/UrlOpener.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/TrayFileCheck.h"
#include "Services/Activities/TrayLanes.h"
#include "Services/Activities/TrayOpenedAccesses.h"
#include "Services/Activities/TraySavedForm.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The path of a file to check: the lanes resolve it on the workers of the mounts it leads through.
QString lanePath(const QUrl &url)
{
    return url.scheme() == QLatin1StringView("file") ? url.path(QUrl::FullyDecoded) : QString();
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
struct ActivityTray::Restore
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

ActivityTray::ActivityTray(ActivityStorage &storage, Scheduler &scheduler, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_storage(storage),
      m_platform(platform),
      m_lanes(new TrayLanes(scheduler, this)),
      m_savedForm(std::make_unique<TraySavedForm>())
{
    m_storage.setRules(trayFileName(), {TrayFileLimit, trayOverSizeText(), false});
    connect(m_lanes, &TrayLanes::objectWillChange, this, &ActivityTray::objectWillChange);
    connect(m_lanes, &TrayLanes::waitingForChanged, this, &ActivityTray::waitingForChanged);
}

ActivityTray::~ActivityTray()
{
    // The checks in flight hold only copies; one still running finishes on its own, and its
    // result is dropped with the lanes.
    delete m_lanes;
}

const QStringList &ActivityTray::waitingFor() const { return m_lanes->waitingFor(); }

void ActivityTray::stopWaiting() { m_lanes->stopWaiting(); }

QString ActivityTray::trayFileName() { return QStringLiteral("activity-tray.json"); }

QString ActivityTray::trayFullText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. No files from this import were added. Remove some tray files, then try again.");
}

QString ActivityTray::trayOverCapacityText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumTrayFiles)
        + QStringLiteral(" files. The previous tray was kept.");
}

QString ActivityTray::savedTrayOverCapacityText()
{
    return QStringLiteral("The saved file tray exceeds the ") + QString::number(MaximumTrayFiles)
        + QStringLiteral("-file limit. The original will be preserved before replacement.");
}

QString ActivityTray::savedTrayEntriesSkippedText()
{
    return QStringLiteral("The saved file tray contained invalid or duplicate entries. Those entries were skipped; "
                          "the original will be preserved before saving.");
}

QString ActivityTray::trayOverSizeText()
{
    return QStringLiteral("The file tray exceeds its 16 MiB saved-data limit, including bookmarks. The previous tray "
                          "was kept. Remove some tray files, then try again.");
}

QString ActivityTray::noFileInTrayText() { return QStringLiteral("This file is no longer in the tray."); }

void ActivityTray::setLastError(const QString &message) { m_storage.setLastError(message); }

bool ActivityTray::startAccessing(const QUrl &url) const
{
    return m_platform.fileAccess && m_platform.fileAccess->startAccessing(url);
}

void ActivityTray::stopAccessing(const QUrl &url) const
{
    if (m_platform.fileAccess)
        m_platform.fileAccess->stopAccessing(url);
}

void ActivityTray::closeScopedAccess(const QUuid &id)
{
    const auto it = m_scopedURLs.find(id);
    if (it == m_scopedURLs.end())
        return;
    const QUrl url = it.value();
    m_scopedURLs.erase(it);
    stopAccessing(url);
}

QList<TrayFileCheck::Addition> ActivityTray::beginAdding(const QList<QUrl> &urls,
                                                         QList<TrayFileCheck::HeldIdentity> *held)
{
    m_storage.loadIfNeeded();
    QList<TrayFileCheck::Addition> additions;
    additions.reserve(urls.size());
    for (const QUrl &url : urls)
        additions.append({url, startAccessing(url), std::nullopt, QString(), {}, std::nullopt, std::nullopt, {}});
    // Entries not checked since the tray was read are known once, here, and kept.
    for (const TrayFile &entry : std::as_const(m_files)) {
        if (held && !entry.pending && !m_index.contains(entry.id))
            held->append({entry.id, entry.url, {}});
    }
    return additions;
}

std::shared_ptr<FileBookmarks> ActivityTray::workerBookmarks() const
{
    return m_platform.fileAccess ? m_platform.fileAccess->workerBookmarks() : nullptr;
}

void ActivityTray::addFiles(const QList<QUrl> &urls)
{
    QList<TrayFileCheck::HeldIdentity> held;
    QList<TrayFileCheck::Addition> additions = beginAdding(urls, &held);
    TrayFileCheck::check(additions, held, m_index, workerBookmarks().get());
    finishAdding(additions, held);
}

quint64 ActivityTray::addFilesInBackground(const QList<QUrl> &urls, ImportDone done, bool allOrNothing,
                                           ImportWaiting waiting)
{
    return importInBackground(beginAdding(urls, nullptr), std::move(done), allOrNothing, std::move(waiting));
}

void ActivityTray::leaveImport(quint64 number) { m_lanes->leave(number); }

quint64 ActivityTray::importInBackground(QList<TrayFileCheck::Addition> additions, ImportDone done,
                                         bool allOrNothing, ImportWaiting waiting)
{
    struct Unit
    {
        TrayFileCheck::Addition addition;
        QList<TrayFileCheck::HeldIdentity> held;
    };
    // Each file is checked on its own mount's worker; the import waits for all of them.
    auto units = std::make_shared<std::vector<Unit>>();
    units->reserve(size_t(additions.size()));
    for (TrayFileCheck::Addition &addition : additions)
        units->push_back({std::move(addition), {}});
    // Entries not checked since the tray was read: the import learns once what those on its files'
    // mounts are (a link to one names that entry), and knows the others by their saved path,
    // canonical when they were added, since looking at them could wait on a share that stopped
    // answering while a file on another mount cannot be theirs.
    struct Learned
    {
        QList<TrayFileCheck::HeldIdentity> unknown;
        std::mutex lock;
        QHash<QString, QList<TrayFileCheck::HeldIdentity>> byMount;
    };
    auto learned = std::make_shared<Learned>();
    TrayFileIndex index = m_index;
    for (const TrayFile &entry : std::as_const(m_files)) {
        if (!entry.pending && !index.contains(entry.id)) {
            learned->unknown.append({entry.id, entry.url, {}});
            index.put(entry.id, {entry.url.path(QUrl::FullyDecoded), std::nullopt});
        }
    }
    QList<TrayLanes::Job> jobs;
    jobs.reserve(qsizetype(units->size()));
    for (size_t at = 0; at < units->size(); ++at) {
        jobs.append({lanePath(units->at(at).addition.url),
                     [units, at, index, learned, bookmarks = workerBookmarks()](const TrayLanes::Lane &lane) {
                         // The jobs of one mount run one after the other: the first learns for all.
                         QList<TrayFileCheck::HeldIdentity> here;
                         bool learn = false;
                         {
                             const std::lock_guard lock(learned->lock);
                             learn = !learned->byMount.contains(lane.mount);
                             if (learn)
                                 learned->byMount.insert(lane.mount, {});
                             else
                                 here = learned->byMount.value(lane.mount);
                         }
                         if (learn) {
                             for (const TrayFileCheck::HeldIdentity &entry : learned->unknown) {
                                 if (TrayLanes::mountOf(lane.mountPoints, entry.url.path(QUrl::FullyDecoded))
                                     == lane.mount)
                                     here.append({entry.id, entry.url, TrayFileCheck::identity(entry.url)});
                             }
                             const std::lock_guard lock(learned->lock);
                             learned->byMount.insert(lane.mount, here);
                         }
                         TrayFileIndex known = index;
                         for (const TrayFileCheck::HeldIdentity &entry : std::as_const(here))
                             known.put(entry.id, entry.identity);
                         Unit &unit = (*units)[at];
                         QList<TrayFileCheck::Addition> one{unit.addition};
                         TrayFileCheck::check(one, unit.held, std::move(known), bookmarks.get());
                         unit.addition = one.constFirst();
                     }});
    }
    ++m_addsUnderWay;
    // What the checks learned of the held entries, and the additions of the units that ran.
    const auto apply = [this, units, learned, done, allOrNothing](const std::vector<bool> *finished) {
        QList<TrayFileCheck::Addition> checked;
        QList<TrayFileCheck::HeldIdentity> held;
        {
            const std::lock_guard lock(learned->lock);
            for (const QList<TrayFileCheck::HeldIdentity> &mount : std::as_const(learned->byMount))
                held.append(mount);
        }
        for (size_t at = 0; at < units->size(); ++at) {
            if (finished && !(*finished)[at])
                continue;
            checked.append((*units)[at].addition);
            held.append((*units)[at].held);
        }
        const ImportOutcome outcome = finishAdding(checked, held, allOrNothing);
        if (done)
            done(outcome);
    };
    return m_lanes->run(
        std::move(jobs),
        [this, apply] {
            --m_addsUnderWay;
            apply(nullptr);
        },
        [this, units, done, allOrNothing, apply](TrayLanes::Leaving how, const std::vector<bool> &finished) {
            --m_addsUnderWay;
            // The files still waiting are dropped with the accesses opened for them; a file handed
            // over stays for the next check.
            for (size_t at = 0; at < units->size(); ++at) {
                const TrayFileCheck::Addition &addition = (*units)[at].addition;
                if (finished[at] && how == TrayLanes::Leaving::stoppedWaiting && !allOrNothing)
                    continue;
                if (addition.accessed)
                    stopAccessing(addition.url);
                if (addition.pending)
                    m_pendingUnderWay.remove(*addition.pending);
            }
            // The user stopped waiting for a share: what did not wait on it is added all the same.
            if (how == TrayLanes::Leaving::stoppedWaiting && !allOrNothing
                && std::any_of(finished.cbegin(), finished.cend(), [](bool ran) { return ran; })) {
                apply(&finished);
                return;
            }
            if (done)
                done({true, false, std::nullopt});
        },
        std::move(waiting));
}

bool ActivityTray::takeFiles(const QList<QUrl> &urls)
{
    m_storage.loadIfNeeded();
    if (urls.isEmpty())
        return true;
    if (m_files.size() + urls.size() > MaximumTrayFiles) {
        setImportMessage(trayFullText());
        return false;
    }
    QList<TrayFile> working = m_files;
    for (const QUrl &url : urls) {
        TrayFile entry;
        entry.url = url;
        entry.name = lastPathComponent(url);
        entry.isAvailable = false;
        entry.pending = true;
        working.append(std::move(entry));
    }
    if (!saveTray(working))
        return false;
    publishAlways(this, m_files, std::move(working), &ActivityTray::filesChanged);
    importInBackground(pendingAdditions(), {}, false);
    return true;
}

QList<TrayFileCheck::Addition> ActivityTray::pendingAdditions()
{
    QList<TrayFileCheck::Addition> additions;
    for (const TrayFile &entry : std::as_const(m_files)) {
        if (entry.pending && !m_pendingUnderWay.contains(entry.id)) {
            m_pendingUnderWay.insert(entry.id);
            additions.append({entry.url,
                              startAccessing(entry.url),
                              std::nullopt,
                              QString(),
                              {},
                              std::nullopt,
                              std::nullopt,
                              entry.id});
        }
    }
    return additions;
}

void ActivityTray::setImportMessage(const QString &message)
{
    m_importMessage = message;
    setLastError(message);
}

void ActivityTray::settleImportMessage()
{
    if (const std::optional<QString> earlier = std::exchange(m_importMessage, std::nullopt))
        m_storage.clearLastError({*earlier});
}

ActivityTray::ImportOutcome ActivityTray::finishAdding(const QList<TrayFileCheck::Addition> &additions,
                                                       const QList<TrayFileCheck::HeldIdentity> &held,
                                                       bool allOrNothing)
{
    ImportOutcome outcome;
    const auto closeFrom = [&](qsizetype from) {
        for (qsizetype rest = from; rest < additions.size(); ++rest) {
            if (additions.at(rest).accessed)
                stopAccessing(additions.at(rest).url);
        }
    };
    for (const TrayFileCheck::Addition &addition : additions) {
        if (addition.pending)
            m_pendingUnderWay.remove(*addition.pending);
    }
    if (allOrNothing && std::any_of(additions.cbegin(), additions.cend(), [](const TrayFileCheck::Addition &a) {
            return !a.location || a.bookmarkFailure;
        })) {
        closeFrom(0);
        outcome.refused = true;
        return outcome;
    }
    QList<TrayFile> working = m_files;
    QHash<QUuid, qsizetype> positions;
    positions.reserve(working.size());
    for (qsizetype i = 0; i < working.size(); ++i)
        positions.insert(working.at(i).id, i);
    // What the check found the entries to be now; an entry removed meanwhile stays forgotten.
    for (const TrayFileCheck::HeldIdentity &entry : held) {
        if (positions.contains(entry.id))
            m_index.put(entry.id, entry.identity);
    }
    // This import's files are matched against each other too; the tray's index changes only
    // once the import is saved. Entries not looked at since the tray was read are known by their
    // saved path.
    TrayFileIndex index = m_index;
    for (const TrayFile &entry : std::as_const(working)) {
        if (!entry.pending && !index.contains(entry.id))
            index.put(entry.id, {entry.url.path(QUrl::FullyDecoded), std::nullopt});
    }
    QStringList failures;
    QList<QUuid> touched;
    // Entries of files handed over that this import settles without keeping them.
    QSet<QUuid> settled;
    TrayOpenedAccesses opened(m_platform.fileAccess);

    for (qsizetype at = 0; at < additions.size(); ++at) {
        const TrayFileCheck::Addition &addition = additions.at(at);
        const QUrl &url = addition.url;
        // A file handed over is an entry already, which waited for this check; one removed
        // meanwhile, or settled by another check, is not brought back.
        qsizetype waiting = -1;
        if (addition.pending) {
            const auto found = positions.constFind(*addition.pending);
            if (found == positions.cend() || !working.at(*found).pending || settled.contains(*addition.pending)) {
                if (addition.accessed)
                    stopAccessing(url);
                continue;
            }
            waiting = *found;
        }
        const auto skip = [&](const QString &description) {
            failures.append(lastPathComponent(url) + QStringLiteral(": ") + description);
            if (addition.accessed)
                stopAccessing(url);
            if (addition.pending)
                settled.insert(*addition.pending);
        };
        if (!addition.location) {
            skip(addition.failure);
            continue;
        }
        const std::optional<QUuid> known = index.find(addition.identity);
        const auto held = known ? positions.constFind(*known) : positions.cend();
        if (held == positions.cend() && waiting < 0 && working.size() - settled.size() >= MaximumTrayFiles) {
            // All or nothing, so that the user can tell what this import did.
            setImportMessage(trayFullText());
            outcome.failure = trayFullText();
            closeFrom(at);
            return outcome;
        }
        if (addition.bookmarkFailure) {
            skip(*addition.bookmarkFailure);
            continue;
        }
        qsizetype position = 0;
        if (held != positions.cend()) {
            position = held.value();
            // The file was in the tray already: its entry is refreshed, the handed one goes.
            if (addition.pending)
                settled.insert(*addition.pending);
        } else if (waiting >= 0) {
            position = waiting;
        } else {
            working.append(TrayFile());
            position = working.size() - 1;
            positions.insert(working.last().id, position);
        }
        TrayFile &match = working[position];
        // A file already in the tray keeps its identity and place.
        match.url = *addition.location;
        match.name = lastPathComponent(*addition.location);
        match.bookmarkData = addition.bookmark;
        match.isAvailable = true;
        match.accessError.reset();
        match.pending.reset();
        index.put(match.id, addition.identity);
        opened.close(match.id);
        if (addition.accessed)
            opened.put(match.id, url);
        if (!touched.contains(match.id))
            touched.append(match.id);
    }

    if (!settled.isEmpty())
        working.removeIf([&](const TrayFile &file) { return settled.contains(file.id); });

    // A tray that was not saved is not shown: it would be gone at the next launch.
    QString saveFailure;
    if (!saveTray(working, &saveFailure)) {
        // The save failed first; the files skipped are still worth knowing about.
        if (!failures.isEmpty())
            saveFailure += u'\n' + failures.mid(0, 3).join(u'\n');
        setImportMessage(saveFailure);
        outcome.failure = saveFailure;
        return outcome;
    }
    for (const QUuid &id : std::as_const(settled))
        index.remove(id);
    m_index = std::move(index);
    // This import went through: what an earlier one reported is settled.
    settleImportMessage();
    for (const QUuid &id : std::as_const(touched)) {
        closeScopedAccess(id);
        if (const std::optional<QUrl> url = opened.take(id))
            m_scopedURLs.insert(id, *url);
        forgetRestoring(id);
    }
    publishAlways(this, m_files, std::move(working), &ActivityTray::filesChanged);
    if (!failures.isEmpty()) {
        outcome.failure = failures.mid(0, 3).join(u'\n');
        setImportMessage(*outcome.failure);
    }
    return outcome;
}

std::unique_ptr<ActivityTray::Restore> ActivityTray::beginRestore(const std::optional<QSet<QUuid>> &only)
{
    auto restore = std::make_unique<Restore>(m_platform.fileAccess);
    restore->working = m_files;
    for (qsizetype index = 0; index < restore->working.size(); ++index) {
        const TrayFile &entry = restore->working.at(index);
        // A file handed over is checked as it is added, not restored.
        if ((only && !only->contains(entry.id)) || entry.pending)
            continue;
        restore->touched.insert(entry.id);
        TrayFileCheck::Check check;
        check.index = index;
        check.base = m_scopedURLs.value(entry.id, entry.url);
        check.bookmark = entry.bookmarkData;
        restore->checks.append(std::move(check));
    }
    return restore;
}

bool ActivityTray::finishRestore(Restore &restore, bool background)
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
        if (startAccessing(check.base))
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
    QList<TrayFile> files = m_files;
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
            m_index.put(restored.id, identity.value());
        else
            // A file that is gone matches by its path alone; its device and inode may be reused.
            m_index.put(restored.id, {restored.url.path(QUrl::FullyDecoded), std::nullopt});
    }

    if (applied.isEmpty())
        return true;
    if (files != m_files && !saveTray(files))
        return false;
    for (const QUuid &id : std::as_const(applied)) {
        closeScopedAccess(id);
        if (const std::optional<QUrl> url = restore.opened.take(id))
            m_scopedURLs.insert(id, *url);
        if (!background)
            forgetRestoring(id);
    }
    // The restore at start tells the views only of what it changed: usually nothing.
    if (background)
        publishIfChanged(this, m_files, std::move(files), &ActivityTray::filesChanged);
    else
        publishAlways(this, m_files, std::move(files), &ActivityTray::filesChanged);
    return true;
}

void ActivityTray::forgetRestoring(const QUuid &id)
{
    if (m_restore)
        m_restore->touched.remove(id);
}

void ActivityTray::restoreFileAccessInBackground()
{
    const quint64 generation = ++m_restoreGeneration;
    m_restore = beginRestore(std::nullopt);
    auto checks = std::make_shared<std::vector<TrayFileCheck::Check>>(m_restore->checks.cbegin(),
                                                                      m_restore->checks.cend());
    auto encoded = std::make_shared<QList<QByteArray>>();
    QList<TrayLanes::Job> jobs = checkJobs(checks, false);
    // Each entry's saved form is written away from the main thread too, so that the first save
    // after the start encodes only what changed.
    jobs.append({QString(),
                 [encoded, files = m_files](const TrayLanes::Lane &) { *encoded = TraySavedForm::encodeEach(files); }});
    m_lanes->run(
        std::move(jobs),
        [this, generation, checks, encoded, files = m_files] {
            m_savedForm->remember(files, *encoded);
            if (generation != m_restoreGeneration || !m_restore)
                return;
            const std::unique_ptr<Restore> restore = std::move(m_restore);
            restore->checks = QList<TrayFileCheck::Check>(checks->cbegin(), checks->cend());
            finishRestore(*restore, true);
        },
        [this, generation](TrayLanes::Leaving, const std::vector<bool> &) {
            if (generation == m_restoreGeneration)
                m_restore.reset();
        });
    // Files handed over before a quit are checked now.
    if (QList<TrayFileCheck::Addition> pending = pendingAdditions(); !pending.isEmpty())
        importInBackground(std::move(pending), {}, false);
}

QList<TrayLanes::Job> ActivityTray::checkJobs(const std::shared_ptr<std::vector<TrayFileCheck::Check>> &checks,
                                              bool forAction) const
{
    QList<TrayLanes::Job> jobs;
    jobs.reserve(qsizetype(checks->size()));
    for (size_t at = 0; at < checks->size(); ++at) {
        jobs.append({lanePath(checks->at(at).base),
                     [checks, at, forAction, bookmarks = workerBookmarks()](const TrayLanes::Lane &) {
                         QList<TrayFileCheck::Check> one{(*checks)[at]};
                         TrayFileCheck::check(one, bookmarks.get(), forAction);
                         (*checks)[at] = one.constFirst();
                     }});
    }
    return jobs;
}

void ActivityTray::prepareForAction(const QList<QUuid> &ids, ActionFiles done)
{
    prepareAction(ids, std::move(done), std::nullopt);
}

void ActivityTray::prepareAction(const QList<QUuid> &ids, ActionFiles done,
                                 std::optional<std::pair<ActionKind, QUuid>> target)
{
    m_storage.loadIfNeeded();
    std::unique_ptr<Restore> restore = beginRestore(QSet<QUuid>(ids.cbegin(), ids.cend()));
    auto checks = std::make_shared<std::vector<TrayFileCheck::Check>>(restore->checks.cbegin(), restore->checks.cend());
    const quint64 number = ++m_actionNumber;
    m_actions.emplace(number, PendingAction{std::move(restore), ids, std::move(done), target, {}});
    // Behind the drops and the restore of the same mounts, so the action finds its files as they
    // left them; the action waits for a file system that does not answer, the panel never does.
    m_lanes->run(
        checkJobs(checks, true),
        [this, number, checks] {
            // The accesses were released meanwhile: the action was dropped.
            const auto found = m_actions.find(number);
            if (found == m_actions.end())
                return;
            PendingAction action = std::move(found->second);
            m_actions.erase(found);
            if (!action.waitingFor.isEmpty())
                publishActionsWaiting();
            action.restore->checks = QList<TrayFileCheck::Check>(checks->cbegin(), checks->cend());
            action.done(finishAction(*action.restore, action.ids));
        },
        // Left: the action is dropped, and its restore closes what it opened.
        [this, number](TrayLanes::Leaving, const std::vector<bool> &) {
            if (m_actions.erase(number) > 0)
                publishActionsWaiting();
        },
        [this, number](const QStringList &shares) {
            const auto found = m_actions.find(number);
            if (found == m_actions.end())
                return;
            found->second.waitingFor = shares;
            publishActionsWaiting();
        });
}

void ActivityTray::publishActionsWaiting()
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
    publishIfChanged(this, m_actionsWaiting, std::move(waiting), &ActivityTray::actionsWaitingChanged);
}

std::optional<QList<QUrl>> ActivityTray::finishAction(Restore &restore, const QList<QUuid> &ids)
{
    QHash<QUuid, const TrayFileCheck::Check *> atUse;
    for (const TrayFileCheck::Check &check : std::as_const(restore.checks))
        atUse.insert(restore.working.at(check.index).id, &check);
    if (!finishRestore(restore, false))
        return std::nullopt;
    QList<QUrl> urls;
    for (const QUuid &id : ids) {
        const auto entry = std::find_if(m_files.cbegin(), m_files.cend(),
                                        [&](const TrayFile &f) { return f.id == id; });
        if (entry == m_files.cend()) {
            setLastError(noFileInTrayText());
            return std::nullopt;
        }
        if (!entry->isAvailable) {
            setLastError(entry->name + QStringLiteral(": ") + entry->accessError.value_or(restoreAccessText()));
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
        QList<TrayFile> files = m_files;
        TrayFile &changed = files[entry - m_files.cbegin()];
        changed.isAvailable = false;
        changed.accessError = asSentence(failure) + u' ' + restoreAccessText();
        publishAlways(this, m_files, std::move(files), &ActivityTray::filesChanged);
        closeScopedAccess(id);
        setLastError(name + QStringLiteral(": ") + failure);
        return std::nullopt;
    }
    return urls;
}

bool ActivityTray::isActionUnderWay(ActionKind kind, const QUuid &id) const
{
    return std::any_of(m_actions.cbegin(), m_actions.cend(), [&](const auto &entry) {
        return entry.second.target == std::pair(kind, id);
    });
}

void ActivityTray::openFile(const QUuid &id)
{
    // Clicks made while the file's share does not answer ask for one open, not one each.
    if (isActionUnderWay(ActionKind::open, id))
        return;
    prepareAction({id}, [this](const std::optional<QList<QUrl>> &urls) {
        if (!urls)
            return;
        const QUrl url = urls->constFirst();
        const auto refused = [this, url] {
            setLastError(QStringLiteral("No application could open ") + lastPathComponent(url)
                         + QStringLiteral(". Use Show in Folder to choose an application."));
        };
        if (!m_platform.urlOpener) {
            refused();
            return;
        }
        // The opener may look at the file once more off the main thread; its answer comes later.
        m_platform.urlOpener->openThen(url, [tray = QPointer<ActivityTray>(this), refused](bool opened) {
            if (tray && !opened)
                refused();
        });
    }, std::pair(ActionKind::open, id));
}

void ActivityTray::revealFile(const QUuid &id)
{
    if (isActionUnderWay(ActionKind::reveal, id))
        return;
    prepareAction(
        {id},
        [this](const std::optional<QList<QUrl>> &urls) {
            if (urls && m_platform.urlOpener)
                m_platform.urlOpener->reveal({urls->constFirst()});
        },
        std::pair(ActionKind::reveal, id));
}

void ActivityTray::removeFile(const QUuid &entryId)
{
    const QUuid id = entryId;
    m_storage.loadIfNeeded();
    QList<TrayFile> kept = m_files;
    kept.removeIf([&](const TrayFile &file) { return file.id == id; });
    if (!saveTray(kept))
        return;
    m_index.remove(id);
    publishAlways(this, m_files, std::move(kept), &ActivityTray::filesChanged);
    closeScopedAccess(id);
}

void ActivityTray::clearFiles()
{
    m_storage.loadIfNeeded();
    if (!saveTray({}))
        return;
    settleImportMessage();
    m_index.clear();
    releaseAccesses();
    publishAlways(this, m_files, QList<TrayFile>(), &ActivityTray::filesChanged);
}

void ActivityTray::releaseAccesses()
{
    // A restore under way would open accesses again: its outcome is dropped, its accesses closed.
    ++m_restoreGeneration;
    m_lanes->leaveAll();
    m_restore.reset();
    m_actions.clear();
    publishActionsWaiting();
    const QHash<QUuid, QUrl> held = std::exchange(m_scopedURLs, {});
    for (const QUrl &url : held)
        stopAccessing(url);
}

// --- Saved tray

void ActivityTray::restore()
{
    const QString name = trayFileName();
    const std::optional<QList<TrayFile>> saved = m_storage.load<QList<TrayFile>>(name);
    if (!saved)
        return;
    if (saved->size() > MaximumTrayFiles) {
        m_storage.markDamaged(name);
        setLastError(savedTrayOverCapacityText());
        return;
    }
    // Only file locations can be in the tray, and an id names one entry: the first wins.
    QList<TrayFile> kept;
    QSet<QUuid> ids;
    for (const TrayFile &file : *saved) {
        if (file.url.scheme() != QLatin1StringView("file") || ids.contains(file.id))
            continue;
        ids.insert(file.id);
        kept.append(file);
    }
    m_index.clear();
    publishAlways(this, m_files, kept, &ActivityTray::filesChanged);
    if (kept.size() < saved->size()) {
        m_storage.markDamaged(name);
        setLastError(savedTrayEntriesSkippedText());
    }
}

bool ActivityTray::saveTray(const QList<TrayFile> &files, QString *failure)
{
    if (files.size() > MaximumTrayFiles) {
        if (failure)
            *failure = trayOverCapacityText();
        else
            setLastError(trayOverCapacityText());
        return false;
    }
    QString quiet;
    QString *reason = failure ? failure : &quiet;
    const std::optional<QByteArray> bytes = m_savedForm->encode(files);
    if (!bytes)
        *reason = ActivityStorage::notEncodableText(trayFileName());
    if (bytes && m_storage.saveBytes(*bytes, trayFileName(), reason))
        return true;
    if (!failure)
        setLastError(quiet);
    return false;
}
