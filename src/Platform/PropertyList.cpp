/*
 * Converts between Qt values and libplist node trees, in both directions. Reading checks the size
 * first, then sends bytes without the binary signature to the XML reader; binary bytes must pass
 * the shape check before libplist parses them and convert() walks the tree into QVariants. Writing
 * runs the other way: build() makes a tree from the value and libplist serialises it. Both walks
 * are recursive and depth-limited, and a failure at any level discards the whole result, so
 * callers get a complete value or none.
 */
#include "Platform/PropertyList.h"

#include "Platform/BinaryPropertyList.h"
#include "Platform/XmlPropertyList.h"

#include <QtCore/QDateTime>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cstdlib>
#include <limits>
#include <memory>
#include <plist/plist.h>

namespace {

struct PlistFree
{
    // Frees the node with everything below it, so a Node may hold only the root of a tree; a child
    // already attached to a parent must not have a Node of its own.
    void operator()(void *node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, PlistFree>;

// Property-list dates count from 2001-01-01 00:00:00 UTC.
const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

// Through the call that takes the length: the one that copies the text aborts the process when
// the length disagrees with the first NUL.
QString textOf(plist_t node)
{
    uint64_t length = 0;
    const char *text = plist_get_string_ptr(node, &length);
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

// The root has depth 0 and each child one more, so a value at depth 65 ends the conversion. An
// empty result means failure and is passed up through every level, which drops the lists and maps
// filled so far.
std::optional<QVariant> convert(plist_t node, int depth)
{
    if (depth > PropertyList::MaximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return QVariant(value != 0);
    }
    case PLIST_UINT: {
        // The binary format keeps integers signed; libplist hands them over as unsigned bits.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        // The cast brings the sign back: the bits 0xFFFFFFFFFFFFFFFF become -1, while values up to
        // the qint64 maximum stay as they are.
        return QVariant(qint64(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return QVariant(value);
    }
    case PLIST_STRING:
        return QVariant(textOf(node));
    case PLIST_DATE: {
        int32_t seconds = 0, microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Widened to 64 bits before multiplying, since the milliseconds of a 32-bit count of
        // seconds can overflow 32 bits. Fractions finer than a millisecond are cut off: 1 second
        // and 500000 microseconds give 1500 ms.
        return QVariant(referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000));
    }
    case PLIST_DATA: {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        const QByteArray value(bytes ? bytes : "", qsizetype(length));
        // libplist hands out an allocated copy of the data that belongs to the caller; QByteArray
        // has made its own copy by now.
        std::free(bytes);
        return QVariant(value);
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t size = plist_array_get_size(node);
        list.reserve(qsizetype(size));
        for (uint32_t i = 0; i < size; ++i) {
            std::optional<QVariant> item = convert(plist_array_get_item(node, i), depth + 1);
            if (!item)
                return std::nullopt;
            list.append(std::move(*item));
        }
        return QVariant(list);
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        if (!iterator)
            return std::nullopt;
        // Stays empty until the iteration reaches its end, so leaving the loop early over an
        // unconvertible value reports failure, not a partial map.
        std::optional<QVariant> result;
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, iterator, &key, &value);
            // A missing key is how libplist signals that no entries are left. An empty dictionary
            // gets here on the first round and gives an empty map.
            if (!key) {
                result = QVariant(map);
                break;
            }
            // Keys were checked free of NUL before parsing: there is no length-taking call for them.
            const QString name = QString::fromUtf8(key);
            // The key is a copy owned by the caller. It is freed before the value is converted, so
            // no way out of the loop can leak it.
            std::free(key);
            std::optional<QVariant> converted = value ? convert(value, depth + 1) : std::nullopt;
            if (!converted)
                break;
            map.insert(name, std::move(*converted));
        }
        // Both ways out of the loop pass here, as the iterator is the caller's to free.
        std::free(iterator);
        return result;
    }
    case PLIST_KEY: // only inside dictionaries, which read their keys themselves
    case PLIST_UID:
    case PLIST_NONE:
        break;
    }
    return std::nullopt;
}

// A property list has no null: members and entries without a value are left out.
bool isNothing(const QVariant &value) { return !value.isValid() || value.typeId() == QMetaType::Nullptr; }

// The counterpart of convert(). A null Node means that the value or something inside it cannot be
// written; the containers built so far are freed by their own Nodes on the way out.
Node build(const QVariant &value, int depth)
{
    if (depth > PropertyList::MaximumDepth)
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Node(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Node(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::Double:
    case QMetaType::Float:
        return Node(plist_new_real(value.toDouble()));
    case QMetaType::QString:
        return Node(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return Node(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const qint64 milliseconds = referenceDate().msecsTo(value.toDateTime());
        // Rounds down, also before 2001, so that the remaining fraction is never negative. For
        // -1500 ms the seconds are -((1500 + 999) / 1000) = -2, and the rest is (-1500 + 2000) *
        // 1000 = 500000 microseconds.
        const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
        return Node(plist_new_date(int32_t(seconds), int32_t((milliseconds - seconds * 1000) * 1000)));
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Node array(plist_new_array());
        for (const QVariant &item : value.toList()) {
            // Later items move up: a list of a, null, b is written as a, b.
            if (isNothing(item))
                continue;
            Node child = build(item, depth + 1);
            if (!child)
                return nullptr;
            // The array takes ownership of the child, hence release(); keeping it in the Node as
            // well would free it twice.
            plist_array_append_item(array.get(), child.release());
        }
        return array;
    }
    case QMetaType::QVariantMap: {
        Node dictionary(plist_new_dict());
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (isNothing(it.value()))
                continue;
            Node child = build(it.value(), depth + 1);
            if (!child)
                return nullptr;
            plist_dict_set_item(dictionary.get(), it.key().toUtf8().constData(), child.release());
        }
        return dictionary;
    }
    // A null value at the root ends up here too: only members and entries are skipped, so a null
    // root makes the write fail.
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QVariant> PropertyList::read(const QByteArray &bytes)
{
    // libplist takes a 32-bit length. Without the upper bound the cast below would wrap, and only
    // the start of a larger input would be parsed.
    if (bytes.isEmpty() || bytes.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    if (!BinaryPropertyList::hasSignature(bytes))
        return XmlPropertyList::read(bytes, MaximumDepth, MaximumValues);
    // libplist recurses per level and aborts on some texts: only a document whose shape was
    // checked reaches it.
    if (!BinaryPropertyList::isAcceptable(bytes, MaximumDepth, MaximumValues))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    // Takes the tree over before the conversion, so it is freed whether or not convert() succeeds.
    const Node owner(root);
    return convert(root, 0);
}

std::optional<QByteArray> PropertyList::writeBinary(const QVariant &value)
{
    const Node root = build(value, 0);
    if (!root)
        return std::nullopt;
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &bytes, &length);
    if (!bytes)
        return std::nullopt;
    const QByteArray result(bytes, qsizetype(length));
    // The buffer was allocated by libplist and goes back through its own release call, after the
    // copy above.
    plist_to_bin_free(bytes);
    return result;
}
