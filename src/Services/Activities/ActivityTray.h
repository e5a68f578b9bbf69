#pragma once

#include "Base/Scheduler.h"
#include "Models/ActivityModels.h"
#include "Platform/Platform.h"
#include "Services/Activities/TrayFileCheck.h"
#include "Services/Activities/TrayFileIndex.h"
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
#include <vector>

class ActivityStorage;
class TraySavedForm;
class FileBookmarks;

// The file tray: files the user dropped, kept across launches with their bookmarks, each with
// the access it holds while it is in the tray.
class ActivityTray final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ActivityTray)
public:
    // `storage`, `scheduler` and the services in `platform` must outlive the tray.
    ActivityTray(ActivityStorage &storage, Scheduler &scheduler, const Platform &platform, QObject *parent = nullptr);
    ~ActivityTray() override;

    // The file tray, in the order the files were added.
    const QList<TrayFile> &files() const { return m_files; }
    // Adds each local regular file to the tray; a file already there refreshes its entry in
    // place. Files that fail are skipped and named in lastError; an import that would take the
    // tray past its capacity adds nothing at all. Saved before it is published.
    void addFiles(const QList<QUrl> &urls);
    // What an import in the background came to.
    struct ImportOutcome
    {
        // Left before it was applied (the accesses were released, or the wait for a share that
        // does not answer was left): nothing of it was added.
        bool left = false;
        // An import that takes all its files or none found one it cannot take: nothing was added.
        bool refused = false;
        // The message the import published, if it published one.
        std::optional<QString> failure;
    };
    using ImportDone = std::function<void(const ImportOutcome &outcome)>;
    // Hears the names of the shares an import waits on, once it has waited a while, and again as
    // they change.
    using ImportWaiting = std::function<void(const QStringList &shares)>;
    // The same, with the file checks on the workers of the files' mounts, so that a drop never
    // holds up the panel, nor one file on a share that stopped answering the files of others; the
    // import is applied later on the main thread, when its files have been checked. `done`, when
    // given, hears how it ended. Releasing the accesses drops the imports under way; when the user
    // stops waiting, an import that need not take all its files or none adds those checked.
    // Returns the import's number, for leaveImport().
    quint64 addFilesInBackground(const QList<QUrl> &urls, ImportDone done = {}, bool allOrNothing = false,
                                 ImportWaiting waiting = {});
    // Drops the import of that number if it is still under way: nothing of it is added, and its
    // `done` hears that it was left.
    void leaveImport(quint64 number);
    bool isAddingFiles() const { return m_addsUnderWay > 0; }
    // Files handed over by another start: each becomes an entry at once, saved as waiting for its
    // check, so that what that start was told was taken survives a quit before the check ends (the
    // next start checks it again); the check then settles it as an import would. False, with
    // lastError set, when the entries could not be saved.
    bool takeFiles(const QList<QUrl> &urls);
    // The names of the shares whose files keep an import, an action or the restore waiting.
    const QStringList &waitingFor() const;
    // Leaves those waits: what waits is dropped (a file handed over stays, waiting for the next
    // start), and the share's calls end on their own, unseen.
    void stopWaiting();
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
    QStringList actionWaitingFor(const QUuid &id) const { return m_actionsWaiting.value(id); }
    // Usable locations of the entries' files for an action, in the order given, or none with
    // lastError set (all or nothing). Each entry's access is first restored from its bookmark,
    // saving the tray when that changed it. The files are read on a worker thread: `done` runs
    // later on this thread, and not at all when the accesses are released first.
    using ActionFiles = std::function<void(const std::optional<QList<QUrl>> &urls)>;
    void prepareForAction(const QList<QUuid> &ids, ActionFiles done);
    bool isPreparingAction() const { return !m_actions.empty(); }
    // Re-establishes access from the bookmarks of every entry, with the file checks on a worker
    // thread so that a full tray or a share that stopped answering does not hold up the main
    // thread; the outcome is applied later on the main thread, to the entries that did not change
    // meanwhile. Releasing the accesses drops a restore under way.
    void restoreFileAccessInBackground();
    bool isRestoringFileAccess() const { return m_restore != nullptr; }
    static constexpr qsizetype MaximumTrayFiles = 1024;

    // Reads the saved tray; the storage's one-time restore calls it.
    void restore();
    // Closes every access the tray holds.
    void releaseAccesses();

    // The location through which the entry's file is accessed, `fallback` when it holds none.
    QUrl accessedLocation(const QUuid &id, const QUrl &fallback) const { return m_scopedURLs.value(id, fallback); }
    // Bookmarks and accesses; without the host service files carry no bookmark and no access.
    bool startAccessing(const QUrl &url) const;
    void stopAccessing(const QUrl &url) const;

    static QString trayFileName();
    static constexpr qint64 TrayFileLimit = 16 * 1024 * 1024;

    static QString trayFullText();
    static QString trayOverCapacityText();
    static QString savedTrayOverCapacityText();
    static QString savedTrayEntriesSkippedText();
    static QString trayOverSizeText();
    static QString noFileInTrayText();

Q_SIGNALS:
    void objectWillChange();
    void filesChanged(const QList<TrayFile> &files);
    void waitingForChanged(const QStringList &shares);
    void actionsWaitingChanged(const QHash<QUuid, QStringList> &waiting);

private:
    struct Restore;
    // An action of one entry that waits: one request per kind and entry.
    enum class ActionKind { open, reveal };
    struct PendingAction
    {
        std::unique_ptr<Restore> restore;
        QList<QUuid> ids;
        ActionFiles done;
        std::optional<std::pair<ActionKind, QUuid>> target;
        QStringList waitingFor;
    };
    void prepareAction(const QList<QUuid> &ids, ActionFiles done, std::optional<std::pair<ActionKind, QUuid>> target);
    void publishActionsWaiting();
    bool isActionUnderWay(ActionKind kind, const QUuid &id) const;

    // Opens the accesses of the files to add and, given `held`, lists the entries whose identity
    // is unknown.
    QList<TrayFileCheck::Addition> beginAdding(const QList<QUrl> &urls, QList<TrayFileCheck::HeldIdentity> *held);
    quint64 importInBackground(QList<TrayFileCheck::Addition> additions, ImportDone done, bool allOrNothing,
                               ImportWaiting waiting = {});
    ImportOutcome finishAdding(const QList<TrayFileCheck::Addition> &additions,
                               const QList<TrayFileCheck::HeldIdentity> &held, bool allOrNothing = false);
    // The checks of the entries handed over and not yet checked, with their accesses opened.
    QList<TrayFileCheck::Addition> pendingAdditions();
    // Publishes a message about one import, which a later import that is saved, or a clear, ends.
    void setImportMessage(const QString &message);
    void settleImportMessage();

    std::unique_ptr<Restore> beginRestore(const std::optional<QSet<QUuid>> &only);
    // `background`: the restore at start, which publishes only what it changed.
    bool finishRestore(Restore &restore, bool background);
    // An operation decided the entry's state after the background restore began: the restore's
    // outcome, older than that, is not applied to it.
    void forgetRestoring(const QUuid &id);
    std::optional<QList<QUrl>> finishAction(Restore &restore, const QList<QUuid> &ids);
    // One job per check, each on its file's lane, writing its outcome in place.
    QList<TrayLanes::Job> checkJobs(const std::shared_ptr<std::vector<TrayFileCheck::Check>> &checks,
                                    bool forAction) const;
    // The bookmark calls for a job on the worker; none without the host service.
    std::shared_ptr<FileBookmarks> workerBookmarks() const;

    bool saveTray(const QList<TrayFile> &files, QString *failure = nullptr);
    void setLastError(const QString &message);
    void closeScopedAccess(const QUuid &id);

    ActivityStorage &m_storage;
    Platform m_platform;
    QList<TrayFile> m_files;
    QHash<QUuid, QUrl> m_scopedURLs;
    // The background restore under way, which holds the accesses it opened until it is applied.
    std::unique_ptr<Restore> m_restore;
    quint64 m_restoreGeneration = 0;
    // What each entry's file is, kept so that an import compares by lookup.
    TrayFileIndex m_index;
    int m_addsUnderWay = 0;
    // Entries handed over whose check is under way.
    QSet<QUuid> m_pendingUnderWay;
    std::optional<QString> m_importMessage;
    // Actions waiting for their files' check, by number.
    std::map<quint64, PendingAction> m_actions;
    quint64 m_actionNumber = 0;
    // The shares each entry's waiting actions wait on.
    QHash<QUuid, QStringList> m_actionsWaiting;
    // File checks touch the disk, which a hung mount can hold for long: they run on the lanes,
    // one worker per mount, which quitting leaves behind.
    TrayLanes *m_lanes = nullptr;
    std::unique_ptr<TraySavedForm> m_savedForm;
};
