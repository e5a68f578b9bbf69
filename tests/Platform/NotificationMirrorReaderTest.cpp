/*
 * Builds small accessibility trees as JSON, opens them as windows of a simulated accessibility
 * service, and checks which title and body the reader takes from the first banner it meets. The
 * helpers compose the JSON, the fixture parses it and opens the window, and a reader is then run
 * on the returned element. Readers in one test share the service's running read count and one
 * virtual clock, so costs after the first reader are measured as differences. The later tests pin
 * the limits on elements, reads, time and children per list.
 */
#include "Platform/Simulated/NotificationMirrorReader.h"

#include "Platform/Simulated/SimulatedAccessibility.h"
#include "TestSupport/VirtualTime.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Banner = NotificationMirrorReader::Banner;
using Node = SimulatedAccessibility::Node;

namespace {

// An empty child list or subrole is left out altogether, so a plain leaf carries a role and
// nothing else.
QJsonObject element(const QString &role, QJsonArray children = {}, const QString &subrole = {})
{
    QJsonObject object{{QStringLiteral("role"), role}};
    if (!subrole.isEmpty())
        object.insert(QStringLiteral("subrole"), subrole);
    if (!children.isEmpty())
        object.insert(QStringLiteral("children"), children);
    return object;
}

QJsonObject text(const QString &value) { return {{QStringLiteral("role"), "AXStaticText"}, {"value", value}}; }
QJsonObject group(QJsonArray children = {}) { return element(QStringLiteral("AXGroup"), std::move(children)); }
QJsonObject banner(QJsonArray children = {})
{
    return element(QStringLiteral("AXGroup"), std::move(children), QStringLiteral("AXNotificationCenterBanner"));
}
QJsonObject window(QJsonArray children) { return element(QStringLiteral("AXWindow"), std::move(children)); }
// Works on its own copy and replaces a key that is already there, which is how a text's value
// becomes the number 42 in one case below.
QJsonObject with(QJsonObject object, const QString &key, const QJsonValue &value)
{
    object.insert(key, value);
    return object;
}

// A chain of groups `levels` deep ending in `leaf`.
QJsonObject nested(int levels, QJsonObject leaf)
{
    // Wraps from the inside out: two levels give a group holding a group holding the leaf, and
    // zero levels return the leaf itself.
    for (int i = 0; i < levels; ++i)
        leaf = group({leaf});
    return leaf;
}

QJsonArray texts(const QStringList &values)
{
    QJsonArray list;
    for (const QString &value : values)
        list.append(text(value));
    return list;
}

class NotificationMirrorReaderTest : public ::testing::Test
{
protected:
    AccessibilityElement open(const QJsonObject &tree)
    {
        Node node;
        QString error;
        // The parser's message is attached to the failure, so a mistyped tree in a test explains
        // itself.
        EXPECT_TRUE(SimulatedAccessibility::parseNode(tree, &node, &error)) << error.toStdString();
        return *m_accessibility.openWindow(node);
    }

    // Each call makes a new reader, so budgets start full for every tree, while the clock and the
    // service carry on from the call before.
    std::optional<Banner> read(const QJsonObject &tree)
    {
        const AccessibilityElement w = open(tree);
        NotificationMirrorReader reader(m_accessibility, m_time);
        return reader.bannerText(w);
    }

    // Must stay above the service, whose initialiser takes it: members are built in the order they
    // are declared.
    VirtualTime m_time;
    SimulatedAccessibility m_accessibility{m_time};
};

} // namespace

TEST_F(NotificationMirrorReaderTest, TakesTheTitleAndBodyFromTheBannersTexts)
{
    QStringList longLines;
    for (const QChar letter : QStringLiteral("abcde"))
        longLines.append(QString(500, letter));
    // Five lines of 500 letters and four newlines make 2504 characters. The cut at 2048 keeps four
    // whole lines with their newlines (2004) and 44 letters of the fifth.
    const QString body = longLines.join(u'\n').left(2048);

    QStringList many;
    for (int i = 1; i <= 20; ++i)
        many.append(QStringLiteral("line %1").arg(i));

    struct Case
    {
        const char *name;
        QJsonObject tree;
        std::optional<Banner> expected;
    };
    // Depth counts from the window at 0. Six nested groups put a banner at depth 7, out of reach,
    // while five put it at depth 6 with its texts at 7, so only its own title is left to read. In
    // the breadth-first case "one" becomes the title although its sibling group comes first,
    // because the group's texts lie one level deeper.
    const Case cases[] = {
        {"whitespace collapses", window({banner(texts({"Meeting", "  Room 4\n  at noon  "}))}),
         Banner{"Meeting", "Room 4 at noon"}},
        {"a repeated text is dropped", window({banner(texts({"A", "B", "A"}))}), Banner{"A", "B"}},
        {"texts are taken breadth first from containers",
         window({group({banner({group(texts({"two", "three"})), text("one")})})}), Banner{"one", "two\nthree"}},
        {"a single text gives an empty body", window({banner(texts({"Only"}))}), Banner{"Only", ""}},
        {"at most sixteen texts", window({banner(texts(many))}),
         Banner{"line 1", QStringList(many.mid(1, 15)).join(u'\n')}},
        {"the banner's own description stands in",
         window({with(banner(texts({"   ", "\t"})), QStringLiteral("description"), "Reminder")}),
         Banner{"Reminder", ""}},
        {"a blank value gives way to the text's title",
         window({banner({with(text(" \n "), QStringLiteral("title"), "Titled")})}), Banner{"Titled", ""}},
        {"a value of another kind gives way too",
         window(
             {banner({with(with(text({}), QStringLiteral("value"), 42), QStringLiteral("description"), "Described")})}),
         Banner{"Described", ""}},
        {"the title is cut to 256 characters", window({banner(texts({QString(300, u'T')}))}),
         Banner{QString(256, u'T'), ""}},
        {"the body is cut to 2048 characters", window({banner(texts(QStringList{"Title"} + longLines))}),
         Banner{"Title", body}},
        {"a button's texts are not the banner's",
         window({banner({text("Title"), element("AXButton", texts({"Close"}))})}), Banner{"Title", ""}},
        {"no banner, no result", window({group(texts({"Title", "Body"}))}), std::nullopt},
        {"the first banner decides even when empty", window({banner(), banner(texts({"Second"}))}), std::nullopt},
        {"a banner deeper than six is never found", window({nested(6, banner(texts({"Deep"})))}), std::nullopt},
        {"texts below depth six are never read",
         window({nested(5, with(banner(texts({"Unread"})), QStringLiteral("title"), "Own title"))}),
         Banner{"Own title", ""}},
        {"an unreadable element is passed over",
         window({banner({with(text("Broken"), QStringLiteral("error"), -25204), text("Fine")})}), Banner{"Fine", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A mismatch does not end the loop, so one run shows every failing case, each under its
        // name.
        EXPECT_EQ(read(c.tree), c.expected);
    }
}

TEST_F(NotificationMirrorReaderTest, NormalisingCountsCharactersAndEveryKindOfWhitespace)
{
    // An em space, two no-break spaces, a line separator and an ideographic space: those at the
    // ends vanish, and each run inside becomes one plain space.
    EXPECT_EQ(NotificationMirrorReader::normalized(QStringLiteral("\u2003a\u00a0\u00a0b\u2028c\u3000")),
              QStringLiteral("a b c"));
    // 512 characters, each a letter with a combining accent: cut by character, not by code unit.
    const QString accented = QString(600, u'e').replace(QStringLiteral("e"), QStringLiteral("e\u0301"));
    // size() counts UTF-16 units: 1200 go in, and 512 characters of two units each come out. A cut
    // by unit would leave 512.
    EXPECT_EQ(NotificationMirrorReader::normalized(accented).size(), 1024);
}

TEST_F(NotificationMirrorReaderTest, AWideTreeSpendsAtMostItsBudgets)
{
    // Sixteen groups of sixteen groups: the banner, last of all at depth two, lies far beyond the
    // 96 elements the reader may visit.
    QJsonArray level;
    for (int i = 0; i < 16; ++i)
        level.append(group(texts({QStringLiteral("noise %1").arg(i)})));
    QJsonArray top;
    for (int i = 0; i < 15; ++i)
        top.append(group(level));
    // The array shares its data until written to, so this changes only the local copy and not the
    // fifteen groups already appended. Counted level by level, the banner is element 273: the
    // window, 16 groups, then the last of 256.
    level[15] = banner(texts({"Too far"}));
    top.append(group(level));
    const AccessibilityElement w = open(window(top));

    NotificationMirrorReader reader(m_accessibility, m_time);
    EXPECT_EQ(reader.bannerText(w), std::nullopt);
    EXPECT_GE(reader.nodeBudget(), 0);
    EXPECT_GE(reader.readBudget(), 0);
    EXPECT_LE(m_accessibility.readCount(), NotificationMirrorReader::DefaultReadBudget);
    // Exactly zero shows that the element budget ended the search, rather than the reads or the
    // deadline.
    EXPECT_EQ(reader.nodeBudget(), 0) << "the search ran until its elements were spent";

    // With budgets to spare, the same banner is found.
    NotificationMirrorReader generous(m_accessibility, m_time, 10'000, 10'000, m_time.uptimeSeconds() + 1);
    EXPECT_EQ(generous.bannerText(w), (Banner{"Too far", ""}));
}

TEST_F(NotificationMirrorReaderTest, ReadsStopAtTheReadBudgetAndAtTheDeadline)
{
    const AccessibilityElement w = open(window({group({group({banner(texts({"Title", "Body"}))})})}));

    // The search spends 7 reads (subrole and child list of the window and both groups, the
    // banner's subrole); the text walk then the banner's role and child list, and a role and a
    // value for each text: the title needs 11, the body 13.
    for (int budget = 0; budget <= 14; ++budget) {
        SCOPED_TRACE(budget);
        const int before = m_accessibility.readCount();
        NotificationMirrorReader reader(m_accessibility, m_time, 96, budget, m_time.uptimeSeconds() + 1);
        // Budget 10 pays for the title's role but not its value, so there is no result. Budget 12
        // likewise reaches only the body's role, and the title stands alone.
        const std::optional<Banner> expected = budget < 11 ? std::nullopt
            : budget < 13                                  ? std::optional(Banner{"Title", ""})
                                                           : std::optional(Banner{"Title", "Body"});
        EXPECT_EQ(reader.bannerText(w), expected);
        // Every allowed read is spent until the work is done; a budget of 14 leaves one over.
        EXPECT_EQ(m_accessibility.readCount() - before, std::min(budget, 13));
        EXPECT_GE(reader.readBudget(), 0);
    }

    // A deadline already passed: not one read.
    const int before = m_accessibility.readCount();
    // A deadline equal to the present moment already counts as passed.
    NotificationMirrorReader late(m_accessibility, m_time, 96, 256, m_time.uptimeSeconds());
    EXPECT_EQ(late.bannerText(w), std::nullopt);
    EXPECT_EQ(m_accessibility.readCount(), before);

    // Each read takes 20 ms: the reads that start before the 0.15-second deadline are all there are.
    m_accessibility.setReadHook([this] { m_time.advance(20ms); });
    const int start = m_accessibility.readCount();
    NotificationMirrorReader slow(m_accessibility, m_time);
    EXPECT_EQ(slow.bannerText(w), std::nullopt);
    EXPECT_EQ(m_accessibility.readCount() - start, 8);
}

TEST_F(NotificationMirrorReaderTest, EveryVisitedElementGetsAShortTimeoutAndChildListsAreCapped)
{
    QJsonArray wide;
    for (int i = 0; i < 40; ++i)
        wide.append(text(QStringLiteral("t%1").arg(i)));
    const AccessibilityElement w = open(window({banner(wide)}));
    NotificationMirrorReader reader(m_accessibility, m_time);
    const auto result = reader.bannerText(w);
    ASSERT_TRUE(result.has_value());
    // The first of the sixteen texts is the title; the other fifteen are joined by fourteen
    // newlines.
    EXPECT_EQ(result->body.count(u'\n'), 14) << "sixteen children read, all of them texts";

    // A child's path is its parent's path plus a slash and its index, counted from zero.
    const AccessibilityElement bannerElement{w.pid, w.path + QStringLiteral("/0")};
    EXPECT_EQ(m_accessibility.messagingTimeout(w), 0.04);
    EXPECT_EQ(m_accessibility.messagingTimeout(bannerElement), 0.04);
    EXPECT_EQ(m_accessibility.messagingTimeout({w.pid, bannerElement.path + QStringLiteral("/15")}), 0.04);
    // Index 16 is the seventeenth child. Having no timeout shows that it was not visited.
    EXPECT_EQ(m_accessibility.messagingTimeout({w.pid, bannerElement.path + QStringLiteral("/16")}), std::nullopt);
}
