#pragma once

#include "Platform/MediaPrograms.h"

#include <QtCore/QObject>
#include <QtCore/QTemporaryDir>

class QFileSystemWatcher;
class SimulatedNowPlaying;
class SimulatedPlayers;

// The media readers' programs on the simulated host: every interpreter is the media stand-in
// (tessaryn-media-standin), a real child program that answers the adapter's watch and one-shot
// command lines from what the simulated player plays. The two talk through a private directory:
// the host writes the player's snapshot there ("adapter.plist") whenever it changes, and the
// stand-in appends the commands it carried out to "commands.log", which the host applies to the
// player. The scriptable players' track records go to "players.json" the same way. The stand-in writes the process id of its watch run to "adapter.pid".
class SimulatedMediaPrograms final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SimulatedMediaPrograms)
public:
    SimulatedMediaPrograms(SimulatedNowPlaying &nowPlaying, SimulatedPlayers &players, QObject *parent = nullptr);
    ~SimulatedMediaPrograms() override;

    const MediaPrograms &programs() const { return m_programs; }
    QString stateDirectory() const { return m_directory.path(); }
    // Where the stand-in is: beside the running program, else where this build put it.
    static QString standInPath();
    // Where the packaged adapter files are: the installed share directory, else the source tree's.
    static QString resourceDirectory();

private:
    void exportPlayer();
    void exportPlayers();
    void readCommands();

    SimulatedNowPlaying &m_nowPlaying;
    SimulatedPlayers &m_players;
    QTemporaryDir m_directory;
    MediaPrograms m_programs;
    QFileSystemWatcher *m_watcher;
    qint64 m_commandsRead = 0;
};
