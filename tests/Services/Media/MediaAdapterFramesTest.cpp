/*
 * Checks how MediaAdapterFrames turns a byte stream into now-playing frames: lines are reassembled
 * from arbitrary pieces, bad or oversized output ends with an error text, and artwork is carried
 * between frames. The helpers build a frame as a map and encode it as one line, and Reader feeds
 * bytes in and collects the frames handed back. The parser keeps unfinished lines and artwork
 * between calls, so each independent case needs a fresh Reader while the steps of one case must
 * share it.
 */
#include "Services/Media/MediaAdapterFrames.h"

#include "Platform/PropertyList.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

// The adapter's output fed as it arrives from the pipe, in pieces of any size.

namespace {

const QString ItemIDKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoContentItemIdentifier");
const QString ArtworkIdentifierKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoArtworkIdentifier");
const QString ArtworkBytesKey = QStringLiteral("kMRMediaRemoteNowPlayingInfoArtworkData");

// An empty item or absent artwork leaves its key out altogether instead of storing an empty value.
// The artwork identifier is the same in every frame, so it cannot be what makes carried artwork
// disappear.
QVariantMap frameOf(const QString &title, const QString &item, std::optional<QByteArray> artwork = std::nullopt)
{
    QVariantMap info{{QStringLiteral("kMRMediaRemoteNowPlayingInfoTitle"), title},
                     {ArtworkIdentifierKey, QStringLiteral("A1")}};
    if (!item.isEmpty())
        info.insert(ItemIDKey, item);
    if (artwork)
        info.insert(ArtworkBytesKey, *artwork);
    return {{QStringLiteral("bundleID"), QStringLiteral("com.apple.Music")}, {QStringLiteral("info"), info}};
}

// The frame becomes a binary property list, then Base64 text inside a JSON object. Compact output
// matters: indented JSON contains newlines, which would split one frame into several lines.
QByteArray lineOf(const QVariantMap &frame)
{
    const QByteArray list = PropertyList::writeBinary(frame).value();
    return QJsonDocument(QJsonObject{{QStringLiteral("snapshot"), QString::fromLatin1(list.toBase64())}})
               .toJson(QJsonDocument::Compact)
        + '\n';
}

QString titleOf(const QVariantMap &frame)
{
    return frame.value(QStringLiteral("info"))
        .toMap()
        .value(QStringLiteral("kMRMediaRemoteNowPlayingInfoTitle"))
        .toString();
}

// A nullopt from feed() means the bytes were accepted, not that a frame was completed; completed
// frames show up in read.
struct Reader
{
    MediaAdapterFrames frames;
    QList<QVariantMap> read;

    std::optional<QString> feed(const QByteArray &bytes)
    {
        return frames.append(bytes.constData(), bytes.size(), [this](QVariantMap frame) { read.append(frame); });
    }
};

} // namespace

TEST(MediaAdapterFramesTest, LinesAreFramedWhereverThePiecesBreak)
{
    const QByteArray one = lineOf(frameOf(QStringLiteral("One"), QStringLiteral("I1")));
    const QByteArray two = lineOf(frameOf(QStringLiteral("Two"), QStringLiteral("I2")));
    const QByteArray three = lineOf(frameOf(QStringLiteral("Three"), QStringLiteral("I3")));
    const QByteArray all = one + two + three;
    // One piece, a byte at a time, and a break just before and after each newline.
    const QList<QList<qsizetype>> splits{{all.size()},
                                         {},
                                         {one.size() - 1, 1, two.size() + three.size()},
                                         {one.size() + 1, two.size() - 1, three.size()}};
    for (const QList<qsizetype> &split : splits) {
        Reader reader;
        qsizetype at = 0;
        const auto piece = [&](qsizetype size) {
            EXPECT_EQ(reader.feed(all.mid(at, size)), std::nullopt);
            at += size;
        };
        if (split.isEmpty()) {
            while (at < all.size())
                piece(1);
        }
        for (const qsizetype size : split)
            piece(size);
        ASSERT_EQ(reader.read.size(), 3) << split.size();
        EXPECT_EQ(reader.read[0], frameOf(QStringLiteral("One"), QStringLiteral("I1")));
        EXPECT_EQ(titleOf(reader.read[1]), QStringLiteral("Two"));
        EXPECT_EQ(titleOf(reader.read[2]), QStringLiteral("Three"));
    }

    Reader partial;
    // The second line lacks only its newline. Its JSON is complete, so this shows that the
    // newline, not the closing brace, releases a frame.
    EXPECT_EQ(partial.feed(one + two.chopped(1)), std::nullopt);
    EXPECT_EQ(partial.read.size(), 1) << "a line without its newline waits";
}

TEST(MediaAdapterFramesTest, OutputThatBreaksTheRulesEndsTheRun)
{
    Reader unreadable;
    // The middle line is valid JSON but has no snapshot, which is enough to end the run. All three
    // lines arrive in one call, so that call both delivers a frame and returns an error.
    EXPECT_EQ(unreadable.feed(lineOf(frameOf(QStringLiteral("One"), QStringLiteral("I1"))) + "{}\n"
                              + lineOf(frameOf(QStringLiteral("Two"), QStringLiteral("I2")))),
              QStringLiteral("The system media adapter returned an unreadable snapshot."));
    ASSERT_EQ(unreadable.read.size(), 1) << "what came before the bad line is kept, nothing after it";
    EXPECT_EQ(titleOf(unreadable.read.first()), QStringLiteral("One"));

    // A line may reach one byte under the limit with its newline still to come.
    Reader longest;
    const QByteArray chunk(1 << 20, 'x');
    qsizetype fed = 0;
    // The loop stops short of the target, leaving between 1 byte and one full chunk for the next
    // call. That call brings the unfinished line to exactly OutputLimit - 1 bytes, and the single
    // byte after it reaches the limit.
    while (fed + chunk.size() < MediaAdapterFrames::OutputLimit - 1) {
        ASSERT_EQ(longest.feed(chunk), std::nullopt);
        fed += chunk.size();
    }
    EXPECT_EQ(longest.feed(QByteArray(MediaAdapterFrames::OutputLimit - 1 - fed, 'x')), std::nullopt);
    EXPECT_EQ(longest.feed("x"), QStringLiteral("The system media adapter exceeded its output limit."));
    EXPECT_TRUE(longest.read.isEmpty());
}

TEST(MediaAdapterFramesTest, ArtworkSentOnceIsCarriedUntilTheItemChanges)
{
    const QByteArray art("PNG");
    // The rows form a sequence, not separate cases. The last row has the same item as the first
    // two, yet gets no artwork, because the row without an item has already erased it.
    const struct
    {
        QVariantMap frame;
        std::optional<QByteArray> handedOn;
        const char *why;
    } sent[] = {
        {frameOf(QStringLiteral("0"), QStringLiteral("I1"), art), art, "sent"},
        {frameOf(QStringLiteral("1"), QStringLiteral("I1")), art, "carried"},
        {frameOf(QStringLiteral("2"), QString()), std::nullopt, "a frame without an item forgets it"},
        {frameOf(QStringLiteral("3"), QStringLiteral("I1")), std::nullopt, "and it does not come back"},
    };
    Reader reader;
    for (const auto &s : sent) {
        ASSERT_EQ(reader.feed(lineOf(s.frame)), std::nullopt);
        const QVariantMap info = reader.read.last().value(QStringLiteral("info")).toMap();
        // Looking for the key first keeps a frame without artwork apart from one carrying empty
        // bytes.
        EXPECT_EQ(info.contains(ArtworkBytesKey) ? std::optional(info.value(ArtworkBytesKey).toByteArray())
                                                 : std::nullopt,
                  s.handedOn)
            << s.why;
    }
}
