#include "Platform/TimeZoneWatch.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QTimeZone>

namespace {

const QStringList &zoneFiles()
{
    static const QStringList names{QStringLiteral("localtime"), QStringLiteral("timezone")};
    return names;
}

} // namespace

TimeZoneWatch::TimeZoneWatch(const QString &folder, Lookup lookup, QObject *parent)
    : QObject(parent),
      m_folder(folder),
      m_lookup(lookup ? std::move(lookup) : Lookup(&QTimeZone::systemTimeZoneId)),
      m_zone(m_lookup()),
      m_watcher(new QFileSystemWatcher(this))
{
    // The folder tells of a file replaced by a rename or a new link (as the system's settings
    // write them); the files tell of a rewrite in place.
    m_watcher->addPath(m_folder);
    watchFiles();
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TimeZoneWatch::recheck);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TimeZoneWatch::recheck);
}

TimeZoneWatch::~TimeZoneWatch() = default;

void TimeZoneWatch::watchFiles()
{
    const QDir folder(m_folder);
    const QStringList watched = m_watcher->files();
    for (const QString &name : zoneFiles()) {
        const QString path = folder.filePath(name);
        // A file replaced by a rename is no longer watched; a missing one is added once it is there.
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

void TimeZoneWatch::recheck()
{
    watchFiles();
    QByteArray zone = m_lookup();
    if (zone == m_zone)
        return;
    m_zone = std::move(zone);
    Q_EMIT changed();
}
