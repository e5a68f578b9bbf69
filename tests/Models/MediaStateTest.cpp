/*
 * Checks how a MediaState snapshot is written to JSON, read back and compared. The tests take a
 * filled record or a default-constructed one, encode it, sometimes damage a key, and look at what
 * decoding makes of the result. Decode targets often start out with other values, so a field the
 * decoder skipped would show up as a leftover. Failures are judged by the key and kind in the
 * error object as well as by the returned result.
 */
#include "Models/MediaState.h"

#include "TestSupport/RecordFixtures.h"

#include <QtCore/QSet>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Fills the optional fields as well as the plain ones, so the JSON made from it holds the complete
// set of keys. Several tests depend on that completeness, and the encoding test also spells out
// the Base64 text of the artwork set here.
MediaState fullSnapshot()
{
    MediaState s;
    s.title = QStringLiteral("Title");
    s.artist = QStringLiteral("Artist");
    s.album = QStringLiteral("Album");
    s.isPlaying = true;
    s.duration = 200.5;
    s.elapsed = 12.25;
    // The length is passed explicitly because the fifth byte is zero. Without it the array would
    // end after the first four bytes.
    s.artworkData = QByteArray("\x89PNG\x00\x01", 6);
    s.source = QStringLiteral("Player");
    s.available = true;
    s.supportsPlayPause = true;
    s.supportsNext = true;
    s.supportsPrevious = true;
    s.supportsSeek = true;
    s.supportsShuffle = true;
    s.supportsRepeat = true;
    s.supportsFavorite = true;
    s.supportsCopyLink = true;
    // A false held by an optional is a known value, unlike an unset one, and must survive the trip
    // through JSON.
    s.isShuffling = false;
    s.isRepeating = true;
    s.isFavorited = false;
    s.repeatMode = QStringLiteral("one");
    s.sourceBundleIdentifier = QStringLiteral("com.example.player");
    s.contentItemIdentifier = QStringLiteral("item-7");
    s.seekTarget = QStringLiteral("mediaremote");
    s.audioFormat = QStringLiteral("AAC 256 kbps");
    s.isExplicit = true;
    s.isLive = false;
    s.playbackSpeed = 1.25;
    s.supportsPlaybackSpeed = true;
    s.supportedPlaybackSpeeds = {0.75, 1, 1.25};
    s.link = QStringLiteral("https://example.com/item/7");
    s.metadataBackend = QStringLiteral("system-adapter");
    s.sourceDiagnostic = QStringLiteral("Reading from the adapter.");
    return s;
}

// Turns the keys into a set, so a single comparison catches missing and surplus keys alike,
// whatever their order.
QSet<QString> keysOf(const QJsonObject &object)
{
    const QStringList keys = object.keys();
    return QSet<QString>(keys.cbegin(), keys.cend());
}

} // namespace

TEST(MediaStateTest, EncodesEveryPlainFieldAndOnlyPresentOptionals)
{
    // These 20 keys are written even when their values are empty, zero or false. The remaining
    // optional fields may appear only when they hold a value.
    const QSet<QString> plain = {
        QStringLiteral("title"),
        QStringLiteral("artist"),
        QStringLiteral("album"),
        QStringLiteral("isPlaying"),
        QStringLiteral("duration"),
        QStringLiteral("elapsed"),
        QStringLiteral("source"),
        QStringLiteral("available"),
        QStringLiteral("supportsPlayPause"),
        QStringLiteral("supportsNext"),
        QStringLiteral("supportsPrevious"),
        QStringLiteral("supportsSeek"),
        QStringLiteral("supportsShuffle"),
        QStringLiteral("supportsRepeat"),
        QStringLiteral("supportsFavorite"),
        QStringLiteral("supportsCopyLink"),
        QStringLiteral("sourceBundleIdentifier"),
        QStringLiteral("supportsPlaybackSpeed"),
        QStringLiteral("supportedPlaybackSpeeds"),
        QStringLiteral("metadataBackend"),
    };
    // A default snapshot has its optionals unset, so exactly the plain keys must come out. A new
    // plain field has to be added to the set above, or this comparison fails.
    EXPECT_EQ(keysOf(toJson(MediaState()).value()), plain);

    const QJsonObject full = toJson(fullSnapshot()).value();
    // The 20 plain keys plus 13 optional ones, all present because the full snapshot sets each of
    // them.
    EXPECT_EQ(full.size(), 33);
    // Six bytes make two complete Base64 groups of three, hence eight characters and no padding.
    EXPECT_EQ(full.value(QStringLiteral("artworkData")).toString(), QStringLiteral("iVBORwAB"));
    // A missing key would read as undefined, which does not equal false, so this also proves that
    // the key was written.
    EXPECT_EQ(full.value(QStringLiteral("isShuffling")), QJsonValue(false));
}

TEST(MediaStateTest, RoundTripsEmptyAndFullSnapshots)
{
    for (const MediaState &original : {MediaState(), fullSnapshot()}) {
        // The target starts full, so decoding the empty snapshot has to clear the optionals rather
        // than leave them. The stale title does the same job for the full snapshot, whose other
        // values already match the target.
        MediaState back = fullSnapshot();
        back.title = QStringLiteral("stale");
        Json::DecodeError error;
        ASSERT_TRUE(fromJson(toJson(original).value(), &back, &error)) << error.description().toStdString();
        EXPECT_EQ(back, original);
    }
}

TEST(MediaStateTest, MissingOrNullKeysTakeTheEmptySnapshotsValues)
{
    MediaState decoded = fullSnapshot();
    // An empty object is a valid record, and decoding it resets the filled target instead of
    // merging into it. The error argument may be left out.
    ASSERT_TRUE(fromJson(QJsonObject(), &decoded));
    EXPECT_EQ(decoded, MediaState());

    // Every key present but null, including the plain (non-optional) ones.
    QJsonObject nulls;
    // The keys come from the full snapshot because an empty one would leave out the optional keys.
    const QStringList keys = toJson(fullSnapshot()).value().keys();
    for (const QString &key : keys)
        nulls.insert(key, QJsonValue::Null);
    // Refilled, since the first decode has just emptied it and a decoder that wrote nothing would
    // otherwise pass.
    decoded = fullSnapshot();
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(nulls, &decoded, &error)) << error.description().toStdString();
    EXPECT_EQ(decoded, MediaState());
}

TEST(MediaStateTest, AWrongJsonTypeFailsTheWholeRecord)
{
    struct Case
    {
        const char *key;
        QJsonValue value;
    };
    // Nothing is converted between JSON types: 1 is not a boolean and "200" is not a number. Text
    // that is not valid Base64 counts as a type mismatch although it is a string. In the speed
    // list a single bad element, null included, spoils the field, while a null in place of a whole
    // field is accepted.
    const Case cases[] = {
        {"isPlaying", QJsonValue(QStringLiteral("true"))},
        {"isPlaying", QJsonValue(1)},
        {"title", QJsonValue(3)},
        {"duration", QJsonValue(QStringLiteral("200"))},
        {"artworkData", QJsonValue(5)},
        {"artworkData", QJsonValue(QStringLiteral("not base64!"))},
        {"isShuffling", QJsonValue(0)},
        {"playbackSpeed", QJsonValue(QStringLiteral("1x"))},
        {"supportedPlaybackSpeeds", QJsonValue(QJsonArray{1, QStringLiteral("2")})},
        {"supportedPlaybackSpeeds", QJsonValue(QJsonArray{1, QJsonValue::Null})},
        {"supportedPlaybackSpeeds", QJsonValue(QJsonObject())},
        {"link", QJsonValue(QJsonArray())},
    };
    const QJsonObject valid = toJson(fullSnapshot()).value();
    for (const auto &c : cases) {
        // Each case damages its own copy of a valid record, so the one replaced key is the sole
        // reason for failure.
        QJsonObject broken = valid;
        broken.insert(QLatin1StringView(c.key), c.value);
        MediaState out = fullSnapshot();
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::TypeMismatch) << c.key;
        // For a bad list element the reported key is that of the list, not a position inside it.
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        EXPECT_EQ(out, fullSnapshot()) << "a failed decode leaves the target alone: " << c.key;
    }
}

TEST(MediaStateTest, EqualityDistinguishesAbsentFromFalseAndComparesContent)
{
    const MediaState base = fullSnapshot();
    MediaState sameBytes = base;
    // Building from pointer and size copies the bytes into a new buffer, so the two arrays can
    // only be equal by content, not by sharing storage.
    sameBytes.artworkData = QByteArray(base.artworkData->constData(), base.artworkData->size());
    EXPECT_EQ(sameBytes, base);

    MediaState changed = base;
    changed.isShuffling.reset(); // unknown is not the same as off
    EXPECT_NE(changed, base);
    changed = base;
    // The same three speeds in reverse: the order of the list is part of its value.
    changed.supportedPlaybackSpeeds = {1.25, 1, 0.75};
    EXPECT_NE(changed, base);
    changed = base;
    // This leaves the optional set but holding no bytes, which is different from calling reset().
    changed.artworkData = QByteArray();
    EXPECT_NE(changed, base);
}

TEST(MediaStateTest, EmptySpeedListsAreEqualWhetherOrNotTheyHoldStorage)
{
    // A list emptied after use keeps its storage; a fresh one has none.
    MediaState emptied;
    emptied.supportedPlaybackSpeeds = {1, 2};
    emptied.supportedPlaybackSpeeds.clear();
    // Equality is tried in both directions and through != because the list with storage may stand
    // on either side.
    EXPECT_EQ(emptied, MediaState());
    EXPECT_EQ(MediaState(), emptied);
    EXPECT_FALSE(emptied != MediaState());

    MediaState zero;
    zero.supportedPlaybackSpeeds = {0.0};
    MediaState negativeZero;
    // Zero and negative zero have different bit patterns but are equal as numbers, so comparing
    // the lists byte by byte would fail here.
    negativeZero.supportedPlaybackSpeeds = {-0.0};
    EXPECT_EQ(zero, negativeZero) << "speeds compare as numbers, like every other number field";
}

TEST(MediaStateTest, DecodesAHandWrittenSnapshot)
{
    MediaState s;
    Json::DecodeError error;
    // The expected values are written out below rather than taken from the encoder. A mistake made
    // the same way in both directions would pass a round trip, but not this test.
    ASSERT_TRUE(fromJson(RecordFixtures::load("Models/media-state.json"), &s, &error))
        << error.description().toStdString();
    EXPECT_EQ(s.title, QStringLiteral("Nocturne in E-flat"));
    EXPECT_EQ(s.artist, QStringLiteral("Ana Ruiz"));
    EXPECT_EQ(s.album, QStringLiteral("Night Pieces"));
    EXPECT_TRUE(s.isPlaying);
    EXPECT_DOUBLE_EQ(s.duration, 271.5);
    EXPECT_DOUBLE_EQ(s.elapsed, 42.25);
    // Seven letters, a zero byte and 0xff make nine bytes, so the length must be given here too.
    EXPECT_EQ(s.artworkData, QByteArray("PNGDATA\x00\xff", 9));
    EXPECT_EQ(s.source, QStringLiteral("Music"));
    EXPECT_TRUE(s.available);
    EXPECT_TRUE(s.supportsPlayPause);
    EXPECT_TRUE(s.supportsNext);
    EXPECT_FALSE(s.supportsPrevious);
    EXPECT_TRUE(s.supportsSeek);
    EXPECT_TRUE(s.supportsShuffle);
    EXPECT_TRUE(s.supportsRepeat);
    EXPECT_FALSE(s.supportsFavorite);
    EXPECT_TRUE(s.supportsCopyLink);
    // Shuffling is known to be off, whereas the next two flags are unknown. Comparing with an
    // optional keeps those two states apart.
    EXPECT_EQ(s.isShuffling, std::optional<bool>(false));
    EXPECT_EQ(s.isRepeating, std::nullopt);
    EXPECT_EQ(s.isFavorited, std::nullopt);
    EXPECT_EQ(s.repeatMode, QStringLiteral("all"));
    EXPECT_EQ(s.sourceBundleIdentifier, QStringLiteral("com.example.music"));
    EXPECT_EQ(s.contentItemIdentifier, QStringLiteral("track-1138"));
    EXPECT_EQ(s.seekTarget, std::nullopt);
    EXPECT_EQ(s.audioFormat, QStringLiteral("ALAC 24-bit/96 kHz"));
    EXPECT_EQ(s.isExplicit, std::optional<bool>(false));
    EXPECT_EQ(s.isLive, std::nullopt);
    EXPECT_EQ(s.playbackSpeed, std::optional<double>(1.5));
    EXPECT_TRUE(s.supportsPlaybackSpeed);
    // The extra parentheses stop the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(s.supportedPlaybackSpeeds, (QList<double>{0.5, 1, 1.5, 2}));
    EXPECT_EQ(s.link, QStringLiteral("https://music.example.com/track/1138"));
    EXPECT_EQ(s.metadataBackend, QStringLiteral("mediaremote"));
    EXPECT_EQ(s.sourceDiagnostic, QStringLiteral("Reading now-playing information from the system."));

    // A sparse one: what is missing or null takes the empty snapshot's value.
    MediaState sparse = s;
    // The target is a copy of the complete record, so values such as its artist must be replaced
    // by the empty ones rather than carried over.
    ASSERT_TRUE(fromJson(RecordFixtures::load("Models/media-state-sparse.json"), &sparse, &error))
        << error.description().toStdString();
    // Starts from the empty snapshot and sets the five fields that differ. Comparing whole records
    // then covers the remaining fields as well.
    MediaState expected;
    expected.title = QStringLiteral("Live from the Harbour");
    expected.elapsed = 12;
    expected.available = true;
    expected.isLive = true;
    expected.metadataBackend = QStringLiteral("applescript");
    EXPECT_EQ(sparse, expected);
}

TEST(MediaStateTest, NonFiniteNumbersFailTheEncodingInsteadOfVanishing)
{
    MediaState state;
    // JSON has no notation for NaN or infinity, so the encoder must refuse the record and name the
    // field.
    state.duration = std::numeric_limits<double>::quiet_NaN();
    Json::EncodeError error;
    EXPECT_FALSE(toJson(state, &error));
    EXPECT_EQ(error.key, QStringLiteral("duration"));
    // The duration is made finite again so that the next failure can only come from the list.
    state.duration = 10;
    // The first speed is fine and the second is not, so checking just the start of the list would
    // miss it.
    state.supportedPlaybackSpeeds = {1, std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(toJson(state, &error));
    EXPECT_EQ(error.key, QStringLiteral("supportedPlaybackSpeeds"));
}
