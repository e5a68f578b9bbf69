#include "Services/Activities/TrayImports.h"

#include "Base/MountTable.h"
#include "Platform/FileAccess.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/TrayList.h"
#include "Services/Activities/TrayOpenedAccesses.h"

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

// The bookmark calls for a job on a worker; none without the host service.
std::shared_ptr<FileBookmarks> workerBookmarks(const TrayList &list)
{
    return list.fileAccess() ? list.fileAccess()->workerBookmarks() : nullptr;
}

} // namespace

TrayImports::TrayImports(TrayList &list, TrayLanes &lanes, ActivityStorage &storage, Decided decided)
    : m_list(list),
      m_lanes(lanes),
      m_storage(storage),
      m_decided(std::move(decided))
{
}

QList<TrayFileCheck::Addition> TrayImports::beginAdding(const QList<QUrl> &urls,
                                                        QList<TrayFileCheck::HeldIdentity> *held)
{
    m_storage.loadIfNeeded();
    QList<TrayFileCheck::Addition> additions;
    additions.reserve(urls.size());
    for (const QUrl &url : urls)
        additions.append(
            {url, m_list.startAccessing(url), std::nullopt, QString(), {}, std::nullopt, std::nullopt, {}});
    // Entries not checked since the tray was read are known once, here, and kept.
    for (const TrayFile &entry : std::as_const(m_list.files())) {
        if (held && !entry.pending && !m_list.index().contains(entry.id))
            held->append({entry.id, entry.url, {}});
    }
    return additions;
}

void TrayImports::add(const QList<QUrl> &urls)
{
    QList<TrayFileCheck::HeldIdentity> held;
    QList<TrayFileCheck::Addition> additions = beginAdding(urls, &held);
    TrayFileCheck::check(additions, held, m_list.index(), workerBookmarks(m_list).get());
    finish(additions, held);
}

quint64 TrayImports::addInBackground(const QList<QUrl> &urls, Done done, bool allOrNothing, Waiting waiting)
{
    return inBackground(beginAdding(urls, nullptr), std::move(done), allOrNothing, std::move(waiting));
}

void TrayImports::leave(quint64 number) { m_lanes.leave(number); }

quint64 TrayImports::inBackground(QList<TrayFileCheck::Addition> additions, Done done, bool allOrNothing,
                                  Waiting waiting)
{
    // `addition` as given, which the main thread may read while the check runs; what the check
    // wrote, read once it has run.
    struct Unit
    {
        TrayFileCheck::Addition addition;
        TrayFileCheck::Addition checked;
        QList<TrayFileCheck::HeldIdentity> held;
    };
    // Each file is checked on its own mount's worker; the import waits for all of them.
    auto units = std::make_shared<std::vector<Unit>>();
    units->reserve(size_t(additions.size()));
    for (const TrayFileCheck::Addition &addition : std::as_const(additions))
        units->push_back({addition, addition, {}});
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
    TrayFileIndex index = m_list.index();
    for (const TrayFile &entry : std::as_const(m_list.files())) {
        if (!entry.pending && !index.contains(entry.id)) {
            learned->unknown.append({entry.id, entry.url, {}});
            index.put(entry.id, {entry.url.path(QUrl::FullyDecoded), std::nullopt});
        }
    }
    QList<TrayLanes::Job> jobs;
    jobs.reserve(qsizetype(units->size()));
    for (size_t at = 0; at < units->size(); ++at) {
        jobs.append({lanePath(units->at(at).addition.url),
                     [units, at, index, learned, bookmarks = workerBookmarks(m_list)](const TrayLanes::Lane &lane) {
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
                                 if (MountTable::mountOf(lane.mountPoints, entry.url.path(QUrl::FullyDecoded))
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
                         unit.checked = one.constFirst();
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
            checked.append((*units)[at].checked);
            held.append((*units)[at].held);
        }
        const Outcome outcome = finish(checked, held, allOrNothing);
        if (done)
            done(outcome);
    };
    return m_lanes.run(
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
                    m_list.stopAccessing(addition.url);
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

bool TrayImports::take(const QList<QUrl> &urls)
{
    m_storage.loadIfNeeded();
    if (urls.isEmpty())
        return true;
    if (m_list.files().size() + urls.size() > TrayList::MaximumFiles) {
        setMessage(TrayList::fullText());
        return false;
    }
    QList<TrayFile> working = m_list.files();
    for (const QUrl &url : urls) {
        TrayFile entry;
        entry.url = url;
        entry.name = lastPathComponent(url);
        entry.isAvailable = false;
        entry.pending = true;
        working.append(std::move(entry));
    }
    if (!m_list.save(working))
        return false;
    m_list.publish(std::move(working));
    addPending();
    return true;
}

void TrayImports::addPending()
{
    if (QList<TrayFileCheck::Addition> pending = pendingAdditions(); !pending.isEmpty())
        inBackground(std::move(pending), {}, false);
}

QList<TrayFileCheck::Addition> TrayImports::pendingAdditions()
{
    QList<TrayFileCheck::Addition> additions;
    for (const TrayFile &entry : std::as_const(m_list.files())) {
        if (entry.pending && !m_pendingUnderWay.contains(entry.id)) {
            m_pendingUnderWay.insert(entry.id);
            additions.append({entry.url,
                              m_list.startAccessing(entry.url),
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

void TrayImports::setMessage(const QString &message)
{
    m_message = message;
    m_list.setLastError(message);
}

void TrayImports::settleMessage()
{
    if (const std::optional<QString> earlier = std::exchange(m_message, std::nullopt))
        m_storage.clearLastError({*earlier});
}

TrayImports::Outcome TrayImports::finish(const QList<TrayFileCheck::Addition> &additions,
                                         const QList<TrayFileCheck::HeldIdentity> &held, bool allOrNothing)
{
    Outcome outcome;
    const auto closeFrom = [&](qsizetype from) {
        for (qsizetype rest = from; rest < additions.size(); ++rest) {
            if (additions.at(rest).accessed)
                m_list.stopAccessing(additions.at(rest).url);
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
    QList<TrayFile> working = m_list.files();
    QHash<QUuid, qsizetype> positions;
    positions.reserve(working.size());
    for (qsizetype i = 0; i < working.size(); ++i)
        positions.insert(working.at(i).id, i);
    // What the check found the entries to be now; an entry removed meanwhile stays forgotten.
    for (const TrayFileCheck::HeldIdentity &entry : held) {
        if (positions.contains(entry.id))
            m_list.index().put(entry.id, entry.identity);
    }
    // This import's files are matched against each other too; the tray's index changes only
    // once the import is saved. Entries not looked at since the tray was read are known by their
    // saved path.
    TrayFileIndex index = m_list.index();
    for (const TrayFile &entry : std::as_const(working)) {
        if (!entry.pending && !index.contains(entry.id))
            index.put(entry.id, {entry.url.path(QUrl::FullyDecoded), std::nullopt});
    }
    QStringList failures;
    QList<QUuid> touched;
    // Entries of files handed over that this import settles without keeping them.
    QSet<QUuid> settled;
    TrayOpenedAccesses opened(m_list.fileAccess());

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
                    m_list.stopAccessing(url);
                continue;
            }
            waiting = *found;
        }
        const auto skip = [&](const QString &description) {
            failures.append(lastPathComponent(url) + QStringLiteral(": ") + description);
            if (addition.accessed)
                m_list.stopAccessing(url);
            if (addition.pending)
                settled.insert(*addition.pending);
        };
        if (!addition.location) {
            skip(addition.failure);
            continue;
        }
        const std::optional<QUuid> known = index.find(addition.identity);
        const auto held = known ? positions.constFind(*known) : positions.cend();
        if (held == positions.cend() && waiting < 0 && working.size() - settled.size() >= TrayList::MaximumFiles) {
            // All or nothing, so that the user can tell what this import did.
            setMessage(TrayList::fullText());
            outcome.failure = TrayList::fullText();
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
    if (!m_list.save(working, &saveFailure)) {
        // The save failed first; the files skipped are still worth knowing about.
        if (!failures.isEmpty())
            saveFailure += u'\n' + failures.mid(0, 3).join(u'\n');
        setMessage(saveFailure);
        outcome.failure = saveFailure;
        return outcome;
    }
    for (const QUuid &id : std::as_const(settled))
        index.remove(id);
    m_list.index() = std::move(index);
    // This import went through: what an earlier one reported is settled.
    settleMessage();
    for (const QUuid &id : std::as_const(touched)) {
        m_list.closeAccess(id);
        if (const std::optional<QUrl> url = opened.take(id))
            m_list.holdAccess(id, *url);
        if (m_decided)
            m_decided(id);
    }
    m_list.publish(std::move(working));
    if (!failures.isEmpty()) {
        outcome.failure = failures.mid(0, 3).join(u'\n');
        setMessage(*outcome.failure);
    }
    return outcome;
}
