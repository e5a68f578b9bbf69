#pragma once

#include "Base/CodedError.h"
#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <map>
#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// Hands files and links from a second launch to the copy that holds the data directory.
//
// The running copy listens on a local socket inside its private data directory (mode 0600) and
// accepts a connection only from a process of its own user, checked by the kernel's peer
// credentials. The second launch sends its items, waits for the acknowledgement and exits; the
// running copy announces them as if they had been opened with it.
//
// The exchange: "TESSARYN-OPEN 1\n", one "U <encoded URL>\n" line per item (an empty URL stands
// for one that could not be parsed), at most one "ACTIVATE\n" line (a launch with nothing to open
// asks the running copy to come forward), "END\n"; the reply "OK\n" confirms that it arrived.
class Handoff final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Handoff)
public:
    explicit Handoff(Scheduler &scheduler, QObject *parent = nullptr);
    ~Handoff() override;

    static QString socketFileName();
    struct Message
    {
        QList<QUrl> urls;
        bool activate = false;
    };
    // Reads a whole message: Complete with the items, Incomplete while more may come, Invalid
    // for anything malformed or oversized, which is refused as a whole.
    enum class Parse { Incomplete, Complete, Invalid };
    static Parse parseMessage(const QByteArray &buffer, Message *message);
    static constexpr std::chrono::milliseconds ReadTimeout{5000};
    static constexpr int MaximumConnections = 8;
    static constexpr qsizetype MaximumLine = 64 * 1024;
    static constexpr qsizetype MaximumMessage = 4 * 1024 * 1024;

    // Listens on the socket in the directory; a socket left by an earlier copy of ours is
    // replaced, anything else at that name is refused.
    bool listen(const QString &directory, CodedError *error = nullptr);
    // Stops listening, drops open connections and removes the socket file.
    void close();
    bool isListening() const;
    QString socketPath() const { return m_socketPath; }

    // Only connections from this user are accepted (the effective user unless tests change it).
    void setAllowedUser(uid_t uid) { m_allowedUser = uid; }

    // What a send did. A link too long for one line is never sent; the other items are delivered
    // together or not at all.
    struct Sent
    {
        // A copy of ours took a connection, so a failure is the hand-off's, not the lock's.
        bool listening = false;
        // It acknowledged the items sent.
        bool delivered = false;
        // Every attempt until the time ran out found its connections taken.
        bool busy = false;
        QList<QUrl> oversized;
        // Why nothing was delivered, when it was not.
        std::optional<CodedError> failure;
    };
    // Sends the items to the copy listening in the directory and waits at most `timeout` for its
    // acknowledgement. A copy that drops the connection unanswered (all its connections taken) is
    // asked again every RetryInterval while time remains. Blocking; used by a launch that is about
    // to exit.
    // With `activate` the running copy is also asked to come forward.
    static Sent send(const QString &directory, const QList<QUrl> &urls, std::chrono::milliseconds timeout,
                     bool activate = false);
    static constexpr std::chrono::milliseconds RetryInterval{100};

    // What a launch says of a failed hand-off.
    static QString oversizedLinkText();
    static QString busyText();
    static QString failedText(const CodedError &error);

Q_SIGNALS:
    // Before the other launch is answered, so that what it is told was taken has been kept.
    void received(const QList<QUrl> &urls);
    // A later launch with nothing to open asked for this copy.
    void activationRequested();

private:
    struct Connection
    {
        QByteArray buffer;
        ScheduledTask deadline;
    };

    void accept();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket);

    Scheduler &m_scheduler;
    QLocalServer *m_server = nullptr;
    QString m_socketPath;
    uid_t m_allowedUser;
    std::map<QLocalSocket *, Connection> m_connections;
};
