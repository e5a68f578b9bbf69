#pragma once

#include "Base/Scheduler.h"
#include "Network/IsolatedDownload.h"
#include "Services/Weather/WeatherFailure.h"
#include "Services/Weather/WeatherResponse.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <optional>
#include <variant>

class QNetworkAccessManager;

// One forecast request, used once and then thrown away: an isolated download (no cache, cookies
// or credentials shared, no redirect) that refuses a body over 64 KiB as it arrives, compressed
// or not, and gives up after 20 seconds without progress or 30 seconds in all, read as a forecast.
// The result is delivered exactly once, on the main thread, whoever gets there first: the reply,
// a limit, or cancel().
class WeatherDownload final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WeatherDownload)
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
        std::optional<WeatherFailure> failure;
        QString description;
    };
    using Result = std::variant<WeatherResponse, Error>;
    using Completion = std::function<void(Result)>;

    static constexpr qint64 MaximumBodyBytes = 65536;
    static constexpr Scheduler::Duration InactivityLimit{20'000};
    static constexpr Scheduler::Duration TotalLimit{30'000};

    // The manager is one of IsolatedNetwork's and must outlive the download.
    WeatherDownload(Scheduler &scheduler, QNetworkAccessManager &network, QObject *parent = nullptr);
    ~WeatherDownload() override;

    // Starts the GET; `done` runs once with the result, never inside this call. The object
    // deletes itself later once the result is out. Called once.
    void load(const QUrl &url, Completion done);
    // Ends the transfer at once; the result is a cancellation unless one was already delivered.
    void cancel();

    // "Content-Length" as the reply states it, trimmed: digits with an optional leading plus
    // that fit 64 bits unsigned; none otherwise.
    static std::optional<quint64> contentLength(const QByteArray &raw);

private:
    void deliver(IsolatedDownload::Result result);

    // Our child: it goes with us, and with it the transfer; it removes itself once it delivered.
    QPointer<IsolatedDownload> m_download;
    Completion m_done;
};
