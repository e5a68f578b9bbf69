#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Platform/Platform.h"
#include "Services/Activities/TrayActions.h"
#include "Services/Activities/TrayImports.h"
#include "Services/Activities/TrayLanes.h"
#include "Services/Activities/TrayList.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class ActivityStorage;

// The file tray: files the user dropped, kept across launches with their bookmarks, each with
// the access it holds while it is in the tray. It composes the tray's list (TrayList), the files
// coming in (TrayImports) and what is done with the files held (TrayActions), whose file checks
// run on the workers of the files' mounts (TrayLanes).
class ActivityTray final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityTray)
public:
    // `storage`, `scheduler` and the services in `platform` must outlive the tray.
    ActivityTray(ActivityStorage &storage, Scheduler &scheduler, const Platform &platform, QObject *parent = nullptr);
    ~ActivityTray() override;

    // The file tray, in the order the files were added.
    const QList<TrayFile> &files() const { return m_list->files(); }
    // Adds each local regular file to the tray; a file already there refreshes its entry in
    // place. Files that fail are skipped and named in lastError; an import that would take the
    // tray past its capacity adds nothing at all. Saved before it is published.
    void addFiles(const QList<QUrl> &urls) { m_imports->add(urls); }
    using ImportOutcome = TrayImports::Outcome;
    using ImportDone = TrayImports::Done;
    using ImportWaiting = TrayImports::Waiting;
    // The same, with the file checks on the workers of the files' mounts, so that a drop never
    // holds up the panel, nor one file on a share that stopped answering the files of others; the
    // import is applied later on the main thread, when its files have been checked. `done`, when
    // given, hears how it ended, and `waiting` the shares it waits on. Releasing the accesses
    // drops the imports under way; when the user stops waiting, an import that need not take all
    // its files or none adds those checked. Returns the import's number, for leaveImport().
    quint64 addFilesInBackground(const QList<QUrl> &urls, ImportDone done = {}, bool allOrNothing = false,
                                 ImportWaiting waiting = {})
    {
        return m_imports->addInBackground(urls, std::move(done), allOrNothing, std::move(waiting));
    }
    // Drops the import of that number if it is still under way: nothing of it is added, and its
    // `done` hears that it was left.
    void leaveImport(quint64 number) { m_imports->leave(number); }
    bool isAddingFiles() const { return m_imports->isAdding(); }
    // Files handed over by another start: each becomes an entry at once, saved as waiting for its
    // check, so that what that start was told was taken survives a quit before the check ends (the
    // next start checks it again); the check then settles it as an import would. False, with
    // lastError set, when the entries could not be saved.
    bool takeFiles(const QList<QUrl> &urls) { return m_imports->take(urls); }
    // The names of the shares whose files keep an import, an action or the restore waiting.
    const QStringList &waitingFor() const { return m_lanes->waitingFor(); }
    // Leaves those waits: what waits is dropped (a file handed over stays, waiting for the next
    // start; the files of a drop that were checked are added), and the share's calls end on
    // their own, unseen.
    void stopWaiting() { m_lanes->stopWaiting(); }
    // Removes the entry (the tray is saved even when no entry has the id) and closes its access.
    void removeFile(const QUuid &id);
    // Saves an empty tray, then closes every access.
    void clearFiles();
    // Opens the entry's file with its default application, once the file is found usable. While
    // an open of the entry waits, another is not asked for: repeated clicks open it once.
    void openFile(const QUuid &id);
    // Shows the entry's file in the file manager, once the file is found usable; once, however
    // often it is asked while it waits.
    void revealFile(const QUuid &id);
    // The shares an open or show of the entry waits on, once it has waited a while; empty when it
    // waits on none.
    QStringList actionWaitingFor(const QUuid &id) const { return m_actions->waitingFor(id); }
    // Usable locations of the entries' files for an action, in the order given, or none with
    // lastError set (all or nothing). Each entry's access is first restored from its bookmark,
    // saving the tray when that changed it. The files are read on a worker thread: `done` runs
    // later on this thread, and not at all when the accesses are released first.
    using ActionFiles = TrayActions::Files;
    void prepareForAction(const QList<QUuid> &ids, ActionFiles done) { m_actions->prepare(ids, std::move(done)); }
    bool isPreparingAction() const { return m_actions->isPreparing(); }
    // Re-establishes access from the bookmarks of every entry, with the file checks on a worker
    // thread so that a full tray or a share that stopped answering does not hold up the main
    // thread; the outcome is applied later on the main thread, to the entries that did not change
    // meanwhile. Releasing the accesses drops a restore under way. Files handed over before a
    // quit are checked then too.
    void restoreFileAccessInBackground();
    bool isRestoringFileAccess() const { return m_actions->isRestoring(); }
    static constexpr qsizetype MaximumTrayFiles = TrayList::MaximumFiles;

    // Reads the saved tray; the storage's one-time restore calls it.
    void restore() { m_list->readSaved(); }
    // Closes every access the tray holds.
    void releaseAccesses();

    // The location through which the entry's file is accessed, `fallback` when it holds none.
    QUrl accessedLocation(const QUuid &id, const QUrl &fallback) const
    {
        return m_list->accessedLocation(id, fallback);
    }
    // Bookmarks and accesses; without the host service files carry no bookmark and no access.
    bool startAccessing(const QUrl &url) const { return m_list->startAccessing(url); }
    void stopAccessing(const QUrl &url) const { m_list->stopAccessing(url); }

    static QString trayFileName() { return TrayList::fileName(); }
    static constexpr qint64 TrayFileLimit = TrayList::FileLimit;

    static QString trayFullText() { return TrayList::fullText(); }
    static QString trayOverCapacityText() { return TrayList::overCapacityText(); }
    static QString savedTrayOverCapacityText() { return TrayList::savedOverCapacityText(); }
    static QString savedTrayEntriesSkippedText() { return TrayList::savedEntriesSkippedText(); }
    static QString trayOverSizeText() { return TrayList::overSizeText(); }
    static QString noFileInTrayText() { return TrayActions::noFileInTrayText(); }

Q_SIGNALS:
    void objectWillChange();
    void filesChanged(const QList<TrayFile> &files);
    void waitingForChanged(const QStringList &shares);
    void actionsWaitingChanged(const QHash<QUuid, QStringList> &waiting);

private:
    void setLastError(const QString &message) { m_list->setLastError(message); }

    ActivityStorage &m_storage;
    Platform m_platform;
    // File checks touch the disk, which a hung mount can hold for long: they run on the lanes,
    // one worker per mount, which quitting leaves behind.
    TrayLanes *m_lanes = nullptr;
    TrayList *m_list = nullptr;
    TrayActions *m_actions = nullptr;
    std::unique_ptr<TrayImports> m_imports;
};
