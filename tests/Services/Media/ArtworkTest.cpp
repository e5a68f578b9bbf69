/*
 * Exercises how cover art travels from raw bytes to a picture on show: decoding and shrinking to a
 * thumbnail, a small cache of results, normalising to PNG, reading a script's raw data,
 * downloading over HTTP, and the controller that joins these steps. Tests that depend on delays
 * run on VirtualTime and move it by hand, while pumpUntil keeps the event loop going until
 * background work has reported back. The fixtures supply a stub server or a controller with a
 * playing track. The later tests bound the cost of decoding through scan counts, CPU time, peak
 * memory and cancellation.
 */
#include "Network/IsolatedNetwork.h"
#include "Platform/MediaPrograms.h"
#include "Platform/Simulated/SimulatedNowPlaying.h"
#include "Services/Media/ArtworkCache.h"
#include "Services/Media/ArtworkDecoder.h"
#include "Services/Media/JpegScans.h"
#include "Services/Media/LatestDecode.h"
#include "Services/Media/MediaArtworkDownload.h"
#include "Services/Media/MediaController.h"
#include "TestSupport/LeavesWithoutWaiting.h"
#include "TestSupport/MediaControllerTestAccess.h"
#include "TestSupport/Network/HttpStubServer.h"
#include "TestSupport/PngChunks.h"
#include "TestSupport/ProcessMemory.h"
#include "TestSupport/ProgressiveJpeg.h"
#include "TestSupport/QtMessageGuard.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QMutex>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QTransform>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <pthread.h>
#include <thread>
#include <time.h>

using namespace std::chrono_literals;
using Reply = HttpStubServer::Reply;

namespace {

// The result of save is not looked at: a format without a writer leaves the array empty. Tests
// that rely on a less common format must therefore check for an empty fixture first, or a refusal
// would prove nothing about the decoder.
QByteArray encoded(const QImage &image, const char *format = "png")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// ARGB32 keeps the colour's alpha, which the tint test needs for its fully transparent white.
QByteArray filled(QColor colour, QSize size = QSize(8, 8))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return encoded(image);
}

// QImageReader::size takes the dimensions from the header without decoding the pixels, so this
// stays cheap for large covers.
QSize pngSize(const QByteArray &png)
{
    QBuffer buffer;
    buffer.setData(png);
    QImageReader reader(&buffer, "png");
    return reader.size();
}

} // namespace

// --- Thumbnail cache

TEST(ArtworkCacheTest, TheTintIsTheLightenedAverageOfThePremultipliedPixels)
{
    // Each channel becomes average * 0.65 / 255 + 0.35, so black gives 0.35 and white 1.0. Fully
    // transparent white also gives 0.35, because premultiplying by an alpha of 0 turns its
    // channels to 0 before they are averaged.
    struct Case
    {
        QColor colour;
        double expected;
    };
    for (const Case &c :
         {Case{QColor(0, 0, 0), 0.35}, Case{QColor(255, 255, 255), 1.0}, Case{QColor(255, 255, 255, 0), 0.35}}) {
        ArtworkCache cache;
        const std::optional<ArtworkThumbnail> thumbnail = cache.thumbnail(filled(c.colour));
        ASSERT_TRUE(thumbnail) << c.colour.name(QColor::HexArgb).toStdString();
        EXPECT_DOUBLE_EQ(thumbnail->red, c.expected);
        EXPECT_DOUBLE_EQ(thumbnail->green, c.expected);
        EXPECT_DOUBLE_EQ(thumbnail->blue, c.expected);
    }
    ArtworkCache cache;
    const std::optional<ArtworkThumbnail> red = cache.thumbnail(filled(QColor(200, 40, 40)));
    ASSERT_TRUE(red);
    // For a red of 200 this is 130 / 255 + 0.35, about 0.86; the green of 40 gives 26 / 255 +
    // 0.35, about 0.45. Unequal channels would show a mix-up that the grey cases above cannot.
    EXPECT_DOUBLE_EQ(red->red, 200 * 0.65 / 255 + 0.35);
    EXPECT_DOUBLE_EQ(red->green, 40 * 0.65 / 255 + 0.35);
    EXPECT_EQ(red->image.format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(ArtworkCacheTest, KeepsTheEightMostRecentlyUsedImagesAndDecodesEachOnce)
{
    ArtworkCache cache;
    QList<QByteArray> images;
    for (int i = 0; i < 10; ++i)
        images.append(filled(QColor(i * 20, 0, 0)));
    // The cache names its entries by the SHA-256 of the encoded bytes, so the test can work out
    // which image a key stands for. A change of hash in the cache has to be made here too.
    const auto key = [](const QByteArray &bytes) {
        return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    };

    const std::optional<ArtworkThumbnail> first = cache.thumbnail(images[0]);
    ASSERT_TRUE(first);
    const std::optional<ArtworkThumbnail> again = cache.thumbnail(images[0]);
    ASSERT_TRUE(again);
    // QImage::cacheKey is shared by copies of the same image data, while a second decode would
    // produce a new key. Equal keys thus show that the stored image came back.
    EXPECT_EQ(again->image.cacheKey(), first->image.cacheKey()) << "the same thumbnail, not a new decode";
    EXPECT_EQ(cache.decodeCount(), 1u);

    // Images 1 to 7 join image 0 and fill the cache to its eight places, with nothing evicted yet.
    for (int i = 1; i < 8; ++i)
        ASSERT_TRUE(cache.thumbnail(images[i]));
    EXPECT_EQ(cache.keys().size(), 8);
    // Asking for the first again makes it the most recent, so the ninth evicts the second.
    ASSERT_TRUE(cache.thumbnail(images[0]));
    ASSERT_TRUE(cache.thumbnail(images[8]));
    EXPECT_EQ(cache.keys().size(), 8);
    EXPECT_TRUE(cache.keys().contains(key(images[0])));
    EXPECT_FALSE(cache.keys().contains(key(images[1])));
    // keys() runs from the least to the most recently used, so the newest image is at the end.
    EXPECT_EQ(cache.keys().last(), key(images[8]));
    ASSERT_TRUE(cache.thumbnail(images[9]));
    EXPECT_FALSE(cache.keys().contains(key(images[2])));
    // Ten different images were asked for and image 0 three times in all, yet the count is ten: a
    // repeated request moves an entry to the end without decoding it again. Asking for image 1 or
    // 2 here would add to the count, since both were evicted.
    EXPECT_EQ(cache.decodeCount(), 10u);
}

TEST(ArtworkCacheTest, RefusesWhatIsNoImageOrTooLargeAndScalesLargeImagesDown)
{
    ArtworkCache cache;
    // This small valid PNG is the base for the byte limit below, where zeros after its end pad it
    // to an exact size without harming the picture.
    const QByteArray png = filled(Qt::red);
    // Cut inside its header: no decoder can make an image of it.
    const QByteArray truncated = encoded(QImage(QSize(64, 64), QImage::Format_RGB32)).left(20);
    // The image decoder may say what is wrong with the truncated file.
    const ExpectQtMessage decoderNotes(QStringLiteral("."), 0);
    for (const QByteArray &bad : {QByteArray(), QByteArray("plain text, no image"), truncated}) {
        EXPECT_FALSE(cache.thumbnail(bad));
    }
    EXPECT_TRUE(cache.keys().isEmpty()) << "failures add nothing";

    // The limit counts the bytes, whatever trails the image.
    QByteArray atLimit = png;
    atLimit.append(QByteArray(ArtworkDecoder::MaximumBytes - png.size(), '\0'));
    EXPECT_TRUE(cache.thumbnail(atLimit));
    atLimit.append('\0');
    EXPECT_FALSE(cache.thumbnail(atLimit));

    // The longer side is brought to 256 and the other follows in proportion: 1000 by 500 becomes
    // 256 by 128.
    QImage wide(QSize(1000, 500), QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const std::optional<ArtworkThumbnail> thumbnail = cache.thumbnail(encoded(wide));
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->image.size(), QSize(256, 128));
}

// The callback must run in the receiver's thread, and destroying the receiver must cancel the
// answer though the decode itself may go on. The second half gives such a late answer a fair
// chance to arrive before checking that it did not.
TEST(ArtworkCacheTest, ARequestAnswersOnTheMainThreadUnlessItsReceiverIsGone)
{
    ArtworkCache cache;
    QObject receiver;
    std::optional<ArtworkThumbnail> result;
    bool called = false;
    cache.request(filled(Qt::green), &receiver, [&](const std::optional<ArtworkThumbnail> &thumbnail) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        called = true;
        result = thumbnail;
    });
    ASSERT_TRUE(pumpUntil([&] { return called; }));
    EXPECT_TRUE(result);

    bool lateCall = false;
    // Held by a pointer so that the receiver can be destroyed between the request and its answer.
    auto gone = std::make_unique<QObject>();
    cache.request(filled(Qt::yellow), gone.get(), [&](const std::optional<ArtworkThumbnail> &) { lateCall = true; });
    gone.reset();
    // The first request accounts for one decode, so a count of two means the second has been
    // decoded. The further 50 ms let an answer already queued for the main thread be delivered;
    // the condition there is constantly false, so the whole time is used.
    pumpUntil([&] { return cache.decodeCount() == 2; }, {}, 2s);
    pumpUntil([] { return false; }, {}, 50ms);
    EXPECT_FALSE(lateCall);
}

// --- Normalising and the script roads

TEST(MediaControllerArtworkTest, NormalisesToAnUprightPngOfAtMost256PixelsWithinTheLimit)
{
    // The source is a JPEG of twice the allowed width or more, so one call shows both the change
    // of format to PNG and the shrinking: 600 by 300 becomes 256 by 128.
    QImage large(QSize(600, 300), QImage::Format_RGB32);
    large.fill(Qt::darkGreen);
    const std::optional<QByteArray> png = MediaController::artwork(encoded(large, "jpg"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(pngSize(*png), QSize(256, 128));

    const QByteArray small = filled(Qt::red, QSize(40, 20));
    EXPECT_EQ(pngSize(*MediaController::artwork(small)), QSize(40, 20)) << "never enlarged";

    // The limit is inclusive and applies to the input as given, padding included: exactly
    // MaximumBytes passes, and one more byte is refused.
    QByteArray atLimit = small;
    atLimit.append(QByteArray(ArtworkDecoder::MaximumBytes - small.size(), '\0'));
    EXPECT_TRUE(MediaController::artwork(atLimit));
    atLimit.append('\0');
    EXPECT_FALSE(MediaController::artwork(atLimit));
    EXPECT_FALSE(MediaController::artwork(std::nullopt));
    EXPECT_FALSE(MediaController::artwork(QByteArray()));
    EXPECT_FALSE(MediaController::artwork(QByteArray("GIF89a but not really")));
}

namespace {

// A GIF of one blank frame whose header claims width by height pixels: a few dozen bytes that
// a GIF decoder expands to the whole canvas.
QByteArray blankGif(quint16 width, quint16 height)
{
    // GIF stores its numbers low byte first: 8192 is 0x2000 and becomes the bytes 00 20.
    const auto le16 = [](quint16 value) { return QByteArray{char(value & 0xFF), char(value >> 8)}; };
    QByteArray gif("GIF89a");
    // The flag byte 0x80 announces a global colour table of two entries, three bytes each, which
    // are the six zeros at the end. The explicit length of 3 matters, since a QByteArray built
    // from a plain literal stops at its first zero byte.
    gif += le16(width) + le16(height) + QByteArray("\x80\x00\x00", 3) + QByteArray(6, '\0');
    // The frame starts at 0,0, covers the whole canvas and has no colour table of its own. The
    // data byte 0x2c that follows packs two codes of three bits, lowest bits first: 4, the clear
    // code, then 5, the end code. The finished file is 34 bytes whatever size it claims.
    gif += ',' + le16(0) + le16(0) + le16(width) + le16(height) + '\0';
    // Minimum code size 2; one sub-block holding the clear code and the end code.
    gif += QByteArray("\x02\x01\x2c\x00\x3b", 5);
    return gif;
}

} // namespace

// Both entry points, the controller's normalising and the decoder's thumbnail, must apply the same
// rules, so each input goes through both. The refused images are mostly well-formed files in
// formats Qt can handle; being readable by Qt is not enough to be accepted.
TEST(MediaControllerArtworkTest, DecodesOnlyPngAndJpegWhoseHeaderStatesABoundedSize)
{
    QImage small(QSize(16, 16), QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    for (const char *format : {"png", "jpeg"}) {
        EXPECT_TRUE(MediaController::artwork(encoded(small, format))) << format;
        EXPECT_TRUE(ArtworkDecoder::decode(encoded(small, format))) << format;
    }

    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    const QList<Case> refused{
        {"gif bomb", blankGif(8192, 4096)},
        {"small gif", blankGif(2, 2)},
        {"bmp", encoded(small, "bmp")},
        {"pgm", encoded(small, "pgm")},
        {"ppm", encoded(small, "ppm")},
        {"xpm", encoded(small, "xpm")},
        {"ico", encoded(small, "ico")},
        {"svg",
         QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                    "<rect width=\"16\" height=\"16\" fill=\"red\"/></svg>")},
    };
    for (const Case &c : refused) {
        // Without this check a format that Qt cannot write here would leave an empty array, and
        // its refusal below would pass for the wrong reason.
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name << ": the fixture must exist";
        EXPECT_FALSE(MediaController::artwork(c.bytes)) << c.name;
        EXPECT_FALSE(ArtworkDecoder::decode(c.bytes)) << c.name;
    }

    // A 1-bit PNG is small in memory and on disk, yet its header states more pixels than the
    // bound: refused from the header alone, while one at the bound is read.
    const auto mono = [](int side) {
        QImage image(QSize(side, side), QImage::Format_Mono);
        image.fill(1);
        return encoded(image);
    };
    // The root is rounded down, so a square of this side stays within MaximumSourcePixels, while a
    // square one pixel wider exceeds it. Together the two sides pin the bound without repeating
    // its value here.
    const int bound = int(std::sqrt(double(ArtworkDecoder::MaximumSourcePixels)));
    EXPECT_TRUE(MediaController::artwork(mono(bound)));
    EXPECT_FALSE(MediaController::artwork(mono(bound + 1)));
    EXPECT_FALSE(ArtworkDecoder::decode(mono(5000)));
}

TEST(MediaControllerArtworkTest, DecodesTheScriptsRawDataNotation)
{
    const auto data = [](const char *text) { return MediaController::appleScriptData(QByteArray(text)); };
    // The bytes c2 ab and c2 bb are the UTF-8 guillemets around the notation. The literal is split
    // after the first because a hex escape takes in every hex digit that follows: joined up, the d
    // and a of "data" would become part of \xab. After "data " come four characters of type code,
    // then the digits.
    EXPECT_EQ(data("\xc2\xab"
                   "data PNGf89504E47\xc2\xbb"),
              QByteArray::fromHex("89504E47"));
    EXPECT_EQ(data("result: \xc2\xab"
                   "data JPEG89 50\n4e 47\xc2\xbb tail"),
              QByteArray::fromHex("89504E47"))
        << "whitespace inside the digits is ignored";
    // This is a present but empty result, unlike the failures below, which give no value at all.
    // Callers can tell a picture without data from a text they could not read.
    EXPECT_EQ(data("\xc2\xab"
                   "data PNG\xc2\xbb"),
              QByteArray())
        << "a short type code and no digits";
    EXPECT_FALSE(data("\xc2\xab"
                      "data PNGf895\xc2\xbb"))
        << "odd count";
    EXPECT_FALSE(data("\xc2\xab"
                      "data PNGf89XZ\xc2\xbb"))
        << "not hex";
    EXPECT_FALSE(data("no marker here"));
    EXPECT_FALSE(data("\xc2\xab"
                      "data PNGf8950"))
        << "no closing guillemet";
    EXPECT_FALSE(data("\xff\xfe")) << "not UTF-8";
    // Two digits make one byte, so 2 * MaximumBytes + 2 digits stand for MaximumBytes + 1 bytes,
    // one past the limit. The digits are valid and even in number, which leaves the size as the
    // reason for refusal.
    QByteArray tooLong = QByteArray("\xc2\xab"
                                    "data PNGf")
        + QByteArray(2 * ArtworkDecoder::MaximumBytes + 2, 'a') + QByteArray("\xc2\xbb");
    EXPECT_FALSE(MediaController::appleScriptData(tooLong));
}

TEST(MediaControllerArtworkTest, TheMusicScriptQuotesTheTrackIdAsAnAppleScriptString)
{
    // The id holds a quote, a backslash, a carriage return and a newline, each of which would end
    // or alter an AppleScript string if it went in unescaped.
    const QString script = MediaController::musicArtworkScript(QStringLiteral("A\"B\\C\rD\nE"));
    const QStringList lines = script.split(u'\n');
    // An unescaped newline in the id would add a line to the script, so the count of eleven also
    // shows that the newline was written as the two characters \n.
    ASSERT_EQ(lines.size(), 11);
    EXPECT_FALSE(script.endsWith(u'\n'));
    EXPECT_EQ(lines.at(4),
              QStringLiteral("            if persistent ID of current track is not \"A\\\"B\\\\C\\rD\\nE\" "
                             "then return \"\""));
    EXPECT_EQ(lines.at(0), QStringLiteral("with timeout of 2 seconds"));
    EXPECT_EQ(lines.at(5), QStringLiteral("            return raw data of artwork 1 of current track"));
    // Without an id the script compares against an empty string instead of leaving the comparison
    // out.
    EXPECT_TRUE(MediaController::musicArtworkScript(std::nullopt).contains(QStringLiteral("is not \"\" then")));
}

// --- The download's host rule

TEST(MediaArtworkDownloadTest, AcceptsTheImageHostAndItsParentDomainOnlyOverHttps)
{
    const MediaArtworkDownload::Host cdn;
    struct Case
    {
        const char *url;
        bool allowed;
    };
    // Scheme and host match whatever their case, and port 443 may be written out. A sibling under
    // the parent domain passes, but the match has to fall on a dot: evilscdn.co ends in the same
    // letters and is refused, as is a host that merely begins with them. User details, another
    // port or another scheme also refuse the URL.
    for (const Case &c : {
             Case{"https://i.scdn.co/image/ab67", true},
             Case{"HTTPS://I.SCDN.CO/image/ab67", true},
             Case{"https://i.scdn.co:443/image", true},
             Case{"https://mosaic.scdn.co/640/x", true},
             Case{"http://i.scdn.co/image", false},
             Case{"https://user@i.scdn.co/image", false},
             Case{"https://user:pw@i.scdn.co/image", false},
             Case{"https://i.scdn.co:8443/image", false},
             Case{"https://example.com/image", false},
             Case{"https://scdn.co.example.com/image", false},
             Case{"https://evilscdn.co/image", false},
             Case{"file:///etc/passwd", false},
         }) {
        EXPECT_EQ(MediaArtworkDownload::allows(QUrl(QString::fromLatin1(c.url)), cdn), c.allowed) << c.url;
    }
    // A two-label image host is trusted exactly: its parent would be a whole top-level domain.
    const MediaArtworkDownload::Host twoLabels{QStringLiteral("https"), QStringLiteral("scdn.co"), 443};
    EXPECT_TRUE(MediaArtworkDownload::allows(QUrl(QStringLiteral("https://scdn.co/a")), twoLabels));
    EXPECT_FALSE(MediaArtworkDownload::allows(QUrl(QStringLiteral("https://anything.co/a")), twoLabels));

    // Plain http is a setting only for loopback stubs.
    EXPECT_FALSE(MediaArtworkDownload::Host::fromUrl(QUrl(QStringLiteral("http://i.scdn.co"))));
    // The port belongs to the rule: a host made from port 8080 does not cover 9090 on the same
    // address.
    const auto stub = MediaArtworkDownload::Host::fromUrl(QUrl(QStringLiteral("http://127.0.0.1:8080")));
    ASSERT_TRUE(stub);
    EXPECT_TRUE(MediaArtworkDownload::allows(QUrl(QStringLiteral("http://127.0.0.1:8080/a.png")), *stub));
    EXPECT_FALSE(MediaArtworkDownload::allows(QUrl(QStringLiteral("http://127.0.0.1:9090/a.png")), *stub));
}

namespace {

// Runs real downloads against a stub server on loopback, with the time-outs on virtual time. The
// order of the members matters: they are initialised as declared, and the initialiser of network
// hands over the address of owner, so owner has to stand before it.
class ArtworkDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host rule is built from the stub's own address, so the server must be listening
        // first. If listening fails, the fatal assertion leaves SetUp and googletest skips the
        // test body.
        ASSERT_TRUE(stub.listen());
        host = *MediaArtworkDownload::Host::fromUrl(QUrl(stub.baseURL()));
    }

    // Runs one download to its end; the outcome is none for a failure.
    std::optional<QByteArray> download(const QString &path = QStringLiteral("/art.png"))
    {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // bytes; a plain optional could not tell a failure from a download still under way. The
        // callback shares ownership, so the pair outlives this function if a copy of the callback
        // does, and the mutex allows it to run on a pool thread.
        auto outcome = std::make_shared<std::pair<QMutex, std::optional<std::optional<QByteArray>>>>();
        MediaArtworkDownload load(QUrl(stub.baseURL() + path), host, *network, time, pool,
                                  [outcome](const std::optional<QByteArray> &bytes) {
                                      QMutexLocker lock(&outcome->first);
                                      outcome->second.emplace(bytes);
                                  });
        // Work scheduled on the virtual clock does not run by itself, so each round of waiting
        // also runs what is due. The clock is not moved here, and no time-out can fire through
        // this wait alone.
        const bool done = pumpUntil(
            [&] {
                QMutexLocker lock(&outcome->first);
                return outcome->second.has_value();
            },
            [&] { time.runPending(); });
        EXPECT_TRUE(done);
        QMutexLocker lock(&outcome->first);
        // If the wait ran out, the outer optional is still empty and this gives none, the same as
        // a failure; the expectation above is what tells the two apart. The lock is declared last,
        // so it is released before the download and the shared pair go.
        return outcome->second.value_or(std::nullopt);
    }

    HttpStubServer stub;
    VirtualTime time;
    QThreadPool pool;
    QObject owner;
    QNetworkAccessManager *network = IsolatedNetwork::makeManager(&owner);
    MediaArtworkDownload::Host host;
};

} // namespace

TEST_F(ArtworkDownloadTest, DeliversTheBodyOfASuccessfulAnswer)
{
    Reply reply;
    reply.body = filled(Qt::red);
    stub.enqueue(reply);
    EXPECT_EQ(download(), reply.body);
    ASSERT_EQ(stub.requests().size(), 1);
    EXPECT_FALSE(stub.requests().first().header("Cookie"));
}

TEST_F(ArtworkDownloadTest, RefusesRedirectsErrorsAndBodiesOverTheLimit)
{
    // The redirect points back to the stub itself, so following it would show up as a second
    // request rather than vanish to another server.
    Reply redirect;
    redirect.status = 302;
    redirect.headers.append({QByteArray("Location"), (stub.baseURL() + QStringLiteral("/other.png")).toUtf8()});
    stub.enqueue(redirect);
    EXPECT_FALSE(download());
    EXPECT_EQ(stub.requests().size(), 1) << "the redirect is not followed";

    Reply missing;
    missing.status = 404;
    missing.body = "no such artwork";
    stub.enqueue(missing);
    EXPECT_FALSE(download());

    // Only the stated length is over the limit, the body being five bytes, so the refusal has to
    // come from the header.
    Reply announced;
    announced.body = "small";
    announced.contentLength = std::optional<QByteArray>(QByteArray::number(MediaArtworkDownload::MaximumBytes + 1));
    stub.enqueue(announced);
    EXPECT_FALSE(download()) << "an announced length over 12 MiB";

    // Here no usable length is announced in advance, so the excess can be noticed only as the data
    // comes in, in pieces of 1 MiB: at a limit of 12 MiB, twelve full ones and a last byte.
    Reply streamed;
    streamed.body = QByteArray(MediaArtworkDownload::MaximumBytes + 1, 'x');
    streamed.contentLength = std::optional<QByteArray>();
    streamed.chunkSize = 1 << 20;
    stub.enqueue(streamed);
    EXPECT_FALSE(download()) << "a body that grows past 12 MiB";
}

TEST_F(ArtworkDownloadTest, GivesUpWhenTheServerStaysSilent)
{
    stub.enqueue(Reply::silence());
    // 0 means no answer yet, 1 a failure and 2 a delivered body, so one atomic number records both
    // that the callback ran and how.
    auto outcome = std::make_shared<std::atomic<int>>(0);
    MediaArtworkDownload load(QUrl(stub.baseURL() + QStringLiteral("/a")), host, *network, time, pool,
                              [outcome](const std::optional<QByteArray> &bytes) { *outcome = bytes ? 2 : 1; });
    // The request must have reached the server before the clock moves; otherwise the test would
    // not show a wait for an answer. After 4900 ms nothing may have been reported, and the last
    // 100 ms complete the limit of five seconds.
    pumpUntil([&] { return !stub.requests().isEmpty(); });
    time.advance(4900ms);
    pumpUntil([] { return false; }, {}, 20ms);
    EXPECT_EQ(*outcome, 0);
    time.advance(100ms);
    EXPECT_TRUE(pumpUntil([&] { return *outcome != 0; }));
    EXPECT_EQ(*outcome, 1);
}

// --- The controller's roads

namespace {

// Gives each test a controller that already has a playing track, so that artwork can be tied to
// that track's identity. The clock is declared before the controller that uses it, and so is
// destroyed after it.
class MediaArtworkRoadsTest : public ::testing::Test
{
protected:
    MediaArtworkRoadsTest() : media(time, time, Platform()) { }

    void SetUp() override
    {
        media.start(false, false);
        MediaState state;
        state.title = QStringLiteral("Song");
        state.available = true;
        state.isPlaying = true;
        state.sourceBundleIdentifier = QStringLiteral("com.spotify.client");
        MediaControllerTestAccess::applyScript(media, state, 1);
    }

    // A script reading of the published track by the streaming player, naming an artwork URL.
    void fetchScriptArtwork(const QString &url)
    {
        media.artworkRoads().fetchForScript(
            {QStringLiteral("com.spotify.client"), 501, url, std::nullopt, media.nowPlaying().trackIdentity()});
    }

    // Returns false when five seconds of real time pass without artwork, so callers assert the
    // result before reading the optional.
    bool waitForArtwork()
    {
        return pumpUntil([&] { return media.state().artworkData.has_value(); }, [&] { time.runPending(); }, 5s);
    }

    VirtualTime time;
    MediaController media;
};

} // namespace

TEST_F(MediaArtworkRoadsTest, ReaderBytesAreNormalisedOnceAndUndecodableBytesClearTheArtwork)
{
    // Counts the state changes that follow the setup, since the connection is made after SetUp has
    // published the track.
    int publications = 0;
    QObject::connect(&media, &MediaController::stateChanged, &media, [&] { ++publications; });
    const QByteArray art = filled(Qt::red, QSize(512, 512));
    media.artworkRoads().decodeRemote(art, media.nowPlaying().trackIdentity());
    media.artworkRoads().decodeRemote(art, media.nowPlaying().trackIdentity());
    ASSERT_TRUE(waitForArtwork());
    EXPECT_EQ(pngSize(*media.state().artworkData), QSize(256, 256));
    // A second publication would come a little later than the first, so events run for another 50
    // ms before the count is checked.
    pumpUntil([] { return false; }, {}, 50ms);
    EXPECT_EQ(publications, 1) << "the same bytes twice are decoded once";

    media.artworkRoads().decodeRemote(QByteArray("garbage"), media.nowPlaying().trackIdentity());
    EXPECT_TRUE(pumpUntil([&] { return !media.state().artworkData; }, {}, 5s));
}

TEST_F(MediaArtworkRoadsTest, AResultForATrackThatChangedMeanwhileIsDropped)
{
    // Nothing runs the event loop between this request and the change of title, so a result handed
    // over through the loop meets the new track. The 200 ms afterwards let it arrive and be
    // dropped.
    media.artworkRoads().decodeRemote(filled(Qt::blue), media.nowPlaying().trackIdentity());
    MediaState next = media.state();
    next.title = QStringLiteral("Another song");
    MediaControllerTestAccess::applyScript(media, next, 1);
    pumpUntil([] { return false; }, {}, 200ms);
    EXPECT_FALSE(media.state().artworkData);
}

TEST_F(MediaArtworkRoadsTest, APlayersArtworkUrlIsDownloadedFromTheImageHostOnly)
{
    HttpStubServer stub;
    ASSERT_TRUE(stub.listen());
    // Points the host rule at the stub, which makes plain http to loopback acceptable while
    // example.com stays outside it.
    media.setArtworkHost(*MediaArtworkDownload::Host::fromUrl(QUrl(stub.baseURL())));
    Reply art;
    art.body = filled(Qt::green);
    stub.setDefaultReply(art);

    fetchScriptArtwork(QStringLiteral("https://example.com/a.png"));
    EXPECT_FALSE(media.artworkRoads().downloading()) << "outside the image host";

    // The refused URL still counts as this track's try: the next one waits 30 seconds.
    const QString url = stub.baseURL() + QStringLiteral("/a.png");
    fetchScriptArtwork(url);
    EXPECT_FALSE(media.artworkRoads().downloading());
    time.advance(30s);
    fetchScriptArtwork(url);
    EXPECT_TRUE(media.artworkRoads().downloading());
    ASSERT_TRUE(waitForArtwork());
    EXPECT_FALSE(media.artworkRoads().downloading());
    EXPECT_EQ(stub.requests().size(), 1);

    // With artwork in place nothing more is fetched.
    time.advance(60s);
    fetchScriptArtwork(url);
    EXPECT_FALSE(media.artworkRoads().downloading());
}

TEST(MediaArtworkLinkTest, APrivateReadingThatNamesItsArtworkGetsItFromTheImageHostOnly)
{
    HttpStubServer stub;
    ASSERT_TRUE(stub.listen());
    Reply art;
    art.body = filled(Qt::green);
    stub.setDefaultReply(art);

    VirtualTime time;
    SimulatedNowPlaying framework(time, [&time] { return time.now(); });
    // The link also goes into the title and the content identifier, so a reading with another link
    // describes another track instead of the same one with changed artwork.
    const auto playing = [&](const QString &link) {
        SimulatedNowPlaying::Configuration config;
        config.bundleID = QStringLiteral("mpv");
        config.isPlaying = true;
        const QString prefix = SimulatedNowPlaying::infoPrefix();
        config.info = QVariantMap{{prefix + QStringLiteral("Title"), QString(QStringLiteral("Song ") + link)},
                                  {prefix + QStringLiteral("Duration"), 200.0},
                                  {prefix + QStringLiteral("PlaybackRate"), 1.0},
                                  {prefix + QStringLiteral("ContentItemIdentifier"), link},
                                  {prefix + QStringLiteral("ArtworkURL"), link}};
        framework.setConfiguration(config);
    };
    Platform platform;
    platform.nowPlaying = &framework;
    // Both objects are handed over by address, so they are declared before the controller and
    // outlive it.
    MediaPrograms none;
    platform.mediaPrograms = &none;
    MediaController media(time, time, platform);
    media.setArtworkHost(*MediaArtworkDownload::Host::fromUrl(QUrl(stub.baseURL())));

    // A link elsewhere is never fetched.
    playing(QStringLiteral("https://elsewhere.example/a.png"));
    media.start(true, false);
    time.runPending();
    ASSERT_TRUE(pumpUntil([&] { return media.state().available; }, [&] { time.runPending(); }, 5s));
    // The track is available by now; the extra 100 ms give a request to the stub or a stray
    // picture time to show itself before both are ruled out.
    pumpUntil([] { return false; }, {}, 100ms);
    EXPECT_TRUE(stub.requests().isEmpty());
    EXPECT_FALSE(media.state().artworkData);

    // One on the image host is, once.
    playing(stub.baseURL() + QStringLiteral("/cover.png"));
    media.refresh();
    ASSERT_TRUE(pumpUntil([&] { return media.state().artworkData.has_value(); }, [&] { time.runPending(); }, 5s));
    EXPECT_EQ(stub.requests().size(), 1);
    media.stop();
}

// --- Decoding work

TEST(JpegScansTest, CountsTheScansOfAFileByItsMarkersAlone)
{
    const QByteArray ordinary = progressiveJpeg(QSize(64, 48));
    ASSERT_FALSE(ordinary.isEmpty());
    // A stop value of 1000 is far above the scans of an ordinary file, so this is the full count
    // and not a cut-off one.
    const qsizetype scans = JpegScans::count(ordinary, 1000);
    // libjpeg's script for colour.
    EXPECT_EQ(scans, 10);
    QImage small(QSize(32, 32), QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QByteArray bomb = progressiveJpeg(QSize(64, 48), 5000);

    struct Case
    {
        const char *name;
        QByteArray bytes;
        qsizetype stopAfter;
        qsizetype expected;
    };
    // A scan counts as soon as its marker ff da is met, even when its length is broken. With ten
    // scans in the plain file, 54 repeats reach 64 exactly and 55 give 65, the highest answer for
    // a stop value of 64. Literals holding zero bytes carry an explicit length, and some are split
    // so that letters such as a, b and c are not read as part of a hex escape. An expected value
    // of -1 marks the cut file.
    const QList<Case> cases{
        {"baseline", encoded(small, "jpeg"), 64, 1},
        {"progressive", ordinary, 64, scans},
        {"repeated to the cap", progressiveJpeg(QSize(64, 48), 64 - int(scans)), 64, 64},
        {"repeated past the cap", progressiveJpeg(QSize(64, 48), 65 - int(scans)), 64, 65},
        // Counting stops just past the cap, however many more there are.
        {"thousands of repeats", bomb, 64, 65},
        {"thousands counted", bomb, 100000, scans + 5000},
        {"cut in its coded data", ordinary.left(ordinary.size() * 2 / 3), 64, -1},
        {"no marker after the start", QByteArray("\xff\xd8garbage"), 64, 0},
        {"a length running past the end", QByteArray("\xff\xd8\xff\xda\xff\xff", 6), 64, 1},
        {"a length below its own size", QByteArray("\xff\xd8\xff\xc4\x00\x01", 6), 64, 0},
        {"fill bytes and a lone marker before a scan", QByteArray("\xff\xd8\xff\xff\xd0\xff\xda\x00\x02\xff\xd9", 11),
         64, 1},
        {"only the start", QByteArray("\xff\xd8", 2), 64, 0},
        // libjpeg passes over whatever is no marker, between segments as inside coded data.
        {"a stray byte before a scan", QByteArray("\xff\xd8x\xff\xda\x00\x02\xff\xd9", 9), 64, 1},
        {"stuffed zeros, text and a TEM between scans",
         QByteArray("\xff\xd8\xff\xda\x00\x02"
                    "ab\xff\x00"
                    "c\xff\x01\xff\xda\x00\x02\xff\xd9",
                    19),
         64, 2},
        // It reads on right after a length below its own two bytes.
        {"a comment shorter than its length", QByteArray("\xff\xd8\xff\xfe\x00\x01\xff\xda\x00\x02\xff\xd9", 12), 64,
         1},
        {"a scan marker inside a comment", QByteArray("\xff\xd8\xff\xfe\x00\x06\xff\xda\x00\x02\xff\xda\x00\x02", 14),
         64, 1},
        {"a second start ends the file", QByteArray("\xff\xd8\xff\xda\x00\x02\xff\xd8\xff\xda\x00\x02", 12), 64, 1},
    };
    for (const Case &c : cases) {
        const qsizetype counted = JpegScans::count(c.bytes, c.stopAfter);
        // A cut file counts the scans that begin before the cut.
        if (c.expected < 0) {
            EXPECT_LT(counted, scans) << c.name;
        } else {
            EXPECT_EQ(counted, c.expected) << c.name;
        }
    }
}

namespace {

// CPU time the thread has used so far, in whole milliseconds, or -1 when its clock cannot be read.
// Two seconds and 340,000,000 ns give 2340. Tests on a long-lived thread compare two readings.
qint64 threadCpuMs(pthread_t thread)
{
    clockid_t clock = 0;
    timespec used{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &used) != 0)
        return -1;
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1'000'000;
}

} // namespace

TEST(JpegScansTest, AFileWithThousandsOfScansIsRefusedBeforeDecodingWhileOrdinaryOnesDecode)
{
    // libjpeg's word on a scan that refines what is already refined.
    const ExpectQtMessage repeated(QStringLiteral("Inconsistent progression"), 0);
    const QByteArray ordinary = progressiveJpeg(QSize(600, 400));
    // An ordinary file already has ten scans, so MaximumArtworkScans - 10 repeats reach the cap
    // exactly and must decode. The refused file below has the full number of repeats and so lies
    // ten past it.
    const QByteArray atCap = progressiveJpeg(QSize(600, 400), int(JpegScans::MaximumArtworkScans) - 10);
    // 400 * 256 / 600 is 170.67, and the fraction is dropped: the height is 170.
    EXPECT_EQ(pngSize(*MediaController::artwork(ordinary)), QSize(256, 170));
    EXPECT_TRUE(MediaController::artwork(atCap));
    EXPECT_TRUE(ArtworkDecoder::decode(atCap));
    EXPECT_FALSE(MediaController::artwork(progressiveJpeg(QSize(600, 400), int(JpegScans::MaximumArtworkScans))));

    // Within the pixel bound, yet a full pass over 65,536 blocks per scan: seconds of work.
    const QByteArray bomb = progressiveJpeg(QSize(2048, 2048), 3000, true);
    ASSERT_FALSE(bomb.isEmpty());
    ASSERT_LT(bomb.size(), 1024 * 1024) << "well within the byte limit";
    // The test thread's own CPU time, which a busy machine does not stretch.
    const qint64 before = threadCpuMs(pthread_self());
    EXPECT_FALSE(MediaController::artwork(bomb));
    EXPECT_FALSE(ArtworkDecoder::decode(bomb));
    // Both refusals above share this half second. They run in the calling thread, so its clock
    // covers their work.
    EXPECT_LT(threadCpuMs(pthread_self()) - before, 500);
}

TEST(JpegScansTest, BytesBetweenTheSegmentsOfABombDoNotHideItsScansFromTheCap)
{
    // libjpeg's words on repeated scans and on the bytes it passes over.
    const ExpectQtMessage notes(QStringLiteral("Inconsistent progression|Corrupt JPEG data"), 0);
    // Says where the extra bytes go: once near the front of the file, or again ahead of each
    // repeated scan.
    enum class Where { afterTheStart, beforeTheFirstScan, beforeEachRepeat };
    struct Variant
    {
        const char *name;
        QByteArray bytes;
        Where where;
    };
    // A comment's length includes its own two bytes. Length 4 therefore covers just "ab" and
    // leaves the x as a stray byte, while length 5 covers all of "abc".
    const QList<Variant> variants{
        {"one stray byte after the start marker", QByteArray("x"), Where::afterTheStart},
        {"one stray byte after the tables", QByteArray("x"), Where::beforeTheFirstScan},
        {"a stray byte after a comment",
         QByteArray("\xff\xfe\x00\x04"
                    "abx",
                    7),
         Where::beforeEachRepeat},
        {"text after a restart marker", QByteArray("\xff\xd3padding"), Where::beforeEachRepeat},
        {"a stuffed zero after a TEM marker", QByteArray("\xff\x01\xff\x00", 4), Where::beforeEachRepeat},
        {"fill bytes", QByteArray("\xff\xff\xff"), Where::beforeEachRepeat},
        {"a comment",
         QByteArray("\xff\xfe\x00\x05"
                    "abc",
                    7),
         Where::beforeEachRepeat},
    };
    const auto bombOf = [](const Variant &v, QSize size, int repeats) {
        if (v.where == Where::beforeEachRepeat)
            return progressiveJpeg(size, repeats, true, v.bytes);
        QByteArray bomb = progressiveJpeg(size, repeats, true);
        // Position 2 is right behind the two-byte start marker; the other choice is the first scan
        // marker, which follows the tables. Bytes wanted before each repeat were already passed to
        // progressiveJpeg above.
        const qsizetype at = v.where == Where::afterTheStart ? 2 : bomb.indexOf(QByteArrayView("\xff\xda", 2));
        return bomb.insert(at, v.bytes);
    };
    const qsizetype ordinaryScans = 10;
    for (const Variant &v : variants) {
        // libjpeg reads every scan of such a file: the cap must count them all.
        const QByteArray small = bombOf(v, QSize(64, 48), 100);
        ASSERT_FALSE(small.isEmpty()) << v.name;
        EXPECT_FALSE(QImage::fromData(small, "jpeg").isNull()) << v.name << ": libjpeg reads the file";
        // Ten scans of the file itself and 100 repeats make 110, whatever lies between them. As Qt
        // reads the same file, the refusal on the next line comes from the scan cap and not from a
        // broken file.
        EXPECT_EQ(JpegScans::count(small, 100000), ordinaryScans + 100) << v.name;
        EXPECT_FALSE(ArtworkDecoder::decode(small)) << v.name;

        // Seconds of decoding, as the plain bomb is, refused within the same bound.
        const QByteArray bomb = bombOf(v, QSize(2048, 2048), 3000);
        ASSERT_LT(bomb.size(), 1024 * 1024) << v.name;
        const qint64 before = threadCpuMs(pthread_self());
        EXPECT_FALSE(MediaController::artwork(bomb)) << v.name;
        EXPECT_FALSE(ArtworkDecoder::decode(bomb)) << v.name;
        EXPECT_LT(threadCpuMs(pthread_self()) - before, 500) << v.name;
    }
}

TEST(ArtworkBombTest, AHostileCoverCostsAtMostHalfASecondOfCPUAndNeverThreeHundredMegabytes)
{
    // The image under every PNG below, read alone for what each must still show.
    QImage gradient(QSize(300, 200), QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y) {
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 255 / 300, y * 255 / 200, 90));
    }
    const QByteArray plain = encoded(gradient);
    const std::optional<ArtworkThumbnail> expected = ArtworkDecoder::decode(plain);
    ASSERT_TRUE(expected);

    // Each compressed chunk inflates to just under 8 MB, libpng's own bound for one chunk, from
    // about 8 KB: a few hundred of them fill a cover of a few megabytes.
    const QByteArray inflatesToNear8Mb = PngChunks::zeros(7'900'000);
    // Repeats a chunk as often as it fits into the given number of bytes, the division rounding
    // down, and puts the copies right after the PNG header. At about 8 KB each, some 380 fit into
    // 3 MiB; inflating them all would yield about 3 GB.
    const auto repeated = [&](const QByteArray &one, qsizetype within) {
        return PngChunks::afterHeader(plain, one.repeated(within / one.size()));
    };
    const qsizetype threeMb = 3 * 1024 * 1024;
    // Room is kept for the picture itself and a few bytes more, so the padded file comes close to
    // the byte limit without passing it.
    const qsizetype nearLimit = ArtworkDecoder::MaximumBytes - plain.size() - 64;
    struct Case
    {
        const char *name;
        QByteArray bytes;
        bool shown;
    };
    // An empty PNG chunk takes 12 bytes for length, type and checksum, so 12,000,000 bytes hold a
    // million of them. The explicit lengths keep the zero bytes inside the chunk headers. Apart
    // from the JPEG, each case must still show its picture: unwanted metadata is no reason to
    // refuse a cover.
    const QList<Case> cases{
        {"a JPEG whose last scan repeats 3,000 times", progressiveJpeg(QSize(2048, 2048), 3000, true), false},
        {"compressed text",
         repeated(PngChunks::chunk("zTXt", QByteArray("Comment\0\0", 9) + inflatesToNear8Mb), threeMb), true},
        {"compressed international text",
         repeated(PngChunks::chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\1\0\0\0", 22) + inflatesToNear8Mb), threeMb),
         true},
        {"compressed colour profiles",
         repeated(PngChunks::chunk("iCCP", QByteArray("icc\0\0", 5) + inflatesToNear8Mb), threeMb), true},
        {"plain text",
         repeated(PngChunks::chunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(65536, 'x')), nearLimit), true},
        {"suggested palettes",
         repeated(PngChunks::chunk("sPLT", QByteArray("p\0\x08", 3) + QByteArray(6 * 10000, '\x01')), nearLimit), true},
        {"chunks of a kind no reader knows", repeated(PngChunks::chunk("teSt", QByteArray(65536, 'u')), nearLimit),
         true},
        {"one large uncompressed metadata chunk",
         PngChunks::afterHeader(
             plain,
             PngChunks::chunk("iTXt", QByteArray("XML:com.adobe.xmp\0\0\0\0\0", 22) + QByteArray(2 * 1024 * 1024, 'm'))),
         true},
        {"a million empty chunks", repeated(PngChunks::chunk("teSt", {}), 12'000'000), true},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.isEmpty()) << c.name;
        ASSERT_LE(c.bytes.size(), ArtworkDecoder::MaximumBytes) << c.name << ": within the byte limit";
        // The fixtures are all in memory by now, so this baseline includes them. Resetting the
        // peak afterwards makes the later VmHWM reading cover the decode and not the building of
        // the list; their difference is what decoding added.
        const qint64 resident = ProcessMemory::megabytes(0, "VmRSS:");
        ASSERT_TRUE(ProcessMemory::resetPeak(0));
        // The test thread's own CPU time, which a busy machine does not stretch.
        const qint64 before = threadCpuMs(pthread_self());
        const std::optional<ArtworkThumbnail> thumbnail = ArtworkDecoder::decode(c.bytes);
        const qint64 cpuMs = threadCpuMs(pthread_self()) - before;
        const qint64 peakMb = ProcessMemory::megabytes(0, "VmHWM:");
        ASSERT_GE(resident, 0);
        ASSERT_GE(peakMb, 0);
        EXPECT_LT(cpuMs, 500) << c.name;
        EXPECT_LT(peakMb - resident, 300) << c.name;
        // Fatal, because the comparison below reads through the optional when a picture is
        // expected.
        ASSERT_EQ(bool(thumbnail), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(thumbnail->image, expected->image) << c.name << ": the image shows as without the chunks";
        }
    }
}

TEST(LatestDecodeTest, OnlyTheNewestRequestRunsTheRunningOneIsCancelledAndGoingAwayWaitsForNoDecode)
{
    // Held by a pointer so that the end of the test can destroy it while a decode is still
    // running.
    auto decodes = std::make_unique<LatestDecode>();
    std::atomic_bool firstRunning = false;
    std::atomic_bool firstCancelled = false;
    std::atomic_int ran = 0;
    std::atomic_int last = -1;
    decodes->submit([&](const std::atomic_bool &cancelled) {
        ++ran;
        firstRunning = true;
        // A decode that would never end on its own.
        while (!cancelled)
            std::this_thread::sleep_for(1ms);
        firstCancelled = true;
    });
    // The first job has to be running before more are submitted; otherwise it could be replaced
    // while waiting and never be cancelled.
    ASSERT_TRUE(pumpUntil([&] { return firstRunning.load(); }, {}, 5s));
    for (int i = 1; i < 50; ++i) {
        // The index is captured by value, since the job runs after the loop has moved on. Each new
        // submission takes the place of the one still waiting, so of 1 to 49 only 49 is left to
        // set last.
        decodes->submit([&, i](const std::atomic_bool &cancelled) {
            ++ran;
            if (!cancelled)
                last = i;
        });
    }
    ASSERT_TRUE(pumpUntil([&] { return last.load() == 49; }, {}, 5s));
    EXPECT_TRUE(firstCancelled);
    // The first, cancelled, and the newest: the 48 between never started.
    EXPECT_EQ(ran.load(), 2);
    EXPECT_EQ(decodes->started(), 2u);
    EXPECT_EQ(decodes->dropped(), 48u);

    // A decode that ends only when cancelled, or when the test lets it go.
    std::atomic_bool endless = false;
    std::atomic_bool released = false;
    decodes->submit([&](const std::atomic_bool &cancelled) {
        endless = true;
        while (!cancelled && !released)
            std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(pumpUntil([&] { return endless.load(); }, {}, 5s));
    // The object is destroyed while its job is still spinning. The second action gives that job
    // another way to end, besides being cancelled.
    EXPECT_TRUE(leavesWithoutWaiting([&] { decodes.reset(); }, [&] { released = true; }));
}

TEST(LatestDecodeTest, ACancelledDecodeStopsAtItsNextReadWithoutAnImage)
{
    // libjpeg's words on repeated scans, and on input that stops.
    const ExpectQtMessage repeated(
        QStringLiteral("Inconsistent progression|Not a JPEG file|Corrupt JPEG data|two SOF markers"), 0);
    // At the scan cap and 16 million pixels: far longer to decode than a cancellation takes.
    const QByteArray heavy = progressiveJpeg(QSize(4096, 4096), int(JpegScans::MaximumArtworkScans) - 10);
    ASSERT_FALSE(heavy.isEmpty());
    // With the flag set before the start, both entry points must come back without an image.
    std::atomic_bool cancelled = true;
    EXPECT_TRUE(ArtworkDecoder::read(heavy, 256, &cancelled).isNull());
    EXPECT_FALSE(MediaArtworkRoads::artwork(heavy, &cancelled));

    cancelled = false;
    qint64 wholeMs = 0;
    // A new thread starts with no CPU time used, so its clock at the end is the cost of this one
    // decode. Joining at once makes wholeMs readable here without an atomic.
    std::thread([&] {
        EXPECT_FALSE(ArtworkDecoder::read(heavy, 256, &cancelled).isNull());
        wholeMs = threadCpuMs(pthread_self());
    }).join();

    // Measured in the decoding thread's own CPU time, which a busy machine does not stretch.
    std::atomic<qint64> used = 0;
    std::atomic_bool imageless = false;
    std::thread decode([&] {
        imageless = ArtworkDecoder::read(heavy, 256, &cancelled).isNull();
        used = threadCpuMs(pthread_self());
    });
    clockid_t clock = 0;
    ASSERT_EQ(pthread_getcpuclockid(decode.native_handle(), &clock), 0);
    const auto cpuMs = [clock] {
        timespec now{};
        clock_gettime(clock, &now);
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    };
    // Waits until a twentieth of the full cost has been spent, so the cancellation falls in the
    // middle of the work. If the whole takes 4000 ms, it comes at about 200 ms, and the total must
    // stay under 3400 ms.
    while (cpuMs() < wholeMs / 20)
        std::this_thread::sleep_for(1ms);
    cancelled = true;
    // The thread writes its result and its CPU time last, so both are read after the join.
    decode.join();
    EXPECT_TRUE(imageless) << "a cancelled decode gives no image";
    // The scans still unread are never decoded; what libjpeg does once it stops costs a share of
    // the whole that varies with the machine, so only a clear saving is asked for.
    EXPECT_LT(used.load(), wholeMs * 85 / 100) << "the whole decode took " << wholeMs << " ms";
}

TEST_F(MediaArtworkRoadsTest, ABurstOfChangingArtworkDecodesOnlyTheNewestAndShowsIt)
{
    // A player switching covers as fast as it can: large images, each a different colour.
    QList<QByteArray> covers;
    // All covers are encoded before the first is submitted, so that the requests follow each other
    // quickly. Cover i has a red of 8 * i, from 0 to 232, which later tells which one is shown.
    for (int i = 0; i < 30; ++i) {
        QImage image(QSize(1024, 1024), QImage::Format_RGBA64);
        image.fill(QColor::fromRgb(8 * i, 255 - 8 * i, 100));
        covers.append(encoded(image));
    }
    // std::as_const keeps the range loop from detaching the list.
    for (const QByteArray &cover : std::as_const(covers))
        media.artworkRoads().decodeRemote(cover, media.nowPlaying().trackIdentity());
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (!media.state().artworkData)
                return false;
            const QImage shown = QImage::fromData(*media.state().artworkData, "png");
            return shown.pixelColor(0, 0).red() == 8 * 29;
        },
        [&] { time.runPending(); }, 20s));
    const LatestDecode &decodes = media.artworkRoads().remoteDecodes();
    // The first may have run before the rest arrived; the ones between were dropped unstarted.
    EXPECT_LE(decodes.started(), 3u);
    EXPECT_GE(decodes.dropped(), 27u);
}

TEST_F(MediaArtworkRoadsTest, OnceTheArtworkSettlesTheCacheKeepsOnlyTheThumbnailOnShow)
{
    // A run of covers, each shown (its thumbnail decoded through the cache, as the views do)
    // before the next arrives.
    ArtworkCache &cache = media.artworkRoads().cache();
    for (int i = 0; i < 5; ++i) {
        media.artworkRoads().decodeRemote(filled(QColor(40 * i, 0, 200)), media.nowPlaying().trackIdentity());
        ASSERT_TRUE(pumpUntil(
            [&] {
                return media.state().artworkData
                    && QImage::fromData(*media.state().artworkData, "png").pixelColor(0, 0).red() == 40 * i;
            },
            [&] { time.runPending(); }, 5s));
        ASSERT_TRUE(cache.thumbnail(*media.state().artworkData));
        time.advance(1s);
    }
    // Five is below the eight the cache can hold, so its size limit has no part in this test: the
    // entries disappear later through the delay alone.
    EXPECT_EQ(cache.keys().size(), 5) << "nothing is let go while covers keep changing";
    const QByteArray shown = QCryptographicHash::hash(*media.state().artworkData, QCryptographicHash::Sha256);

    // The full delay passes with no new cover, counted from after the last change, so the release
    // is due by the end of this step.
    time.advance(std::chrono::duration_cast<std::chrono::milliseconds>(MediaArtworkRoads::ReleaseMemoryDelay));
    EXPECT_EQ(cache.keys(), QList<QByteArray>{shown});
    // What is on show is still a hit.
    const quint64 decodes = cache.decodeCount();
    ASSERT_TRUE(cache.thumbnail(*media.state().artworkData));
    EXPECT_EQ(cache.decodeCount(), decodes);
}
