#include "Base/Json.h"
#include "Base/Text.h"
#include "Control/Commands/CommandRows.h"
#include "Services/Activities/ActivityController.h"
#include "Services/Activities/ActivityNotifications.h"
#include "Services/Activities/ActivityTimer.h"
#include "Services/Activities/ActivityTray.h"
#include "Store/Store.h"

#include <QtCore/QDir>
#include <QtCore/QJsonArray>

#include <chrono>
#include <cmath>
#include <memory>

using namespace CommandRows;

namespace {

constexpr qsizetype MaximumPaths = 100;
constexpr qsizetype MaximumPathBytes = 4096;
constexpr double MaximumTimerSeconds = 86'400;
constexpr qsizetype MaximumTitleCharacters = 200;
constexpr qsizetype MaximumBodyCharacters = 2000;

template<class T> using Checked = DevelopmentCommands::Checked<T>;

// The path as the platform expands a leading tilde: "~" and "~/..." name the home folder.
QString expandTilde(const QString &path)
{
    if (path == u"~" || path.startsWith(QLatin1StringView("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// One path of "files.add" as the file URL the tray takes, or the refusal of the whole command.
// Only its spelling is read here: whether it names a file the tray can take, the tray finds out
// on its workers, since a share that stopped answering would hold the whole program.
Checked<QUrl> trayPath(const QString &text)
{
    if (text.contains(QChar(0)) || text.toUtf8().size() > MaximumPathBytes)
        return ControlError::invalid(QStringLiteral("A file path is invalid or too long."));
    const QString expanded = expandTilde(text);
    if (!expanded.startsWith(u'/'))
        return ControlError::invalid(QStringLiteral("Use absolute file paths, optionally starting with ~."));
    return QUrl::fromLocalFile(QDir::cleanPath(expanded));
}

QString unusableFilesText() { return QStringLiteral("Choose existing, readable regular files."); }

QString importLeftText()
{
    return QStringLiteral("The files were not added: the tray stopped before it could check them.");
}

// A files.add whose files wait for a share that does not answer is refused once it has waited this
// long after the share was named, well before the connection's time runs out; it is dropped then,
// so that nothing of it is added later behind the caller's back.
constexpr std::chrono::seconds ShareWaitPatience{4};

QString shareWaitText(const QStringList &shares)
{
    return QStringLiteral("The files were not added: they wait for ") + shares.join(QStringLiteral(", "))
        + (shares.size() == 1 ? QStringLiteral(", which does not answer.") : QStringLiteral(", which do not answer."))
        + QStringLiteral(" Try again once it answers.");
}

Checked<QList<QUrl>> trayPaths(const QJsonObject &body)
{
    const ControlError malformed = ControlError::invalid(QStringLiteral("Provide 1 to 100 absolute file paths."));
    const QJsonValue value = body.value(QStringLiteral("paths"));
    if (!value.isArray())
        return malformed;
    const QJsonArray paths = value.toArray();
    if (paths.isEmpty() || paths.size() > MaximumPaths)
        return malformed;
    for (const QJsonValue &path : paths) {
        if (!path.isString())
            return malformed;
    }
    // The first path that fails ends the command, and nothing is added.
    QList<QUrl> urls;
    for (const QJsonValue &path : paths) {
        Checked<QUrl> url = trayPath(path.toString());
        if (const ControlError *error = std::get_if<ControlError>(&url))
            return *error;
        urls.append(std::get<QUrl>(url));
    }
    return urls;
}

struct PostedNotification
{
    QString title;
    QString body;
};

Checked<PostedNotification> postedNotification(const QJsonObject &body)
{
    const QJsonValue title = body.value(QStringLiteral("title"));
    const QJsonValue text = body.value(QStringLiteral("body"));
    if (!title.isString() || !text.isString() || Text::exceedsCharacters(title.toString(), MaximumTitleCharacters)
        || Text::exceedsCharacters(text.toString(), MaximumBodyCharacters))
        return ControlError::invalid(QStringLiteral("A short title and body are required."));
    if (title.toString().trimmed().isEmpty() && text.toString().isEmpty())
        return ControlError::invalid(ActivityNotifications::emptyNotificationText());
    // Passed on as sent: the controller trims and shortens by its own rules.
    return PostedNotification{title.toString(), text.toString()};
}

} // namespace

Refusal CommandRows::guarded(ActivityController &activities, const std::function<void()> &operation)
{
    // The counter tells, since a new failure may repeat the text already shown.
    const quint64 before = activities.failureRevision();
    operation();
    if (activities.failureRevision() != before && activities.latestFailureMessage())
        return ControlError::failed(*activities.latestFailureMessage());
    return std::nullopt;
}

void CommandRows::addActivities(DevelopmentCommands &table, Store &store)
{
    ActivityController &activities = store.activities();

    // Answered once the tray has checked and added the files, all or none of them; or refused,
    // with nothing added, when a share they wait on does not answer.
    Scheduler &scheduler = store.scheduler();
    table.addAnsweredLater(
        QStringLiteral("files.add"), &trayPaths,
        [&activities, &scheduler](const QList<QUrl> &urls, const DevelopmentCommands::Answer &answer) {
            struct Adding
            {
                DevelopmentCommands::Answer answer;
                quint64 number = 0;
                bool answered = false;
                QStringList shares;
                ScheduledTask patience;

                void settle(const Refusal &refusal)
                {
                    if (std::exchange(answered, true))
                        return;
                    patience.cancel();
                    answer(refusal);
                }
            };
            auto adding = std::make_shared<Adding>();
            adding->answer = answer;
            ActivityTray &tray = activities.tray();
            const std::weak_ptr<Adding> weak = adding;
            adding->number = tray.addFilesInBackground(
                urls,
                [adding](const ActivityTray::ImportOutcome &outcome) {
                    if (outcome.refused)
                        return adding->settle(ControlError::invalid(unusableFilesText()));
                    if (outcome.left)
                        return adding->settle(ControlError::failed(importLeftText()));
                    if (outcome.failure)
                        return adding->settle(ControlError::failed(*outcome.failure));
                    adding->settle(std::nullopt);
                },
                true,
                [&tray, &scheduler, weak](const QStringList &shares) {
                    const std::shared_ptr<Adding> waiting = weak.lock();
                    if (!waiting || waiting->answered)
                        return;
                    waiting->shares = shares;
                    if (shares.isEmpty())
                        return waiting->patience.cancel();
                    if (waiting->patience.isActive())
                        return;
                    waiting->patience = scheduler.after(ShareWaitPatience, [&tray, weak] {
                        const std::shared_ptr<Adding> late = weak.lock();
                        if (!late || late->answered)
                            return;
                        const QStringList shares = late->shares;
                        // Dropped before it is answered: its end, heard as it is dropped, says nothing.
                        late->answered = true;
                        tray.leaveImport(late->number);
                        late->answer(ControlError::rejected(shareWaitText(shares)));
                    });
                });
        });
    table.add(
        QStringLiteral("files.remove"),
        [&activities](const QJsonObject &body) -> Checked<QUuid> {
            const QJsonValue value = body.value(QStringLiteral("id"));
            const std::optional<QUuid> id = value.isString() ? Json::parseUUID(value.toString()) : std::nullopt;
            if (!id)
                return ControlError::invalid(QStringLiteral("File id is required."));
            const QList<TrayFile> &files = activities.tray().files();
            if (std::none_of(files.cbegin(), files.cend(), [&](const TrayFile &file) { return file.id == *id; }))
                return ControlError::missing(QStringLiteral("That tray file no longer exists."));
            return *id;
        },
        [&activities](const QUuid &id) { return guarded(activities, [&] { activities.tray().removeFile(id); }); });
    table.add(QStringLiteral("files.clear"),
              [&activities] { return guarded(activities, [&] { activities.tray().clearFiles(); }); });

    table.add(
        QStringLiteral("timer.start"),
        [](const QJsonObject &body) -> Checked<double> {
            Checked<double> seconds = DevelopmentCommands::number(body, QStringLiteral("seconds"));
            if (const double *value = std::get_if<double>(&seconds);
                value && !(*value >= 1 && *value <= MaximumTimerSeconds))
                return ControlError::invalid(QStringLiteral("Timer duration must be 1 to 86400 seconds."));
            return seconds;
        },
        [&activities](double seconds) { return guarded(activities, [&] { activities.timer().start(seconds); }); });
    table.add(QStringLiteral("timer.pause"),
              [&activities] { return guarded(activities, [&] { activities.timer().pause(); }); });
    table.add(
        QStringLiteral("timer.resume"),
        [&activities](const QJsonObject &) -> Checked<bool> {
            if (!(activities.timer().state().remaining > 0))
                return ControlError::rejected(QStringLiteral("There is no paused timer to resume."));
            return true;
        },
        [&activities](bool) { return guarded(activities, [&] { activities.timer().resume(); }); });
    table.add(QStringLiteral("timer.cancel"),
              [&activities] { return guarded(activities, [&] { activities.timer().cancel(); }); });

    table.add(QStringLiteral("notification.post"), &postedNotification,
              [&activities](const PostedNotification &posted) {
                  return guarded(activities, [&] { activities.notifications().post(posted.title, posted.body); });
              });
}
