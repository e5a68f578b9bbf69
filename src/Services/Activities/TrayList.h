#pragma once

#include "Models/ActivityModels.h"
#include "Services/Activities/TrayFileIndex.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <memory>

class ActivityStorage;
class FileAccess;
class TraySavedForm;

// The tray's own list: its entries in the order they were added, what is known of each entry's
// file, the access each entry holds, and the saved file they are kept in. The list is saved
// before it is published; what an operation makes of it is decided by the tray's other parts.
class TrayList final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayList)
public:
    // `storage` and `access` (none without the host service) must outlive the list.
    TrayList(ActivityStorage &storage, FileAccess *access, QObject *parent = nullptr);
    ~TrayList() override;

    const QList<TrayFile> &files() const { return m_files; }
    // Announces `files` as the tray, saved already; `always` also when nothing changed.
    void publish(QList<TrayFile> files, bool always = true);
    // Saves `files` as the tray; false with the reason in `failure`, or in the last error when
    // none is given.
    bool save(const QList<TrayFile> &files, QString *failure = nullptr);
    // Reads the saved tray, skipping what no entry can be.
    void readSaved();
    // Keeps each entry's saved form, made on a worker, for the next save.
    void rememberSaved(const QList<TrayFile> &files, const QList<QByteArray> &encoded);

    // What each entry's file is, as last found.
    TrayFileIndex &index() { return m_index; }

    // Accesses: without the host service files have none.
    bool startAccessing(const QUrl &url) const;
    void stopAccessing(const QUrl &url) const;
    FileAccess *fileAccess() const { return m_access; }
    // The location through which the entry's file is accessed, `fallback` when it holds none.
    QUrl accessedLocation(const QUuid &id, const QUrl &fallback) const { return m_held.value(id, fallback); }
    // The entry now holds the access opened on `url`; the one it held before is closed.
    void holdAccess(const QUuid &id, const QUrl &url);
    void closeAccess(const QUuid &id);
    void closeAccesses();

    void setLastError(const QString &message);

    static constexpr qsizetype MaximumFiles = 1024;
    static constexpr qint64 FileLimit = 16 * 1024 * 1024;
    static QString fileName();
    static QString fullText();
    static QString overCapacityText();
    static QString savedOverCapacityText();
    static QString savedEntriesSkippedText();
    static QString overSizeText();

Q_SIGNALS:
    void objectWillChange();
    void filesChanged(const QList<TrayFile> &files);

private:
    ActivityStorage &m_storage;
    FileAccess *m_access;
    QList<TrayFile> m_files;
    QHash<QUuid, QUrl> m_held;
    TrayFileIndex m_index;
    std::unique_ptr<TraySavedForm> m_savedForm;
};
