// The file tray with its bookmarks and held accesses, and sharing every tray file at once.

#include "Services/Activities/ActivityController.h"

#include "Platform/FileAccess.h"
#include "Platform/Sharing.h"
#include "Platform/UrlOpener.h"
#include "Base/MivoError.h"
#include "Base/Published.h"

#include <algorithm>

namespace {

// Descriptions of this host do not always end a sentence; the access error goes on with one.
QString asSentence(QString text)
{
    // "No such file" becomes "No such file." while a text that already ends a sentence is returned
    // unchanged.
    if (!text.endsWith(u'.') && !text.endsWith(u'!') && !text.endsWith(u'?'))
        text += u'.';
    return text;
}

QString restoreAccessText() { return QStringLiteral("Add this file again to restore access."); }

} // namespace

// Holds the file accesses opened during one import or restore, by tray entry, until the tray is
// saved. Whatever has not been taken by then is closed on destruction, so each early return gives
// its accesses back.
class ActivityController::OpenedAccesses final
{
public:
    explicit OpenedAccesses(const ActivityController &owner) : m_owner(owner) { }
    ~OpenedAccesses()
    {
        for (const QUrl &url : std::as_const(m_urls))
            m_owner.stopAccessing(url);
    }
    // A copy would close the same accesses a second time.
    Q_DISABLE_COPY_MOVE(OpenedAccesses)

    // An entry holds one access: a second one for it replaces (and closes) the first.
    void put(const QUuid &id, const QUrl &url)
    {
        close(id);
        m_urls.insert(id, url);
    }
    void close(const QUuid &id)
    {
        const auto it = m_urls.find(id);
        if (it == m_urls.end())
            return;
        m_owner.stopAccessing(it.value());
        m_urls.erase(it);
    }
    // Hands the access over: it is no longer closed here, and the caller has to keep it and stop
    // it later.
    std::optional<QUrl> take(const QUuid &id)
    {
        const auto it = m_urls.find(id);
        if (it == m_urls.end())
            return std::nullopt;
        // Copied before the erase, which destroys the stored value.
        const QUrl url = it.value();
        m_urls.erase(it);
        return url;
    }

private:
    // Only a reference, so the object must not outlive the controller; it is used as a local
    // variable inside the controller's methods.
    const ActivityController &m_owner;
    QHash<QUuid, QUrl> m_urls;
};

// Returns false only when both forms of bookmark failed. Without a file access service it succeeds
// and leaves the bookmark empty, so an entry may have none.
bool ActivityController::makeBookmark(const QUrl &url, std::optional<QByteArray> *bookmark, MivoError *error) const
{
    bookmark->reset();
    FileAccess *access = m_platform.fileAccess;
    if (!access)
        return true;
    // A read-only security-scoped bookmark where the host can make one, a plain one otherwise.
    if (auto scoped = access->createBookmark(url, FileAccess::Creation::securityScopedReadOnly, error)) {
        *bookmark = std::move(scoped);
        return true;
    }
    if (auto plain = access->createBookmark(url, FileAccess::Creation::plain, error)) {
        *bookmark = std::move(plain);
        return true;
    }
    return false;
}

// False is no error for the callers: they go on to examine the file and merely have nothing to
// close. Each true has to be matched by one stopAccessing with the same URL.
bool ActivityController::startAccessing(const QUrl &url) const
{
    return m_platform.fileAccess && m_platform.fileAccess->startAccessing(url);
}

void ActivityController::stopAccessing(const QUrl &url) const
{
    if (m_platform.fileAccess)
        m_platform.fileAccess->stopAccessing(url);
}

void ActivityController::closeScopedAccess(const QUuid &id)
{
    const auto it = m_scopedURLs.find(id);
    if (it == m_scopedURLs.end())
        return;
    // Copied because the erase destroys the stored URL; the entry has left the table before the
    // access is stopped.
    const QUrl url = it.value();
    m_scopedURLs.erase(it);
    stopAccessing(url);
}

// Imports files into a copy of the tray, saves it, and only then exchanges the held accesses and
// publishes. A file that fails is skipped with a reason, while a full tray ends the whole import.
void ActivityController::addFiles(const QList<QUrl> &urls)
{
    loadIfNeeded();
    QList<TrayFile> working = m_files;
    QStringList failures;
    QList<QUuid> touched;
    OpenedAccesses opened(*this);

    for (const QUrl &url : urls) {
        // Opened before the file is examined, as reading it may depend on the access.
        const bool accessed = startAccessing(url);
        const auto skip = [&](const QString &description) {
            failures.append(lastPathComponent(url) + QStringLiteral(": ") + description);
            if (accessed)
                stopAccessing(url);
        };
        QString failure;
        const std::optional<QUrl> location = regularFile(url, &failure);
        if (!location) {
            skip(failure);
            continue;
        }
        // Searches the working copy, so a file listed twice in one import meets the entry its
        // first mention made.
        auto match = std::find_if(working.begin(), working.end(),
                                  [&](const TrayFile &entry) { return sameFile(entry.url, *location); });
        // A file already in the tray takes no new place, so it can be added again even when the
        // tray is full.
        if (match == working.end() && working.size() >= MaximumTrayFiles) {
            // All or nothing, so that the user can tell what this import did.
            setLastError(trayFullText());
            if (accessed)
                stopAccessing(url);
            // The accesses gathered for earlier files are closed by opened, and m_files has not
            // been touched.
            return;
        }
        std::optional<QByteArray> bookmark;
        MivoError error;
        if (!makeBookmark(url, &bookmark, &error)) {
            skip(error.description);
            continue;
        }
        if (match == working.end()) {
            working.append(TrayFile());
            // Appending may move the list's storage, so the iterator is taken afresh.
            match = working.end() - 1;
        }
        // A file already in the tray keeps its identity and place.
        match->url = *location;
        match->name = lastPathComponent(*location);
        match->bookmarkData = std::move(bookmark);
        match->isAvailable = true;
        match->accessError.reset();
        // An earlier mention in this import may have left an access here. It is closed even when
        // this mention opened none.
        opened.close(match->id);
        if (accessed)
            opened.put(match->id, url);
        if (!touched.contains(match->id))
            touched.append(match->id);
    }

    // A tray that was not saved is not shown: it would be gone at the next launch.
    QString saveFailure;
    // On failure the old tray and its held accesses stay as they were, and opened closes the new
    // ones.
    if (!saveTray(working, &saveFailure)) {
        // The save failed first; the files skipped are still worth knowing about.
        if (!failures.isEmpty())
            saveFailure += u'\n' + failures.mid(0, 3).join(u'\n');
        setLastError(saveFailure);
        return;
    }
    // Old accesses end only now that the save has succeeded. An entry for which no new one was
    // opened is left without any.
    for (const QUuid &id : std::as_const(touched)) {
        closeScopedAccess(id);
        if (const std::optional<QUrl> url = opened.take(id))
            m_scopedURLs.insert(id, *url);
    }
    publishAlways(this, m_files, std::move(working), &ActivityController::filesChanged);
    // The files that worked are in the tray by now; of the failures only the first three are
    // named.
    if (!failures.isEmpty())
        setLastError(failures.mid(0, 3).join(u'\n'));
}

// Checks one entry, or the whole tray when no id is given, and renews its access. False means only
// that the tray could not be saved; a file that cannot be reached is recorded in its own entry and
// the result is still true.
bool ActivityController::restoreFileAccess(const std::optional<QUuid> &only)
{
    QList<TrayFile> working = m_files;
    QList<QUuid> touched;
    OpenedAccesses opened(*this);
    FileAccess *access = m_platform.fileAccess;

    for (TrayFile &entry : working) {
        if (only && entry.id != *only)
            continue;
        touched.append(entry.id);
        // Marks the entry and closes what was opened for it. The entry stays in the tray, so a
        // later restore can bring it back.
        const auto fail = [&](const QString &description) {
            opened.close(entry.id);
            entry.isAvailable = false;
            entry.accessError = asSentence(description) + u' ' + restoreAccessText();
        };

        // The starting point when there is no bookmark to resolve: the URL whose access is held,
        // or else the stored one.
        QUrl base = m_scopedURLs.value(entry.id, entry.url);
        bool stale = false;
        if (entry.bookmarkData && access) {
            MivoError error;
            // The security-scoped reading is tried first and the plain one after it, in the order
            // in which makeBookmark creates them.
            auto resolved = access->resolveBookmark(*entry.bookmarkData, FileAccess::Resolution::securityScoped,
                                                    &error);
            if (!resolved)
                resolved = access->resolveBookmark(*entry.bookmarkData, FileAccess::Resolution::plain, &error);
            if (!resolved) {
                fail(error.description);
                continue;
            }
            base = resolved->url;
            stale = resolved->stale;
        }
        if (startAccessing(base))
            opened.put(entry.id, base);
        QString failure;
        const std::optional<QUrl> location = regularFile(base, &failure);
        if (!location) {
            fail(failure);
            continue;
        }
        // A stale bookmark still led to the file, so a new one is made from that location while
        // the access just opened is in force.
        if (stale) {
            std::optional<QByteArray> bookmark;
            MivoError error;
            if (!makeBookmark(base, &bookmark, &error)) {
                fail(error.description);
                continue;
            }
            entry.bookmarkData = std::move(bookmark);
        }
        // The entry follows a moved file: if its bookmark now leads from notes.txt to plan.txt,
        // URL and name both change.
        if (*location != entry.url) {
            entry.url = *location;
            entry.name = lastPathComponent(*location);
        }
        entry.isAvailable = true;
        entry.accessError.reset();
    }

    // An unchanged tray is not written again, though its accesses are still renewed below. After a
    // failed save the old ones remain held and opened closes the new ones.
    if (working != m_files && !saveTray(working))
        return false;
    for (const QUuid &id : std::as_const(touched)) {
        closeScopedAccess(id);
        if (const std::optional<QUrl> url = opened.take(id))
            m_scopedURLs.insert(id, *url);
    }
    publishAlways(this, m_files, std::move(working), &ActivityController::filesChanged);
    return true;
}

// Gives the location of a tray file ready for use, after restoring its access and checking that it
// is there. The access stays held in m_scopedURLs, so the caller has nothing to close.
std::optional<QUrl> ActivityController::fileForAction(const QUuid &entryId)
{
    // A copy: the caller's id may live in the list this replaces.
    const QUuid id = entryId;
    loadIfNeeded();
    if (!restoreFileAccess(id))
        return std::nullopt;
    // Looked up only after the restore, which replaces m_files and would leave an earlier iterator
    // dangling.
    const auto entry = std::find_if(m_files.cbegin(), m_files.cend(), [&](const TrayFile &f) { return f.id == id; });
    if (entry == m_files.cend()) {
        setLastError(noFileInTrayText());
        return std::nullopt;
    }
    if (!entry->isAvailable) {
        setLastError(entry->name + QStringLiteral(": ") + entry->accessError.value_or(restoreAccessText()));
        return std::nullopt;
    }
    QString failure;
    if (const std::optional<QUrl> location = regularFile(entry->url, &failure))
        return location;

    // Shown, not saved: the file may come back, and the next restore decides again.
    const QString name = entry->name;
    QList<TrayFile> files = m_files;
    // The iterator's distance from the start gives the same position in the copy.
    TrayFile &changed = files[entry - m_files.cbegin()];
    changed.isAvailable = false;
    changed.accessError = asSentence(failure) + u' ' + restoreAccessText();
    publishAlways(this, m_files, std::move(files), &ActivityController::filesChanged);
    closeScopedAccess(id);
    setLastError(name + QStringLiteral(": ") + failure);
    return std::nullopt;
}

void ActivityController::openFile(const QUuid &id)
{
    const std::optional<QUrl> url = fileForAction(id);
    if (!url)
        return;
    // A missing opener and a refused file end in the same message.
    if (!m_platform.urlOpener || !m_platform.urlOpener->open(*url))
        setLastError(QStringLiteral("No application could open ") + lastPathComponent(*url)
                     + QStringLiteral(". Use Reveal in Finder to choose an application."));
}

void ActivityController::revealFile(const QUuid &id)
{
    const std::optional<QUrl> url = fileForAction(id);
    if (url && m_platform.urlOpener)
        m_platform.urlOpener->reveal({*url});
}

void ActivityController::removeFile(const QUuid &entryId)
{
    // Copied as in fileForAction: the id is still needed after the list it may live in has been
    // replaced.
    const QUuid id = entryId;
    loadIfNeeded();
    QList<TrayFile> kept = m_files;
    kept.removeIf([&](const TrayFile &file) { return file.id == id; });
    // If the save fails, the file stays in the tray and keeps its access.
    if (!saveTray(kept))
        return;
    publishAlways(this, m_files, std::move(kept), &ActivityController::filesChanged);
    closeScopedAccess(id);
}

void ActivityController::clearFiles()
{
    loadIfNeeded();
    if (!saveTray({}))
        return;
    // Taken out of the member first, so the table is already empty while the accesses are being
    // closed.
    const QHash<QUuid, QUrl> held = std::exchange(m_scopedURLs, {});
    for (const QUrl &url : held)
        stopAccessing(url);
    publishAlways(this, m_files, QList<TrayFile>(), &ActivityController::filesChanged);
}

// --- Sharing

bool ActivityController::isSharing() const { return m_sharingPicker || m_sharingService; }

std::optional<QList<QUrl>> ActivityController::filesForSharing()
{
    loadIfNeeded();
    if (m_files.isEmpty()) {
        setLastError(emptyTrayShareText());
        return std::nullopt;
    }
    // All or nothing: no share starts with a part of the tray.
    QList<QUuid> ids;
    // The ids are gathered first because each fileForAction replaces m_files, which must not
    // happen to a list being walked.
    for (const TrayFile &file : std::as_const(m_files))
        ids.append(file.id);
    QList<QUrl> urls;
    for (const QUuid &id : std::as_const(ids)) {
        const std::optional<QUrl> url = fileForAction(id);
        // One file that cannot be used stops the share; the files before it keep the access the
        // tray holds for them.
        if (!url)
            return std::nullopt;
        urls.append(*url);
    }
    return urls;
}

// Opens a second access for each file, separate from the one in m_scopedURLs. The list is
// replaced, not extended, so no share may be under way; both callers test isSharing first.
void ActivityController::retainSharingAccess(const QList<QUrl> &urls)
{
    // The share holds accesses of its own, so the tray may change while it runs.
    QList<QUrl> held;
    for (const QUrl &url : urls) {
        QUrl base = url;
        const auto entry = std::find_if(m_files.cbegin(), m_files.cend(),
                                        [&](const TrayFile &file) { return sameFile(file.url, url); });
        // The access is opened on the URL the tray already holds for this entry, which can differ
        // from the file's resolved location.
        if (entry != m_files.cend())
            base = m_scopedURLs.value(entry->id, url);
        // Only accesses that did open are noted, so releaseSharingAccess stops exactly those.
        if (startAccessing(base))
            held.append(base);
    }
    m_sharingURLs = held;
}

void ActivityController::releaseSharingAccess()
{
    const QList<QUrl> held = std::exchange(m_sharingURLs, {});
    for (const QUrl &url : held)
        stopAccessing(url);
}

void ActivityController::shareFiles(QWindow *window, const QRect &bounds)
{
    if (!window) {
        setLastError(shareNeedsWindowText());
        return;
    }
    // One share at a time, because picker, service, connections and accesses each have a single
    // place.
    if (isSharing()) {
        setLastError(shareUnderWayText());
        return;
    }
    const std::optional<QList<QUrl>> urls = filesForSharing();
    if (!urls)
        return;
    if (!m_platform.sharing) {
        setLastError(sharingUnavailableText());
        return;
    }
    // Follows the last early return, so no refused share leaves accesses behind.
    retainSharingAccess(*urls);
    SharingPicker *picker = m_platform.sharing->createPicker(*urls, this);
    m_sharingPicker = picker;
    // Connected, and m_sharingPicker set, before the picker is shown, so that even an immediate
    // choice reaches pickerChose and is recognised there.
    m_sharingConnections.append(connect(picker, &SharingPicker::chose, this,
                                        [this, picker](SharingService *service) { pickerChose(picker, service); }));
    picker->show(window, bounds);
}

void ActivityController::airDropFiles()
{
    if (isSharing()) {
        setLastError(shareUnderWayText());
        return;
    }
    const std::optional<QList<QUrl>> urls = filesForSharing();
    if (!urls)
        return;
    SharingService *service = m_platform.sharing ? m_platform.sharing->airDrop() : nullptr;
    // Asked before any access is retained, so a refusal has nothing to undo.
    if (!service || !service->canPerform(*urls)) {
        setLastError(airDropUnavailableText());
        return;
    }
    retainSharingAccess(*urls);
    // Tracked before it performs, so a result reported at once is not missed.
    trackSharingService(service);
    service->perform(*urls);
}

void ActivityController::pickerChose(SharingPicker *picker, SharingService *service)
{
    // Only the picker on screen speaks for the share under way.
    if (picker != m_sharingPicker)
        return;
    // The picker's part is over; its connections go before trackSharingService puts the service's
    // in the same list.
    for (const QMetaObject::Connection &connection : std::as_const(m_sharingConnections))
        disconnect(connection);
    m_sharingConnections.clear();
    m_sharingPicker = nullptr;
    // Deleted later and not at once, because this runs inside the picker's own signal.
    picker->deleteLater();
    // No service means that nothing was chosen, and the share ends here. Otherwise the accesses
    // stay open until the service reports.
    if (!service) {
        releaseSharingAccess();
        return;
    }
    trackSharingService(service);
}

// From here the share counts as under way until serviceShared or serviceFailed ends it.
void ActivityController::trackSharingService(SharingService *service)
{
    m_sharingService = service;
    m_sharingConnections.append(
        connect(service, &SharingService::shared, this, [this, service] { serviceShared(service); }));
    m_sharingConnections.append(connect(service, &SharingService::failed, this,
                                        [this, service](const MivoError &error) { serviceFailed(service, error); }));
}

void ActivityController::serviceShared(SharingService *service)
{
    // A signal from a service that is no longer the current one must not end a newer share.
    if (service != m_sharingService)
        return;
    endSharing();
}

void ActivityController::serviceFailed(SharingService *service, const MivoError &error)
{
    if (service != m_sharingService)
        return;
    // Ended before the error is set, so whoever reacts to the message finds isSharing false and
    // can share again.
    endSharing();
    setLastError(QStringLiteral("Sharing failed: ") + error.description);
}

// Brings a share back to rest from either stage, with a picker still open or a service at work.
void ActivityController::endSharing()
{
    // Disconnected before the picker is closed, so that a choice signalled on closing does not
    // lead back into pickerChose.
    for (const QMetaObject::Connection &connection : std::as_const(m_sharingConnections))
        disconnect(connection);
    m_sharingConnections.clear();
    if (SharingPicker *picker = m_sharingPicker.data()) {
        picker->close();
        picker->deleteLater();
    }
    m_sharingPicker = nullptr;
    m_sharingService = nullptr;
    // Last, once neither picker nor service is registered any more; until then the files being
    // shared stay accessible.
    releaseSharingAccess();
}
