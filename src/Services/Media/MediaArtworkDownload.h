#pragma once

#include "Base/Scheduler.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThreadPool;

// One bounded artwork download from the streaming player's image host, started at once and
// used once. It goes through the owner's isolated manager (no cookies, cache or credentials
// shared), refuses every redirect, accepts at most
// 12 MiB, and gives up after 5 seconds without data or 8 seconds in all. Main thread only.
class MediaArtworkDownload final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MediaArtworkDownload)
public:
    // Where artwork may come from: the image host and the scheme and port it answers on. Plain
    // http is allowed only for a loopback host, which only tests configure.
    struct Host
    {
        QString scheme = QStringLiteral("https");
        QString name = QStringLiteral("i.scdn.co");
        int port = 443;

        bool operator==(const Host &) const = default;
        // None unless https, or http to a loopback address.
        static std::optional<Host> fromUrl(const QUrl &url);
    };
    // Receives the bytes, or none on any failure; runs on the given worker pool.
    using Completion = std::function<void(const std::optional<QByteArray> &)>;

    static constexpr qint64 MaximumBytes = 12'582'912;
    static constexpr Scheduler::Duration RequestTimeout{5'000};
    static constexpr Scheduler::Duration ResourceTimeout{8'000};

    // The pool runs the completion; it and the manager (one of IsolatedNetwork's) must
    // outlive the download.
    MediaArtworkDownload(const QUrl &url, const Host &host, QNetworkAccessManager &network, Scheduler &scheduler,
                         QThreadPool &pool, Completion completion, QObject *parent = nullptr);
    ~MediaArtworkDownload() override;

    // The scheme, no user or password, the port, and a host equal to the image host or under
    // its parent domain when that parent still has two labels or more.
    static bool allows(const QUrl &url, const Host &host);
    // Ends the download; only the first call has an effect. With notify, the completion gets
    // the bytes when success and any arrived, else none.
    void finish(bool success, bool notify);

private:
    void inspectResponse();
    void receive();
    void armInactivity();

    Host m_host;
    Scheduler &m_scheduler;
    QThreadPool &m_pool;
    Completion m_completion;
    QByteArray m_data;
    // Guarded: the reply is the manager's child, and the manager may go first at teardown.
    QPointer<QNetworkReply> m_reply;
    bool m_accepted = false;
    ScheduledTask m_inactivity;
    ScheduledTask m_total;
};
