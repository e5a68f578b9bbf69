/*
 * Serves a simulated player's state to a child program and takes that program's commands back,
 * through files in a temporary directory. The constructor points three interpreters at one
 * executable, starts watching the command log and writes the first exports. After that, change
 * signals from the two simulated models rewrite the exports, and a change of the log makes
 * readCommands apply the new lines to those models. An applied command can change the model and so
 * trigger the next export.
 */
#include "Platform/Simulated/SimulatedMediaPrograms.h"

#include "Platform/PropertyList.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Platform/Simulated/SimulatedPlayers.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>

namespace {

const QString SnapshotFile = QStringLiteral("adapter.plist");
const QString CommandsFile = QStringLiteral("commands.log");
// Commands beyond this many bytes are not read: the log is the stand-in's, but a runaway one
// must not make the host read without end.
constexpr qint64 MaximumCommandBytes = 1 << 20;

} // namespace

// Prefers an executable next to the running program; the path compiled in is returned without a
// check.
QString SimulatedMediaPrograms::standInPath()
{
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("tessaryn-media-standin"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStringLiteral(TESSARYN_MEDIA_STANDIN);
}

QString SimulatedMediaPrograms::resourceDirectory()
{
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/tessaryn"));
    // A readable adapter script is what marks the installed directory as usable. cleanPath then
    // folds the "..", so /opt/x/bin/../share/tessaryn becomes /opt/x/share/tessaryn.
    if (QFileInfo(QDir(installed).filePath(QStringLiteral("TessarynMediaAdapter.js"))).isReadable())
        return QDir::cleanPath(installed);
    return QStringLiteral(TESSARYN_MEDIA_RESOURCES);
}

SimulatedMediaPrograms::SimulatedMediaPrograms(SimulatedNowPlaying &nowPlaying, SimulatedPlayers &players,
                                               QObject *parent)
    : QObject(parent),
      m_nowPlaying(nowPlaying),
      m_players(players),
      m_watcher(new QFileSystemWatcher(this))
{
    const QString standIn = standInPath();
    // The three programs share one executable, and the name after "--as" is what tells them apart.
    const auto program = [&](const char *name) {
        return MediaProgram{
            standIn,
            {QStringLiteral("--state"), m_directory.path(), QStringLiteral("--as"), QString::fromLatin1(name)}};
    };
    m_programs.osascript = program("osascript");
    m_programs.swift = program("swift");
    m_programs.xcodeSelect = program("xcode-select");
    m_programs.resourceDirectory = resourceDirectory();

    if (!m_directory.isValid())
        return;
    // The log must exist before addPath, because QFileSystemWatcher does not watch a path that is
    // missing.
    QFile commands(QDir(m_directory.path()).filePath(CommandsFile));
    if (commands.open(QIODevice::WriteOnly))
        commands.close();
    m_watcher->addPath(m_directory.path());
    m_watcher->addPath(commands.fileName());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &SimulatedMediaPrograms::readCommands);
    connect(&m_nowPlaying, &SimulatedNowPlaying::playerChanged, this, &SimulatedMediaPrograms::exportPlayer);
    connect(&m_players, &SimulatedPlayers::changed, this, &SimulatedMediaPrograms::exportPlayers);
    // The signals report later changes only, so the state at start has to be written here.
    exportPlayer();
    exportPlayers();
}

void SimulatedMediaPrograms::exportPlayers()
{
    if (!m_directory.isValid())
        return;
    const QByteArray bytes = QJsonDocument(m_players.exported()).toJson(QJsonDocument::Compact);
    QSaveFile file(QDir(m_directory.path()).filePath(QStringLiteral("players.json")));
    // QSaveFile replaces the target only on commit, so a reader finds either the old file or the
    // complete new one. A short write counts as a failure and leaves the old file in place.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        qWarning("The simulated players could not be written.");
}

SimulatedMediaPrograms::~SimulatedMediaPrograms() = default;

void SimulatedMediaPrograms::exportPlayer()
{
    if (!m_directory.isValid())
        return;
    // What the adapter reports: the player whether or not the in-process framework is loaded.
    const SimulatedNowPlaying::Configuration &player = m_nowPlaying.configuration();
    // An absent bundle identifier or info leaves its key out of the map instead of storing a null.
    QVariantMap snapshot;
    if (player.bundleID)
        snapshot.insert(QStringLiteral("bundleID"), *player.bundleID);
    if (player.info)
        snapshot.insert(QStringLiteral("info"), *player.info);
    snapshot.insert(QStringLiteral("commands"), player.supportedCommands);
    snapshot.insert(QStringLiteral("canValidateSeekItem"), true);
    const std::optional<QByteArray> bytes = PropertyList::writeBinary(snapshot);
    QSaveFile file(QDir(m_directory.path()).filePath(SnapshotFile));
    if (!bytes || !file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
        qWarning("The simulated media adapter's snapshot could not be written.");
}

void SimulatedMediaPrograms::readCommands()
{
    QFile file(QDir(m_directory.path()).filePath(CommandsFile));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(m_commandsRead))
        return;
    const QByteArray added = file.read(MaximumCommandBytes);
    // Only whole lines are consumed. With one 22-byte command, its newline and the start of
    // another, the newline is at index 22 and complete is 23; the rest is read again next time.
    // Without a newline, lastIndexOf gives -1 and complete is 0.
    const qsizetype complete = added.lastIndexOf('\n') + 1;
    // Moved on before the commands run, since applying one emits signals synchronously.
    m_commandsRead += complete;
    // The piece after the last newline is empty. Like a line that is not a JSON array, it gives no
    // arguments and matches neither branch.
    for (const QByteArray &line : added.left(complete).split('\n')) {
        const QJsonArray arguments = QJsonDocument::fromJson(line).array();
        QStringList list;
        for (const QJsonValue &argument : arguments)
            list.append(argument.toString());
        if (list.size() >= 2 && list.first() == QLatin1StringView("adapter"))
            m_nowPlaying.adapterCommand(list.mid(1));
        else if (list.size() >= 3 && list.first() == QLatin1StringView("player"))
            m_players.scriptCommand(list.at(1), list.at(2), list.value(3));
    }
}
