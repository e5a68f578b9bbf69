/*
 * Checks the fixed texts of the panel's enumerations and the JSON form of a HUD record. The
 * enumeration tests turn each case into text and back, and show that near misses are refused. The
 * record tests start from sampleHUD(), which has every field set, and change or remove one thing
 * at a time, so a failure points to a single field. A failed decode must name the key and leave
 * the output as it was.
 */
#include "Models/HUD.h"

#include "Models/CompactActivity.h"
#include "Models/Tab.h"

#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

namespace {

HUD sampleHUD()
{
    HUD hud;
    hud.kind = HUDKind::notification;
    hud.title = QStringLiteral("Timer finished");
    hud.subtitle = QStringLiteral("Tea");
    hud.symbol = QStringLiteral("timer");
    hud.value = 0.75;
    // The 250 ms are there to show that fractions of a second survive: they become .25 in the
    // encoded number, which a double holds exactly.
    hud.createdAt = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 250), Qt::UTC);
    hud.origin = QStringLiteral("calendar");
    return hud;
}

} // namespace

TEST(PanelEnumerations, RawTextsFollowCaseNamesAndOrder)
{
    QStringList kinds;
    // The order of the case lists is pinned as well as the texts, so adding, removing or moving a
    // case means updating the expected list.
    for (const HUDKind kind : HUDKindAllCases)
        kinds.append(toString(kind));
    EXPECT_EQ(kinds,
              QStringList({QStringLiteral("volume"), QStringLiteral("brightness"), QStringLiteral("battery"),
                           QStringLiteral("bluetooth"), QStringLiteral("focus"), QStringLiteral("notification"),
                           QStringLiteral("lock")}));
    QStringList tabs;
    for (const Tab tab : TabAllCases)
        tabs.append(toString(tab));
    EXPECT_EQ(tabs,
              QStringList({QStringLiteral("media"), QStringLiteral("calendar"), QStringLiteral("files"),
                           QStringLiteral("timer")}));

    // Every raw text parses back to its own case.
    for (const HUDKind kind : HUDKindAllCases) {
        // Starts from a different case than the one expected. If it began with the right one, a
        // parser that returned true without writing would pass.
        HUDKind parsed = kind == HUDKind::volume ? HUDKind::lock : HUDKind::volume;
        ASSERT_TRUE(fromString(toString(kind), &parsed));
        EXPECT_EQ(parsed, kind);
    }
    for (const Tab tab : TabAllCases) {
        Tab parsed = tab == Tab::media ? Tab::timer : Tab::media;
        ASSERT_TRUE(fromString(toString(tab), &parsed));
        EXPECT_EQ(parsed, tab);
    }
}

TEST(PanelEnumerations, ParsingIsExactAndLeavesTheOutputAloneOnFailure)
{
    HUDKind kind = HUDKind::battery;
    for (const char *text : {"Volume", "VOLUME", " volume", "volume ", "", "global"})
        EXPECT_FALSE(fromString(QString::fromLatin1(text), &kind)) << text;
    // Checked after all six refusals, so none of them may have written to the output.
    EXPECT_EQ(kind, HUDKind::battery);
    EXPECT_TRUE(fromString(u"volume", &kind));
    EXPECT_EQ(kind, HUDKind::volume);

    Tab tab = Tab::files;
    EXPECT_FALSE(fromString(u"Media", &tab));
    EXPECT_FALSE(fromString(u"clock", &tab));
    EXPECT_EQ(tab, Tab::files);

    // "automatic" is the preference's word for no choice; "clock" is a case but never a preference.
    CompactActivity activity = CompactActivity::media;
    EXPECT_FALSE(fromString(u"automatic", &activity));
    EXPECT_EQ(activity, CompactActivity::media);
    EXPECT_TRUE(fromString(u"clock", &activity));
    EXPECT_EQ(activity, CompactActivity::clock);
    // This list is written by hand, unlike the loops over all cases above, so a new activity has
    // to be added here to be covered.
    for (const auto c :
         {CompactActivity::media, CompactActivity::calendar, CompactActivity::timer, CompactActivity::clock}) {
        CompactActivity parsed = c == CompactActivity::clock ? CompactActivity::media : CompactActivity::clock;
        ASSERT_TRUE(fromString(toString(c), &parsed));
        EXPECT_EQ(parsed, c);
    }
}

TEST(HUD, RoundTripsThroughJson)
{
    const HUD hud = sampleHUD();
    const auto json = toJson(hud);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->value(QStringLiteral("kind")).toString(), QStringLiteral("notification"));
    EXPECT_DOUBLE_EQ(json->value(QStringLiteral("value")).toDouble(), 0.75);
    // 2024-05-01 09:30:15.25 UTC in seconds since 2001.
    EXPECT_DOUBLE_EQ(json->value(QStringLiteral("createdAt")).toDouble(), 736248615.25);
    // One key per field set by sampleHUD(), the optional value included.
    EXPECT_EQ(json->keys().size(), 7);

    // Through bytes, as a peer would send it.
    const QJsonObject reparsed = QJsonDocument::fromJson(Json::compact(*json)).object();
    HUD back;
    Json::DecodeError error;
    ASSERT_TRUE(fromJson(reparsed, &back, &error)) << error.description().toStdString();
    EXPECT_EQ(back, hud);
}

TEST(HUD, MissingValueDecodesAsNoneAndIsNotWrittenAgain)
{
    HUD hud = sampleHUD();
    hud.value.reset();
    // Built from the full sample with the key removed, not from the hud above, so the decoded
    // record is compared with something that never passed through JSON.
    QJsonObject json = *toJson(sampleHUD());
    json.remove(QStringLiteral("value"));
    HUD back;
    ASSERT_TRUE(fromJson(json, &back));
    EXPECT_FALSE(back.value.has_value());
    EXPECT_EQ(back, hud);
    // A missing value is left out, not written as null.
    EXPECT_FALSE(toJson(back)->contains(QStringLiteral("value")));
}

TEST(HUD, WrongTypesAndUnknownKindsFailTheRecord)
{
    const QJsonObject json = *toJson(sampleHUD());
    struct Case
    {
        const char *key;
        QJsonValue value;
    };
    // Kinds are matched by exact text, so "Volume" fails and so does the number 0. The time must
    // be a number of seconds; an ISO date string is refused.
    const Case cases[] = {
        {"kind", QStringLiteral("Volume")}, {"kind", 0},
        {"title", QJsonValue::Null},        {"symbol", true},
        {"value", QStringLiteral("0.5")},   {"createdAt", QStringLiteral("2024-05-01T09:30:15Z")},
        {"origin", QJsonArray()},
    };
    for (const auto &c : cases) {
        QJsonObject broken = json;
        broken.insert(QLatin1StringView(c.key), c.value);
        HUD out = sampleHUD();
        // Differs from the title in the input, so a decoder that filled in fields before failing
        // on a later one would show up here.
        out.title = QStringLiteral("untouched");
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << c.key;
        EXPECT_EQ(error.key, QLatin1StringView(c.key));
        EXPECT_EQ(out.title, QStringLiteral("untouched")) << c.key;
    }
    // The value key is absent from this list because a record without it is valid.
    for (const char *key : {"kind", "title", "subtitle", "symbol", "createdAt", "origin"}) {
        QJsonObject broken = json;
        broken.remove(QLatin1StringView(key));
        HUD out;
        Json::DecodeError error;
        EXPECT_FALSE(fromJson(broken, &out, &error)) << key;
        EXPECT_EQ(error.kind, Json::DecodeError::Kind::KeyNotFound) << key;
    }
}

TEST(HUD, EqualityCoversEveryField)
{
    const HUD base = sampleHUD();
    EXPECT_EQ(base, sampleHUD());
    // Eight copies, each changed once below. A copy left unchanged would equal the base and fail
    // the loop, so the count has to match the changes.
    std::vector<HUD> variants(8, base);
    variants[0].kind = HUDKind::lock;
    variants[1].title += u'!';
    variants[2].subtitle.clear();
    variants[3].symbol = QStringLiteral("bell.fill");
    // The value gets two variants, another number and none at all, since an optional can differ in
    // either way.
    variants[4].value = 0.5;
    variants[5].value.reset();
    // One millisecond is enough to make two records unequal.
    variants[6].createdAt = base.createdAt.addMSecs(1);
    variants[7].origin = QStringLiteral("preview");
    for (size_t i = 0; i < variants.size(); ++i)
        EXPECT_NE(variants[i], base) << i;
}

TEST(HUD, UnwritableRecordsFailToEncode)
{
    HUD hud = sampleHUD();
    hud.value = std::numeric_limits<double>::quiet_NaN();
    Json::EncodeError error;
    EXPECT_FALSE(toJson(hud, &error));
    EXPECT_EQ(error.key, QStringLiteral("value"));
    // Starts again from an intact record; otherwise the NaN would still be there and could be what
    // fails, instead of the invalid time.
    hud = sampleHUD();
    hud.createdAt = QDateTime();
    EXPECT_FALSE(toJson(hud, &error));
    EXPECT_EQ(error.key, QStringLiteral("createdAt"));
}
