/*
 * Checks a property list parser on both the binary and the XML format, using documents assembled
 * byte by byte where an ordinary writer would not produce them. The helpers encode single objects,
 * join them into a complete document, and nest arrays to a chosen depth. The tests go from
 * documents that must be refused, through the nesting limit approached from both sides, to one set
 * of values that must come out equal from either format. Refusal is always an empty optional.
 */
#include "Platform/PropertyList.h"

#include "TestSupport/Fixtures.h"

#include <QtCore/QFile>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <gtest/gtest.h>

namespace {

QByteArray fixture(const char *name)
{
    QFile file(Fixtures::path(QStringLiteral("media/") + QLatin1StringView(name)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fills from the last byte backwards, so 258 in four bytes is 00 00 01 02; bits beyond the width
// are dropped.
QByteArray bigEndian(quint64 value, int width)
{
    QByteArray bytes(width, '\0');
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        bytes[i] = char(value & 0xFF);
    return bytes;
}

// Binary property lists written by hand, for shapes no well-behaved writer produces: the objects
// in order, references and offsets 4 bytes wide, the first object on top.
QByteArray binaryList(const QList<QByteArray> &objects)
{
    // The header is 8 bytes long, so the first object's offset is 8.
    QByteArray bytes("bplist00");
    QList<qsizetype> offsets;
    for (const QByteArray &object : objects) {
        offsets.append(bytes.size());
        bytes += object;
    }
    const qsizetype table = bytes.size();
    for (const qsizetype offset : offsets)
        bytes += bigEndian(quint64(offset), 4);
    // The trailer takes 32 bytes: six zeros, the widths of offsets and references, then the object
    // count, the index of the top object and the position of the offset table.
    bytes += QByteArray(6, '\0') + char(4) + char(4);
    return bytes + bigEndian(quint64(objects.size()), 8) + bigEndian(0, 8) + bigEndian(quint64(table), 8);
}

// The marker's low four bits hold the count up to 14. The value 15 announces a separate count,
// written here as a four-byte integer with its own marker 0x12. Two references to object 1 give A2
// followed by 00 00 00 01 twice.
QByteArray array(const QList<quint32> &references)
{
    QByteArray bytes;
    if (references.size() < 15)
        bytes += char(0xA0 | references.size());
    else
        bytes += QByteArray("\xAF\x12", 2) + bigEndian(quint64(references.size()), 4);
    for (const quint32 reference : references)
        bytes += bigEndian(reference, 4);
    return bytes;
}

// The length must fit the marker's low four bits and stay below 15, the value that announces a
// separate count; "abc" becomes 0x53 and three letters.
QByteArray ascii(const QByteArray &text) { return char(0x50 | text.size()) + text; }

// Arrays nested `depth` levels below the top one, the innermost empty.
QByteArray nestedBinary(int depth)
{
    QList<QByteArray> objects;
    // Object i refers to object i + 1, so depth 2 yields three objects. The loop builds any depth
    // without recursion of its own.
    for (int i = 0; i < depth; ++i)
        objects.append(array({quint32(i + 1)}));
    objects.append(array({}));
    return binaryList(objects);
}

// One tag more than the depth, because depth counts levels below the top array, as in
// nestedBinary(). Without the closing tags the input ends at its deepest point.
QByteArray nestedXml(int depth, bool closed = true)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
    xml += QByteArray("<array>").repeated(depth + 1);
    if (closed)
        xml += QByteArray("</array>").repeated(depth + 1) + "</plist>";
    return xml;
}

// The body goes in unescaped, so a test can place malformed markup inside an otherwise complete
// document.
QByteArray xmlList(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">"
        + body + "</plist>\n";
}

} // namespace

// Each of these once aborted or overflowed the stack inside the parser, or expanded without end.
TEST(PropertyListTest, HostileDocumentsAreRefusedWithoutHarm)
{
    const QByteArray titleWithNul = fixture("title-with-nul.bplist");
    // Checked first because fixture() returns empty bytes for a file it cannot open, and those
    // would prove nothing about the NUL.
    ASSERT_EQ(titleWithNul.size(), 67);
    EXPECT_EQ(PropertyList::read(titleWithNul), std::nullopt);
    EXPECT_EQ(PropertyList::read(fixture("key-with-nul.bplist")), std::nullopt);
    // The explicit length keeps the zero byte; a plain literal would end at it.
    EXPECT_EQ(PropertyList::read(binaryList({array({1}), ascii(QByteArray("a\0b", 3))})), std::nullopt);
    EXPECT_EQ(PropertyList::read(xmlList(QByteArray("<dict><key>a</key><string>a\0b</string></dict>", 46))),
              std::nullopt);

    // 100,000 levels: about a megabyte, well under a frame's limit.
    EXPECT_EQ(PropertyList::read(nestedBinary(100'000)), std::nullopt);
    // Opening tags alone come to about 7.7 MB here, at seven bytes a level.
    EXPECT_EQ(PropertyList::read(nestedXml(1'100'000)), std::nullopt);
    EXPECT_EQ(PropertyList::read(nestedXml(1'100'000, false)), std::nullopt);

    // Forty arrays each holding the next one twice: a few hundred bytes standing for 2^41 values.
    QList<QByteArray> doubling;
    // Each object names its successor twice, so the text at index 40 would be copied 2^40 times if
    // the references were simply expanded.
    for (quint32 i = 0; i < 40; ++i)
        doubling.append(array({i + 1, i + 1}));
    doubling.append(ascii("x"));
    EXPECT_EQ(PropertyList::read(binaryList(doubling)), std::nullopt);

    // An array holding itself, and references and lengths running past the end.
    EXPECT_EQ(PropertyList::read(binaryList({array({0})})), std::nullopt);
    // The only object has index 0, so reference 7 points at nothing.
    EXPECT_EQ(PropertyList::read(binaryList({array({7})})), std::nullopt);
    QByteArray overlong = binaryList({array({1}), ascii("abc")});
    // Eight header bytes and the five of the array come before the text's marker. Fourteen
    // characters from there would run through the offset table into the trailer.
    overlong[8 + 5] = char(0x5E); // a text of 14 characters where 3 are
    EXPECT_EQ(PropertyList::read(overlong), std::nullopt);
}

TEST(PropertyListTest, NestingUpToTheLimitIsRead)
{
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "XML");
        const auto read = [&](int depth) {
            return PropertyList::read(binary ? nestedBinary(depth) : nestedXml(depth));
        };
        std::optional<QVariant> deepest = read(PropertyList::MaximumDepth);
        ASSERT_TRUE(deepest);
        int depth = 0;
        // Follows the first element down until the empty innermost array, counting steps; depth 2
        // means three arrays and two steps.
        while (!deepest->toList().isEmpty()) {
            deepest = deepest->toList().constFirst();
            ++depth;
        }
        EXPECT_EQ(depth, PropertyList::MaximumDepth);
        // The limit itself is still read, and one level more is refused.
        EXPECT_EQ(read(PropertyList::MaximumDepth + 1), std::nullopt);
    }

    // A value shared by several containers is read wherever it appears.
    const std::optional<QVariant> shared = PropertyList::read(binaryList({array({1, 1}), ascii("Title")}));
    EXPECT_EQ(shared, QVariant(QVariantList{QStringLiteral("Title"), QStringLiteral("Title")}));
}

TEST(PropertyListTest, ValuesOfBothFormats)
{
    // One expected value serves both formats, so a type that came out differently from one of them
    // would show up as a mismatch.
    const QVariantMap snapshot{
        {QStringLiteral("bundleID"), QStringLiteral("com.spotify.client")},
        {QStringLiteral("info"),
         QVariantMap{{QStringLiteral("Title"), QStringLiteral("Blue in Green – Café ☕")},
                     {QStringLiteral("Duration"), 337.5},
                     {QStringLiteral("Count"), qint64(-3)},
                     {QStringLiteral("Artwork"), QByteArray("\x89PNG\0\1", 6)},
                     {QStringLiteral("Date"), QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)}}},
        {QStringLiteral("commands"), QVariantList{QVariantMap{{QStringLiteral("enabled"), true}}, false}},
    };
    const std::optional<QByteArray> binary = PropertyList::writeBinary(snapshot);
    ASSERT_TRUE(binary);
    EXPECT_EQ(PropertyList::read(*binary), QVariant(snapshot));

    // Takes in what only XML has: a comment, white space between elements, character references in
    // hexadecimal and decimal, and base64 broken over two lines. The data decodes to the same six
    // bytes as the artwork above.
    const QByteArray xml = xmlList(R"(
      <dict>
        <key>bundleID</key><string>com.spotify.client</string>
        <!-- a comment -->
        <key>info</key>
        <dict>
          <key>Title</key><string>Blue in Green &#x2013; Caf&#233; &#x2615;</string>
          <key>Duration</key><real>337.5</real>
          <key>Count</key><integer>-3</integer>
          <key>Artwork</key><data>
            iVBO
            RwAB</data>
          <key>Date</key><date>2024-05-06T07:08:09Z</date>
        </dict>
        <key>commands</key><array><dict><key>enabled</key><true/></dict><false/></array>
      </dict>)");
    EXPECT_EQ(PropertyList::read(xml), QVariant(snapshot));
    // This is 2^64 - 1, with all 64 bits set, which reads as -1 when signed.
    EXPECT_EQ(PropertyList::read(xmlList("<integer>18446744073709551615</integer>")), QVariant(qint64(-1)))
        << "unsigned values keep their bits, as in the binary format";
    EXPECT_EQ(PropertyList::read(xmlList("<array/>")), QVariant(QVariantList()));

    // Each body breaks one rule, such as a value without a key, an integer beyond 64 bits, two
    // top-level values, or none at all.
    for (const char *malformed :
         {"<dict><string>no key</string></dict>", "<dict><key>a</key></dict>", "<array><key>a</key></array>",
          "<integer>1.5</integer>", "<integer>99999999999999999999</integer>", "<true>yes</true>", "<date>soon</date>",
          "<data>!!</data>", "<string>a</string><string>b</string>", "<unknown/>", "<array>text<true/></array>",
          "<string><b>bold</b></string>", ""}) {
        SCOPED_TRACE(malformed);
        EXPECT_EQ(PropertyList::read(xmlList(malformed)), std::nullopt);
    }
    EXPECT_EQ(PropertyList::read("<dict></dict>"), std::nullopt) << "the plist element is required";
}
