/*
 * Runs single weather downloads against a local stub server and checks the one result they hand to
 * a callback: a decoded reply or an error. Network traffic is real while the download's time
 * limits run on a virtual clock, so the tests pump the event loop for sockets and advance the
 * clock for timeouts. A test queues its reply first, then starts the download, then waits for the
 * shared result slot to fill. That slot has to be emptied before another download in the same
 * test.
 */
#include "Services/Weather/MivoWeatherDownload.h"

#include "Services/Network/MivoIsolatedNetwork.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/VirtualTime.h"
#include "TestSupport/WeatherReplies.h"

#include <QtCore/QPointer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Reply = HttpStubServer::Reply;
using Error = MivoWeatherDownload::Error;

namespace {

class MivoWeatherDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(stub.listen()); }

    QUrl url() const { return QUrl(stub.baseURL() + QStringLiteral("/v1/forecast?latitude=52.52")); }

    // Starts one download; the result lands in `result`.
    QPointer<MivoWeatherDownload> start()
    {
        auto *download = new MivoWeatherDownload(time, *network, &owner);
        // The callback writes into the fixture, so the fixture has to outlive the download;
        // parenting the download to owner ensures that.
        download->load(url(), [this](MivoWeatherDownload::Result r) { result.emplace(std::move(r)); });
        return download;
    }
    bool settle()
    {
        // The second callback runs timers that are due on the virtual clock while real socket
        // events are processed. A result left from an earlier download would end the wait at once.
        return pumpUntil([this] { return result.has_value(); }, [this] { time.runPending(); });
    }

    // The text the user would see for a failure of the weather kind.
    QString failureText() const
    {
        // Dereferences the optional unchecked, so call this after settle() has succeeded. A
        // decoded reply, or an error without a failure, gives a null string.
        const auto *error = std::get_if<Error>(&*result);
        return error && error->failure ? error->failure->description() : QString();
    }

    // Members are destroyed in reverse order: owner deletes the downloads and the network manager
    // while the stub and this clock still exist. Keep both above owner.
    VirtualTime time;
    HttpStubServer stub;
    // Owns the downloads, so none outlives the test's clock.
    QObject owner;
    QNetworkAccessManager *network = MivoIsolatedNetwork::makeManager(&owner);
    std::optional<MivoWeatherDownload::Result> result;
};

} // namespace

TEST_F(MivoWeatherDownloadTest, DeliversTheDecodedReplyAndCleansUp)
{
    stub.enqueue(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now()))));
    // The QPointer turns null when the object is deleted, which is how the last check sees the
    // cleanup.
    QPointer<MivoWeatherDownload> download = start();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(std::holds_alternative<MivoWeatherResponse>(*result));
    EXPECT_EQ(std::get<MivoWeatherResponse>(*result).current.temperature, 21.4);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_EQ(stub.requests().first().header("Accept"), QByteArray("application/json"));
    EXPECT_EQ(stub.requests().first().header("Cookie"), std::nullopt);
    EXPECT_EQ(stub.requests().first().header("Authorization"), std::nullopt);
    EXPECT_TRUE(pumpUntil([&] { return download.isNull(); })) << "a download removes itself once delivered";
}

TEST_F(MivoWeatherDownloadTest, StatusAndLengthFailuresCarryTheirTexts)
{
    struct Case
    {
        const char *name;
        Reply reply;
        QString text;
    };
    Reply redirect;
    redirect.status = 302;
    redirect.headers.append(qMakePair(QByteArray("Location"), QByteArray("/elsewhere")));
    // The cookie is bait for the final request of this test, which would carry it if the manager
    // kept cookies.
    redirect.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("tracking=1")));
    Reply tooLong = Reply::json(QByteArray(10, ' '));
    // The body has ten bytes, so the announced 65537, one more than 64 * 1024, is the sole reason
    // for refusal.
    tooLong.contentLength = std::optional<QByteArray>("65537");
    Reply letters = Reply::json("{}");
    letters.contentLength = std::optional<QByteArray>("12ab");
    Reply chunkedTooLarge = Reply::json(QByteArray(70000, ' '));
    // Four chunks of 16384 bytes make exactly 65536, which is still allowed; the fifth brings the
    // total to 70000 and breaks the limit.
    chunkedTooLarge.chunkSize = 16384;
    const QString invalid = QStringLiteral("Open-Meteo returned an invalid weather response. Try again later.");
    const QString tooLarge = QStringLiteral(
        "Open-Meteo returned more than the 64 KiB weather response limit. Try again later.");
    const Case cases[] = {
        {"302 is not followed", redirect, QStringLiteral("Open-Meteo is unavailable (HTTP 302). Try again later.")},
        {"503", Reply::json("{}", 503), QStringLiteral("Open-Meteo is unavailable (HTTP 503). Try again later.")},
        {"429", Reply::json("{}", 429),
         QStringLiteral("Open-Meteo's request limit was reached. Try again in a few minutes.")},
        {"an announced body over 64 KiB", tooLong, tooLarge},
        {"a delivered body over 64 KiB", chunkedTooLarge, tooLarge},
        {"letters in Content-Length", letters, invalid},
    };
    for (const Case &c : cases) {
        result.reset();
        stub.enqueue(c.reply);
        // The stub's request list grows over the whole loop, so the count is compared with its
        // value before this case.
        const qsizetype before = stub.requests().size();
        start();
        ASSERT_TRUE(settle()) << c.name;
        EXPECT_EQ(failureText(), c.text) << c.name;
        EXPECT_EQ(stub.requests().size(), before + 1) << c.name << ": one request, nothing followed";
    }

    // A second request after the redirect's cookie carries none.
    result.reset();
    stub.enqueue(Reply::json(WeatherReplies::bytes(WeatherReplies::forecast(time.now()))));
    start();
    ASSERT_TRUE(settle());
    EXPECT_EQ(stub.requests().last().header("Cookie"), std::nullopt);
}

TEST_F(MivoWeatherDownloadTest, TheLimitIsInclusive)
{
    // A document padded to exactly 64 KiB is still read.
    QByteArray body = WeatherReplies::bytes(WeatherReplies::forecast(time.now()));
    // Trailing spaces are legal JSON whitespace, so the padding changes the size and not the
    // content.
    body += QByteArray(MivoWeatherDownload::MaximumBodyBytes - body.size(), ' ');
    Reply reply = Reply::json(body);
    // Eight chunks give 64000 bytes and a ninth brings the last 1536, so the limit is reached in
    // the middle of a chunk size.
    reply.chunkSize = 8000;
    stub.enqueue(reply);
    start();
    ASSERT_TRUE(settle());
    EXPECT_TRUE(std::holds_alternative<MivoWeatherResponse>(*result));
}

TEST_F(MivoWeatherDownloadTest, AnEmptySuccessFailsToDecode)
{
    Reply empty;
    // 204 is a success status, so the failure has to come from decoding the empty body.
    empty.status = 204;
    stub.enqueue(empty);
    start();
    ASSERT_TRUE(settle());
    const auto *error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::decoding);
}

TEST_F(MivoWeatherDownloadTest, SilenceTimesOutAfterTwentySecondsAndATrickleAfterThirty)
{
    const Reply silent = Reply::silence();
    stub.enqueue(silent);
    start();
    // The request must have arrived before virtual time moves, because the clock does not wait for
    // real sockets.
    ASSERT_TRUE(pumpUntil([&] { return !stub.requests().isEmpty(); }));
    time.advance(19s);
    EXPECT_FALSE(result.has_value());
    time.advance(1s);
    ASSERT_TRUE(settle());
    const auto *error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, Error::Kind::transport);
    EXPECT_EQ(error->description, QStringLiteral("The request timed out."));

    // A reply that keeps sending stays within the inactivity limit but not the total one.
    result.reset();
    Reply trickle = Reply::json(QByteArray(2000, ' '));
    // 200 chunks with 50 ms pauses need about 10 s of real time. The loop below spends about 1.8
    // s, 30 rounds of 60 ms, so the body cannot finish before the total limit ends it.
    trickle.chunkSize = 10;
    trickle.pause = 50ms;
    stub.enqueue(trickle);
    start();
    for (int second = 0; second < 30 && !result; ++second) {
        // Real progress between virtual seconds keeps the inactivity limit away.
        pumpUntil([] { return false; }, {}, 60ms);
        time.advance(1s);
    }
    ASSERT_TRUE(settle());
    error = std::get_if<Error>(&*result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->description, QStringLiteral("The request timed out."));
}

TEST_F(MivoWeatherDownloadTest, CancelEndsTheTransferOnce)
{
    const Reply silent = Reply::silence();
    stub.enqueue(silent);
    QPointer<MivoWeatherDownload> download = start();
    ASSERT_TRUE(pumpUntil([&] { return !stub.requests().isEmpty(); }));
    download->cancel();
    // The first call must leave the object alive until the event loop runs, or this second call
    // would use a deleted download.
    download->cancel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(std::get<Error>(*result).kind, Error::Kind::cancelled);
    EXPECT_TRUE(pumpUntil([&] { return download.isNull(); }));
    // 60 s is past both the 20 s and the 30 s limit, so a timer left armed would have come due.
    time.advance(60s);
    EXPECT_EQ(time.pendingCount(), 0) << "no limit stays armed";
}

TEST(MivoWeatherDownloadLengthTest, ContentLengthIsStrict)
{
    EXPECT_EQ(MivoWeatherDownload::contentLength(" 65536 "), 65536u);
    EXPECT_EQ(MivoWeatherDownload::contentLength("+12"), 12u);
    // This is 2^64 - 1, the largest value that fits; the list below holds the next number, which
    // must be refused and not wrap to 0.
    EXPECT_EQ(MivoWeatherDownload::contentLength("18446744073709551615"), std::numeric_limits<quint64>::max());
    for (const QByteArray &bad :
         {QByteArray(""), QByteArray("  "), QByteArray("+"), QByteArray("-1"), QByteArray("1 2"), QByteArray("0x10"),
          QByteArray("18446744073709551616"), QByteArray("12, 12")})
        EXPECT_EQ(MivoWeatherDownload::contentLength(bad), std::nullopt) << bad.constData();
}
