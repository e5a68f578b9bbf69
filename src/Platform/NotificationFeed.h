#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// One notification another program posted, as the desktop's notification service showed it.
struct PostedNotification
{
    // Who posted it: the name to show and its icon in the desktop's icon theme; each empty when
    // the service does not say.
    QString application;
    QString icon;
    // Never empty.
    QString title;
    QString body;
    // When it was seen, on the host's wall clock; invalid when the source cannot say.
    QDateTime time;

    bool operator==(const PostedNotification &) const = default;
};

// The notifications other programs post, for the mirror. Nothing is watched until watch(); from
// then on each notification read is queued until taken, and every change of the queue or of the
// state is announced by changed(). Main thread only.
class NotificationFeed : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationFeed)
public:
    enum class State {
        // Not watching.
        stopped,
        // Watching, but no notification service runs.
        waiting,
        // The service cannot be watched now; failure() says why. Tried again by a later watch().
        failed,
        // Watching the service; nothing has come yet.
        watching,
        // Notifications came, but none could be read.
        unreadable,
        // Notifications are read.
        readable,
    };

    ~NotificationFeed() override = default;

    // Starts watching, or while watching looks again for the service (and tries one that failed
    // once its pause has passed).
    virtual void watch() = 0;
    // Ends watching and drops what was not taken.
    virtual void stop() = 0;
    virtual State state() const = 0;
    // The source's code for the failure while failed.
    virtual qint32 failure() const = 0;
    // The notifications read since the last take, oldest first.
    virtual QList<PostedNotification> take() = 0;
    // What the mirror says while notifications come but none can be read, in the words of the
    // source it watches.
    virtual QString unreadableStatus() const = 0;

    // A text as a notification shows it: its first 512 characters without control characters,
    // every run of whitespace made one space and none at the ends.
    static QString normalized(const QString &text);
    // A notification's title and body from its texts (normalised, in reading order): the first
    // non-empty text is the title (at most 256 characters) and the other distinct ones, one per
    // line, the body (at most 2048); none without a non-empty text.
    static std::optional<std::pair<QString, QString>> titleAndBody(const QStringList &texts);

Q_SIGNALS:
    void changed();

protected:
    explicit NotificationFeed(QObject *parent) : QObject(parent) { }
};
