#pragma once

#include "Base/Scheduler.h"
#include "Services/Weather/MivoWeatherFailure.h"
#include "Services/Weather/MivoWeatherResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class MivoBoundedInflater;
class QNetworkAccessManager;

// One forecast request, used once and then thrown away. It goes through the owner's isolated
// manager (no cache, cookies or credentials shared), follows no redirect, refuses a body over
// 64 KiB as it arrives, compressed or not, and gives up
// after 20 seconds without progress or 30 seconds in all. The result is delivered exactly once,
// on the main thread, whoever gets there first: the reply, a limit, or cancel().
class MivoWeatherDownload final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MivoWeatherDownload)
public:
    struct Error
    {
        enum class Kind {
            weather,   // failure holds the case
            decoding,  // the body is no forecast document
            transport, // the network or a time limit; description says what
            cancelled,
        };
        Kind kind = Kind::transport;
        std::optional<MivoWeatherFailure> failure;
        QString description;
    };
    using Result = std::variant<MivoWeatherResponse, Error>;
    using Completion = std::function<void(Result)>;

    static constexpr qint64 MaximumBodyBytes = 65536;
    static constexpr Scheduler::Duration InactivityLimit{20'000};
    static constexpr Scheduler::Duration TotalLimit{30'000};

    // The manager is one of MivoIsolatedNetwork's and must outlive the download.
    MivoWeatherDownload(Scheduler &scheduler, QNetworkAccessManager &network, QObject *parent = nullptr);
    ~MivoWeatherDownload() override;

    // Starts the GET; `done` runs once with the result, never inside this call. The object
    // deletes itself later once the result is out. Called once.
    void load(const QUrl &url, Completion done);
    // Ends the transfer at once; the result is a cancellation unless one was already delivered.
    void cancel();

    // "Content-Length" as the reply states it, trimmed: digits with an optional leading plus
    // that fit 64 bits unsigned; none otherwise.
    static std::optional<quint64> contentLength(const QByteArray &raw);

private:
    void inspectReply();
    void receiveBody();
    void complete();
    void armInactivity();
    void finish(Result result);

    Scheduler &m_scheduler;
    QNetworkAccessManager &m_network;
    // Guarded: the reply is the manager's child, and the manager may go first at teardown.
    QPointer<QNetworkReply> m_reply;
    bool m_loaded = false;
    Completion m_done;
    QByteArray m_body;
    // Bytes received as they arrived, compressed or not.
    qint64 m_received = 0;
    // Set for a compressed body; m_body then holds what was inflated.
    std::unique_ptr<MivoBoundedInflater> m_inflater;
    bool m_inspected = false;
    bool m_acceptedResponse = false;
    bool m_finished = false;
    ScheduledTask m_inactivity;
    ScheduledTask m_total;
};
