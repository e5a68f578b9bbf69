#pragma once

#include "Models/Preferences.h"
#include "Platform/Platform.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class ActivityController;
class AudioWaveformController;
class HardwareKeyController;
class HUDPresentation;
class MediaController;
struct CodedError;
class Paths;
class PreferenceHolder;
class PrivateContentGuard;
class SessionPresence;
class SystemController;
class TravelController;
class WeatherController;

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
        Preferences preferences;
        std::optional<QString> notice;
    };

    // The controllers the preferences start, stop and configure.
    struct Controllers
    {
        MediaController &media;
        SystemController &system;
        ActivityController &activities;
        TravelController &travel;
        WeatherController &weather;
        AudioWaveformController &waveform;
        // Made on first use.
        std::function<HardwareKeyController &()> hardwareKeys;
    };

    // Applies and keeps the record `holder` holds, and reports to its error line. Everything
    // given, and the services in `platform`, must outlive it.
    PreferenceApplication(PreferenceHolder &holder, Controllers controllers, const Platform &platform,
                          const Paths &paths, SessionPresence &presence, PrivateContentGuard &privacy,
                          HUDPresentation &huds, QObject *parent = nullptr);

    // Published.
    const QString &loginItemStatus() const { return m_loginItemStatus; }
    // The file on disk was damaged or repaired and is copied aside before the next save.
    bool needsBackup() const { return m_needsBackup; }
    // The record the controllers run with.
    const Preferences &applied() const { return m_applied; }

    // Reads "preferences.json"; an unreadable file gives a record with every private
    // integration off.
    Reading read();
    // Starts the controllers the held preferences enable and gives the others their values.
    void applyAtStart();
    // Restarts only the controllers whose options differ from `old` and gives every controller
    // the held preferences again.
    void applyChanges(const Preferences &old);
    // The held preferences are now the applied record.
    void markApplied();
    // Brings launch at login in line and writes the file; false when either failed, and then
    // completedOnboarding returns to its value in `old`.
    bool persist(const Preferences &old);
    // Reads the launch-at-login registration back into the held preferences and loginItemStatus.
    void reconcileLoginItem();

Q_SIGNALS:
    void objectWillChange();
    void loginItemStatusChanged(const QString &loginItemStatus);

private:
    // The chosen player and calendar application to the controllers, each as the host offers it
    // now (the default where it does not).
    void applyHostChoices(const Preferences &preferences);
    void applyHardwareKeys();
    // The preferred player holds only where it is installed or running: checked again as players
    // come and go.
    void followPlayerInForce();
    void giveTravelEvents();
    bool applyLaunchAtLogin();
    bool write(CodedError *error);
    void restoreOnboarding(const Preferences &old);
    void setLoginItemStatus(const QString &status);

    PreferenceHolder &m_holder;
    Controllers m_controllers;
    Platform m_platform;
    const Paths &m_paths;
    SessionPresence &m_presence;
    PrivateContentGuard &m_privacy;
    HUDPresentation &m_huds;
    Preferences m_applied;
    QString m_loginItemStatus = QStringLiteral("Disabled");
    bool m_needsBackup = false;
};
