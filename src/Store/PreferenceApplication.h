#pragma once

#include "Models/MivoPreferences.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <optional>

class HUDPresentation;
struct MivoError;
class MivoPaths;
class MivoStore;
class PrivateContentGuard;
class SessionPresence;

// Puts a preferences record into effect and keeps it: which controllers start, which restart
// because an option they were started with changed and which only take the new values again;
// launch at login brought in line with the system; and the preferences file, read at launch
// and written on every save, a damaged one copied aside first. Main thread only.
class PreferenceApplication final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferenceApplication)
public:
    // What the file gave at launch, and what to tell the user about it.
    struct Reading
    {
        MivoPreferences preferences;
        std::optional<QString> notice;
    };

    // The store and the rest must outlive it.
    PreferenceApplication(MivoStore &store, const MivoPaths &paths, SessionPresence &presence,
                          PrivateContentGuard &privacy, HUDPresentation &huds, QObject *parent = nullptr);

    // Published.
    const QString &loginItemStatus() const { return m_loginItemStatus; }
    // The file on disk was damaged or repaired and is copied aside before the next save.
    bool needsBackup() const { return m_needsBackup; }
    // The record the controllers run with.
    const MivoPreferences &applied() const { return m_applied; }

    // Reads "preferences.json"; an unreadable file gives a record with every private
    // integration off.
    Reading read();
    // Starts the controllers the store's preferences enable and gives the others their values.
    void applyAtStart();
    // Restarts only the controllers whose options differ from `old` and gives every controller
    // the store's preferences again.
    void applyChanges(const MivoPreferences &old);
    // The store's preferences are now the applied record.
    void markApplied();
    // Brings launch at login in line and writes the file; false when either failed, and then
    // completedOnboarding returns to its value in `old`.
    bool persist(const MivoPreferences &old);
    // Reads the launch-at-login registration back into the store's preferences and loginItemStatus.
    void reconcileLoginItem();

Q_SIGNALS:
    void objectWillChange();
    void loginItemStatusChanged(const QString &loginItemStatus);

private:
    void applyHardwareKeys();
    void giveTravelEvents();
    bool applyLaunchAtLogin();
    bool write(MivoError *error);
    void restoreOnboarding(const MivoPreferences &old);
    void setLoginItemStatus(const QString &status);

    MivoStore &m_store;
    const MivoPaths &m_paths;
    SessionPresence &m_presence;
    PrivateContentGuard &m_privacy;
    HUDPresentation &m_huds;
    MivoPreferences m_applied;
    QString m_loginItemStatus = QStringLiteral("Disabled");
    bool m_needsBackup = false;
};
