// The media stand-in: the interpreter the simulated host names for the media readers' child
// programs. It answers the packaged adapter's command lines from the player snapshot the host
// keeps in its state directory, and passes the commands it carries out back to the host.
//
//   tessaryn-media-standin --state DIR --as osascript -l JavaScript ADAPTER --watch
//   tessaryn-media-standin --state DIR --as osascript -l JavaScript ADAPTER --source B ARGS...
//   tessaryn-media-standin --state DIR --as swift -swift-version 5 ADAPTER ...
//   tessaryn-media-standin --state DIR --as osascript -l JavaScript -e SCRIPT
//   tessaryn-media-standin --state DIR --as xcode-select --print-path
//
// Player scripts are answered from the players the host keeps there ("players.json"): a read
// script with the player's track record (each property its script does not read comes back
// null), a command script by passing the command back to the host.

#include "Platform/PropertyList.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileSystemWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A repeat of the last snapshot well within the 45 seconds a watcher waits for one.
constexpr int RepeatMilliseconds = 30'000;

QString stateDirectory;

QString statePath(const char *name) { return QDir(stateDirectory).filePath(QString::fromLatin1(name)); }

QVariantMap playerSnapshot()
{
    QFile file(statePath("adapter.plist"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return PropertyList::read(file.readAll()).value_or(QVariant()).toMap();
}

// One frame line: a JSON object whose "snapshot" is the base64 of a binary property list.
QByteArray frameLine(const QVariantMap &snapshot)
{
    const QByteArray list = PropertyList::writeBinary(snapshot).value_or(QByteArray());
    const QJsonObject frame{{QStringLiteral("snapshot"), QString::fromLatin1(list.toBase64())}};
    return QJsonDocument(frame).toJson(QJsonDocument::Compact) + '\n';
}

bool writeAll(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t count = ::write(STDOUT_FILENO, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += count;
    }
    return true;
}

void logCommand(const QStringList &arguments)
{
    QFile log(statePath("commands.log"));
    // One write in append mode, so lines of two runs never interleave.
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact) + '\n');
}

int watch(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QFile pid(statePath("adapter.pid"));
    if (pid.open(QIODevice::WriteOnly | QIODevice::Truncate))
        pid.write(QByteArray::number(qint64(::getpid())));
    pid.close();

    const auto emitFrame = [] {
        if (!writeAll(frameLine(playerSnapshot())))
            QCoreApplication::exit(1);
    };
    QFileSystemWatcher watcher({stateDirectory});
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &application,
                     [emitFrame, last = QVariantMap()]() mutable {
                         const QVariantMap current = playerSnapshot();
                         if (current == last)
                             return;
                         last = current;
                         emitFrame();
                     });
    QTimer repeat;
    QObject::connect(&repeat, &QTimer::timeout, &application, emitFrame);
    repeat.start(RepeatMilliseconds);

    // Every byte on standard input asks for a fresh frame; its end asks for nothing more.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &application, [&input, emitFrame] {
        char bytes[64];
        const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (count > 0)
            emitFrame();
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            input.setEnabled(false);
    });
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);

    emitFrame();
    return application.exec();
}

int reply(const std::optional<QString> &error)
{
    QVariantMap snapshot;
    if (error)
        snapshot.insert(QStringLiteral("error"), *error);
    writeAll(frameLine(snapshot));
    return error ? 1 : 0;
}

// "--source" B, one command, then "--item" I for seek and rate.
int oneShot(const QStringList &arguments)
{
    if (arguments.size() < 3 || arguments.at(0) != QLatin1StringView("--source"))
        return reply(QStringLiteral("The adapter command line is incomplete."));
    const QVariantMap snapshot = playerSnapshot();
    if (snapshot.value(QStringLiteral("bundleID")).toString() != arguments.at(1))
        return reply(QStringLiteral("That player is not the active media source."));
    const QStringList command = arguments.mid(2);
    const qsizetype item = command.indexOf(QStringLiteral("--item"));
    if (item >= 0) {
        const QString current = snapshot.value(QStringLiteral("info"))
                                    .toMap()
                                    .value(QStringLiteral("kMRMediaRemoteNowPlayingInfoContentItemIdentifier"))
                                    .toString();
        if (current != command.value(item + 1))
            return reply(QStringLiteral("The current item changed."));
    }
    logCommand(QStringList{QStringLiteral("adapter")} + command);
    return reply(std::nullopt);
}

QJsonObject players()
{
    QFile file(statePath("players.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

int scriptError(const char *message)
{
    std::fprintf(stderr, "Error: %s\n", message);
    return 1;
}

// A record field and the expression the read script uses for it when the player's definition
// lists it; without that expression the script answers null.
struct Guarded
{
    const char *field;
    const char *music;
    const char *spotify;
};

constexpr Guarded GuardedFields[] = {
    {"elapsed", "Number(app.playerPosition())", "Number(app.playerPosition())"},
    {"repeatMode", "app.songRepeat()", "app.repeating()"},
    {"isShuffling", "app.shuffleEnabled()", "app.shuffling()"},
    {"shuffleEnabled", nullptr, "app.shufflingEnabled()"},
    {"repeatEnabled", nullptr, "app.repeatingEnabled()"},
    {"isFavorited", "track.favorited()", "track.starred()"},
    {"audioFormat", "track.kind()", "track.kind()"},
    {"link", "track.address()", "track.spotifyUrl()"},
};

int readScript(const QString &source, const QString &bundle, const QJsonObject &player)
{
    const QJsonValue track = player.value(QStringLiteral("track"));
    if (!player.value(QStringLiteral("running")).toBool() || !track.isObject()) {
        writeAll("{\"available\":false}");
        return 0;
    }
    QJsonObject answer = track.toObject();
    answer.insert(QStringLiteral("available"), true);
    const bool spotify = bundle == QLatin1StringView("com.spotify.client");
    for (const Guarded &guarded : GuardedFields) {
        const char *expression = spotify ? guarded.spotify : guarded.music;
        if (!expression || !source.contains(QStringLiteral("read(() => ") + QLatin1StringView(expression) + u')'))
            answer.insert(QLatin1StringView(guarded.field), QJsonValue::Null);
    }
    writeAll(QJsonDocument(answer).toJson(QJsonDocument::Compact));
    return 0;
}

int commandScript(const QString &source, const QString &bundle, const QJsonObject &player)
{
    if (!player.value(QStringLiteral("running")).toBool())
        return scriptError("The player has quit.");
    const QJsonObject track = player.value(QStringLiteral("track")).toObject();
    // The track guard: the literal the wrapper compares the current track with.
    static const QRegularExpression guard(QStringLiteral("currentID !== (\"(?:[^\"\\\\]|\\\\.)*\")\\)"));
    const QRegularExpressionMatch match = guard.match(source);
    if (match.hasMatch()) {
        const QJsonArray literal = QJsonDocument::fromJson("[" + match.captured(1).toUtf8() + "]").array();
        if (literal.size() != 1 || literal.at(0).toString() != track.value(QStringLiteral("trackID")).toString())
            return scriptError("The current track has changed or cannot be identified.");
    }
    static const QRegularExpression seek(QStringLiteral("app\\.playerPosition = ([0-9.eE+-]+)"));
    QString command;
    QString value;
    if (source.contains(QLatin1StringView("app.playpause()"))) {
        command = QStringLiteral("playpause");
    } else if (source.contains(QLatin1StringView("app.nextTrack()"))) {
        command = QStringLiteral("next");
    } else if (source.contains(QLatin1StringView("app.previousTrack()"))) {
        command = QStringLiteral("previous");
    } else if (const QRegularExpressionMatch position = seek.match(source); position.hasMatch()) {
        command = QStringLiteral("seek");
        value = position.captured(1);
    } else if (source.contains(QLatin1StringView("app.shuffleEnabled = "))
               || source.contains(QLatin1StringView("app.shuffling = "))) {
        if (source.contains(QLatin1StringView("app.shufflingEnabled()"))
            && !track.value(QStringLiteral("shuffleEnabled")).toBool())
            return scriptError("Shuffle is unavailable in this context.");
        command = QStringLiteral("shuffle");
    } else if (source.contains(QLatin1StringView("app.songRepeat = "))
               || source.contains(QLatin1StringView("app.repeating = "))) {
        if (source.contains(QLatin1StringView("app.repeatingEnabled()"))
            && !track.value(QStringLiteral("repeatEnabled")).toBool())
            return scriptError("Repeat is unavailable in this context.");
        command = QStringLiteral("repeat");
    } else if (source.contains(QLatin1StringView("track.favorited = "))) {
        command = QStringLiteral("favorite");
    } else {
        return scriptError("The stand-in does not know this command.");
    }
    logCommand({QStringLiteral("player"), bundle, command, value});
    return 0;
}

int script(const QString &source)
{
    static const QRegularExpression application(QStringLiteral("Application\\('([^']*)'\\)"));
    const QString bundle = application.match(source).captured(1);
    const QJsonObject player = players().value(bundle).toObject();
    if (source.contains(QLatin1StringView("JSON.stringify(result)")))
        return readScript(source, bundle, player);
    return commandScript(source, bundle, player);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.size() < 4 || arguments.at(0) != QLatin1StringView("--state")
        || arguments.at(2) != QLatin1StringView("--as")) {
        std::fputs("usage: tessaryn-media-standin --state DIR --as PROGRAM ARGUMENTS...\n", stderr);
        return 64;
    }
    stateDirectory = arguments.at(1);
    const QString as = arguments.at(3);
    const QStringList rest = arguments.mid(4);

    // The simulated host has no developer toolchain.
    if (as == QLatin1StringView("xcode-select"))
        return 2;

    if (as == QLatin1StringView("osascript") && rest.size() == 4 && rest.at(0) == QLatin1StringView("-l")
        && rest.at(2) == QLatin1StringView("-e"))
        return script(rest.at(3));

    // The adapter's path follows the interpreter's own arguments.
    qsizetype pathIndex = -1;
    if (as == QLatin1StringView("osascript") && rest.size() >= 3 && rest.at(0) == QLatin1StringView("-l")
        && rest.at(2) != QLatin1StringView("-e"))
        pathIndex = 2;
    else if (as == QLatin1StringView("swift") && rest.size() >= 3 && rest.at(0) == QLatin1StringView("-swift-version"))
        pathIndex = 2;
    if (pathIndex < 0) {
        std::fputs("The stand-in does not run this program.\n", stderr);
        return 1;
    }
    const QStringList adapterArguments = rest.mid(pathIndex + 1);
    if (adapterArguments == QStringList{QStringLiteral("--watch")})
        return watch(argc, argv);
    return oneShot(adapterArguments);
}
