#pragma once

#include "Base/DamagedFiles.h"
#include "Services/Travel/TravelTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class TravelPublication;

// The time-to-leave settings and their private file, "travel-settings.json": read once, written
// whole after every change. A file that cannot be used leaves the defaults in force and puts the
// storage warning in the error line, where it stays until a save succeeds.
class TravelSettingsFile final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TravelSettingsFile)
public:
    using TravelSettings = ::TravelSettings;

    // `publication` must outlive the file; its error line carries the storage warning.
    TravelSettingsFile(QString dataDirectory, TravelPublication &publication, QObject *parent = nullptr);

    QString dataDirectory() const { return m_dataDirectory; }
    QString filePath() const;

    // The settings in force, published on every assignment.
    const TravelSettings &settings() const { return m_settings; }
    void setSettings(TravelSettings settings);

    // Reads the file; an attempt stamped more than a route's lifetime after `now` is taken as now.
    void load(const QDateTime &now);
    // Writes the settings in force. A success clears the warning, and the error line while it still
    // shows it; a failure shows the warning and keeps the settings for this launch.
    void save();
    // The storage warning of the last failed read or save, until a save succeeds.
    std::optional<QString> persistenceError() const { return m_persistenceError; }
    // Where a damaged file was kept, or that a readable one was made private.
    std::optional<QString> lastNotice() const { return m_lastNotice; }

    // Settings as the file holds them, and back; decoding applies every rule of the file. A record
    // with no file form encodes to nothing.
    static QByteArray encode(const TravelSettings &settings);
    static std::optional<TravelSettings> decode(const QByteArray &bytes);
    static QString storageWarning();

Q_SIGNALS:
    void objectWillChange();
    void settingsChanged(const TravelSettings &settings);

private:
    QString m_dataDirectory;
    TravelPublication &m_publication;
    TravelSettings m_settings;
    std::optional<QString> m_persistenceError;
    std::optional<QString> m_lastNotice;
    DamagedFiles m_files;
};
