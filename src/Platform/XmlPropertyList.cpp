/*
 * Turns an XML property list into nested lists and maps in one pass over a token stream.
 * Containers still open are kept on an explicit stack, so deep nesting costs heap memory and not
 * call stack. A scalar is read whole and placed at once; a container is placed into its parent
 * only when its end tag arrives. A refusal gives no value at all, never the part read so far.
 */
#include "Platform/XmlPropertyList.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtCore/QXmlStreamReader>

#include <limits>
#include <vector>

namespace {

// Empty text fails, so a bare sign or a bare "0x" is no number. Checking the digits here also
// refuses what toULongLong() would accept by itself, such as a second sign.
bool allOf(QStringView text, int base)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hex)
            return false;
    }
    return true;
}

// Decimal or "0x" hexadecimal, with an optional sign. Values above the signed range keep their
// bits, as the binary reader gives them.
std::optional<QVariant> integer(QStringView text)
{
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        text = text.sliced(1);
    int base = 10;
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.sliced(2);
    }
    bool ok = false;
    const quint64 magnitude = allOf(text, base) ? text.toULongLong(&ok, base) : 0;
    // The negative range reaches one further than the positive: -9223372036854775808 has the
    // magnitude 2^63 and passes, while -9223372036854775809 is refused.
    if (!ok || (negative && magnitude > quint64(std::numeric_limits<qint64>::max()) + 1))
        return std::nullopt;
    // Negating in unsigned arithmetic cannot overflow, even for the magnitude 2^63. Without a
    // sign, 18446744073709551615 keeps its bits and becomes -1.
    return QVariant(qint64(negative ? 0 - magnitude : magnitude));
}

// Only a string keeps its white space. An element name not handled here gives none, and read()
// then refuses the whole document.
std::optional<QVariant> scalar(QStringView element, const QString &text)
{
    const QString trimmed = text.trimmed();
    if (element == u"string")
        return QVariant(text);
    if (element == u"integer")
        return integer(trimmed);
    if (element == u"real") {
        bool ok = false;
        const double value = trimmed.toDouble(&ok);
        return ok ? std::optional(QVariant(value)) : std::nullopt;
    }
    if (element == u"true" || element == u"false")
        return trimmed.isEmpty() ? std::optional(QVariant(element == u"true")) : std::nullopt;
    if (element == u"date") {
        const QDateTime date = QDateTime::fromString(trimmed, Qt::ISODate);
        return date.isValid() ? std::optional(QVariant(date.toUTC())) : std::nullopt;
    }
    if (element == u"data") {
        QByteArray base64 = text.toLatin1();
        // Encoded data is usually broken into indented lines, and the strict decoder would fail on
        // that white space.
        base64.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
        const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
            base64, QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? std::optional(QVariant(decoded.decoded)) : std::nullopt;
    }
    return std::nullopt;
}

// A dictionary or array whose end tag has not come yet. Only one of `list` and `map` is filled, as
// `dictionary` says.
struct Container
{
    bool dictionary = false;
    QVariantList list;
    QVariantMap map;
    std::optional<QString> key; // read, its value not yet
};

} // namespace

std::optional<QVariant> XmlPropertyList::read(const QByteArray &bytes, int maximumDepth, qsizetype maximumValues)
{
    QXmlStreamReader xml(bytes);
    std::vector<Container> open;
    std::optional<QVariant> top;
    bool inside = false, closed = false;
    qsizetype values = 0;

    // A value goes into the innermost open container, under the key read before it.
    const auto place = [&](QVariant value) {
        if (open.empty()) {
            // A document has one top value; a second one beside it is refused.
            if (top)
                return false;
            top = std::move(value);
            return true;
        }
        Container &container = open.back();
        if (!container.dictionary) {
            container.list.append(std::move(value));
            return true;
        }
        if (!container.key)
            return false;
        // insert() replaces an earlier entry, so a repeated key keeps its last value.
        container.map.insert(*container.key, std::move(value));
        container.key.reset();
        return true;
    };

    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QString name = xml.name().toString();
            if (!inside) {
                if (name != u"plist" || closed)
                    return std::nullopt;
                inside = true;
                break;
            }
            // Keys and containers count too: a dictionary with one key and one number makes three
            // values. The number of open containers is the depth of this element, so with
            // maximumDepth 0 a lone empty dictionary passes, but a key inside it is at depth 1 and
            // is refused.
            if (++values > maximumValues || qsizetype(open.size()) > maximumDepth)
                return std::nullopt;
            const bool awaitingValue = open.empty() ? !top : !open.back().dictionary || open.back().key;
            if (name == u"key") {
                if (open.empty() || !open.back().dictionary || open.back().key)
                    return std::nullopt;
                // readElementText() also consumes the end tag and raises an error on a child
                // element; for a key, that error is caught by the check after these branches.
                open.back().key = xml.readElementText();
            } else if (!awaitingValue) {
                return std::nullopt;
            } else if (name == u"dict" || name == u"array") {
                Container container;
                container.dictionary = name == u"dict";
                open.push_back(std::move(container));
            } else {
                const QString text = xml.readElementText();
                std::optional<QVariant> value = xml.hasError() ? std::nullopt : scalar(name, text);
                if (!value || !place(std::move(*value)))
                    return std::nullopt;
            }
            if (xml.hasError())
                return std::nullopt;
            break;
        }
        case QXmlStreamReader::EndElement:
            // Keys and scalars have had their end tags consumed already, so with no container open
            // this can only be the end of "plist" itself.
            if (open.empty()) {
                inside = false;
                closed = true;
            } else {
                Container container = std::move(open.back());
                open.pop_back();
                // A key still waiting here never got its value, so the dictionary is refused. The
                // container was popped first, so place() puts it into its parent or makes it the
                // top value.
                if (container.key
                    || !place(container.dictionary ? QVariant(std::move(container.map))
                                                   : QVariant(std::move(container.list))))
                    return std::nullopt;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                return std::nullopt;
            break;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            return std::nullopt;
        default: // the declaration, comments, the document type, processing instructions
            break;
        }
    }
    // An empty "plist" element closes properly but leaves `top` unset, so it gives none as well.
    if (xml.hasError() || !closed)
        return std::nullopt;
    return top;
}
