/*
 * Holds the tray's entries in memory, the accesses they hold, and their path to and from the saved
 * file. save() writes a list without touching m_files, and publish() replaces m_files and signals
 * it, so a caller saves first and publishes only on success. readSaved() goes the other way,
 * filtering what storage loaded before publishing it. Accesses are kept by entry id in m_held,
 * apart from the list, so publishing a list without an entry does not close that entry's access.
 */
#include "Services/Activities/TrayList.h"

#include "Base/Published.h"
#include "Platform/FileAccess.h"
#include "Services/Activities/ActivityStorage.h"
#include "Services/Activities/TraySavedForm.h"

#include <QtCore/QSet>

TrayList::TrayList(ActivityStorage &storage, FileAccess *access, QObject *parent)
    : QObject(parent),
      m_storage(storage),
      m_access(access),
      m_savedForm(std::make_unique<TraySavedForm>())
{
    m_storage.setRules(fileName(), {FileLimit, overSizeText(), false});
}

TrayList::~TrayList() = default;

QString TrayList::fileName() { return QStringLiteral("activity-tray.json"); }

QString TrayList::fullText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumFiles)
        + QStringLiteral(" files. No files from this import were added. Remove some tray files, then try again.");
}

QString TrayList::overCapacityText()
{
    return QStringLiteral("The file tray supports at most ") + QString::number(MaximumFiles)
        + QStringLiteral(" files. The previous tray was kept.");
}

QString TrayList::savedOverCapacityText()
{
    return QStringLiteral("The saved file tray exceeds the ") + QString::number(MaximumFiles)
        + QStringLiteral("-file limit. The original will be preserved before replacement.");
}

QString TrayList::savedEntriesSkippedText()
{
    return QStringLiteral("The saved file tray contained invalid or duplicate entries. Those entries were skipped; "
                          "the original will be preserved before saving.");
}

QString TrayList::overSizeText()
{
    return QStringLiteral("The file tray exceeds its 16 MiB saved-data limit, including bookmarks. The previous tray "
                          "was kept. Remove some tray files, then try again.");
}

void TrayList::setLastError(const QString &message) { m_storage.setLastError(message); }

void TrayList::publish(QList<TrayFile> files, bool always)
{
    if (always)
        publishAlways(this, m_files, std::move(files), &TrayList::filesChanged);
    else
        publishIfChanged(this, m_files, std::move(files), &TrayList::filesChanged);
}

bool TrayList::save(const QList<TrayFile> &files, QString *failure)
{
    // Exactly 1024 files pass and 1025 are refused, before anything is encoded, so the remembered
    // forms stay as they were.
    if (files.size() > MaximumFiles) {
        if (failure)
            *failure = overCapacityText();
        else
            setLastError(overCapacityText());
        return false;
    }
    // Without `failure` the reason is gathered here and becomes the last error at the end; with
    // it, only the caller's string is set.
    QString quiet;
    QString *reason = failure ? failure : &quiet;
    const std::optional<QByteArray> bytes = m_savedForm->encode(files);
    if (!bytes)
        *reason = ActivityStorage::notEncodableText(fileName());
    // The check on `bytes` comes first, so a failed encoding writes nothing and keeps its own
    // reason.
    if (bytes && m_storage.saveBytes(*bytes, fileName(), reason))
        return true;
    if (!failure)
        setLastError(quiet);
    return false;
}

void TrayList::readSaved()
{
    const QString name = fileName();
    const std::optional<QList<TrayFile>> saved = m_storage.load<QList<TrayFile>>(name);
    if (!saved)
        return;
    // An oversized list is not cut to the limit: nothing is published and the list in memory
    // stays.
    if (saved->size() > MaximumFiles) {
        m_storage.markDamaged(name);
        setLastError(savedOverCapacityText());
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
    // Emptied before publishing, so a slot that reads the index on the signal finds nothing about
    // the former entries.
    m_index.clear();
    publish(kept);
    // Five saved entries with one web address and one repeated id leave three, which are published
    // all the same.
    if (kept.size() < saved->size()) {
        m_storage.markDamaged(name);
        setLastError(savedEntriesSkippedText());
    }
}

void TrayList::rememberSaved(const QList<TrayFile> &files, const QList<QByteArray> &encoded)
{
    m_savedForm->remember(files, encoded);
}

bool TrayList::startAccessing(const QUrl &url) const { return m_access && m_access->startAccessing(url); }

void TrayList::stopAccessing(const QUrl &url) const
{
    if (m_access)
        m_access->stopAccessing(url);
}

void TrayList::holdAccess(const QUuid &id, const QUrl &url)
{
    // Must come before the insert: closing goes by id and would otherwise close the new access.
    closeAccess(id);
    m_held.insert(id, url);
}

void TrayList::closeAccess(const QUuid &id)
{
    const auto it = m_held.find(id);
    if (it == m_held.end())
        return;
    // Copied because erasing the entry destroys the value the iterator refers to.
    const QUrl url = it.value();
    m_held.erase(it);
    stopAccessing(url);
}

void TrayList::closeAccesses()
{
    const QHash<QUuid, QUrl> held = std::exchange(m_held, {});
    for (const QUrl &url : held)
        stopAccessing(url);
}
