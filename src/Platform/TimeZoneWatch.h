#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QFileSystemWatcher;

// The system's time-zone setting as its files hold it: "localtime" (a link into the zone
// database, or a copy of a zone file) and "timezone" (the zone's name) in the system's
// configuration folder. The watch hears the folder and both files change and says so only when
// the zone's name is different afterwards, so the clocks that tick every second never ask the
// files again, and an unrelated change in the folder costs one look-up and no notice.
class TimeZoneWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimeZoneWatch)
public:
    using Lookup = std::function<QByteArray()>;

    // `lookup` names the zone in force (by default the toolkit's name of the system's zone).
    explicit TimeZoneWatch(const QString &folder, Lookup lookup = {}, QObject *parent = nullptr);
    ~TimeZoneWatch() override;

    // The zone's name as last looked up.
    QByteArray zoneName() const { return m_zone; }

Q_SIGNALS:
    // The zone's name changed.
    void changed();

private:
    void recheck();
    void watchFiles();

    QString m_folder;
    Lookup m_lookup;
    QByteArray m_zone;
    QFileSystemWatcher *m_watcher = nullptr;
};
