#include "Platform/BinaryPropertyList.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr char Signature[] = "bplist00";
constexpr quint64 SignatureSize = sizeof(Signature) - 1;
constexpr quint64 TrailerSize = 32;

// A big-endian unsigned number of 1 to 8 bytes.
quint64 number(const uchar *at, quint64 width)
{
    quint64 value = 0;
    for (quint64 i = 0; i < width; ++i)
        value = (value << 8) | at[i];
    return value;
}

class Document
{
public:
    explicit Document(const QByteArray &bytes)
        : m_bytes(reinterpret_cast<const uchar *>(bytes.constData())),
          m_size(quint64(bytes.size()))
    {
    }

    bool readTrailer(qsizetype maximumValues)
    {
        if (m_size < SignatureSize + TrailerSize)
            return false;
        const uchar *trailer = m_bytes + m_size - TrailerSize;
        m_offsetWidth = trailer[6];
        m_referenceWidth = trailer[7];
        m_objects = number(trailer + 8, 8);
        m_top = number(trailer + 16, 8);
        m_table = number(trailer + 24, 8);
        if (m_offsetWidth < 1 || m_offsetWidth > 8 || m_referenceWidth < 1 || m_referenceWidth > 8)
            return false;
        // A document whose every object is reachable has no more objects than values, so the
        // bookkeeping below stays within the same bound as the values.
        if (m_objects == 0 || m_objects > quint64(maximumValues) || m_top >= m_objects)
            return false;
        const quint64 tableEnd = m_size - TrailerSize;
        return m_table >= SignatureSize && m_table < tableEnd && m_objects <= (tableEnd - m_table) / m_offsetWidth;
    }

    quint64 objects() const { return m_objects; }
    quint64 top() const { return m_top; }

    // What the walk needs of one object: its references (none for a scalar) after its text, if
    // any, was checked.
    struct Object
    {
        quint64 references = 0; // offset of the first reference
        quint64 count = 0;      // references: entries of an array or set, keys and values of a dictionary
    };

    std::optional<Object> describe(quint64 index) const
    {
        // Objects lie between the signature and the offset table.
        const quint64 end = m_table;
        const quint64 at = number(m_bytes + m_table + index * m_offsetWidth, m_offsetWidth);
        if (at < SignatureSize || at >= end)
            return std::nullopt;
        const uchar marker = m_bytes[at];
        const quint64 info = marker & 0x0F;
        quint64 position = at + 1;
        const auto fits = [&](quint64 width) { return width <= end - position; };
        // A length of 15 or more follows the marker as an integer object of 1 to 8 bytes.
        const auto length = [&]() -> std::optional<quint64> {
            if (info != 0x0F)
                return info;
            if (!fits(1))
                return std::nullopt;
            const uchar lengthMarker = m_bytes[position];
            if ((lengthMarker >> 4) != 0x1 || (lengthMarker & 0x0F) > 3)
                return std::nullopt;
            const quint64 width = quint64(1) << (lengthMarker & 0x0F);
            ++position;
            if (!fits(width))
                return std::nullopt;
            const quint64 value = number(m_bytes + position, width);
            position += width;
            return value;
        };

        switch (marker >> 4) {
        case 0x0: // null, false, true, fill
            return marker == 0x00 || marker == 0x08 || marker == 0x09 || marker == 0x0F ? std::optional(Object{})
                                                                                        : std::nullopt;
        case 0x1: // integer of 1, 2, 4, 8 or 16 bytes
            return info <= 4 && fits(quint64(1) << info) ? std::optional(Object{}) : std::nullopt;
        case 0x2: // real of 4 or 8 bytes
            return (info == 2 || info == 3) && fits(quint64(1) << info) ? std::optional(Object{}) : std::nullopt;
        case 0x3: // date
            return marker == 0x33 && fits(8) ? std::optional(Object{}) : std::nullopt;
        case 0x4: { // data
            const std::optional<quint64> bytes = length();
            return bytes && fits(*bytes) ? std::optional(Object{}) : std::nullopt;
        }
        case 0x5: { // ASCII text
            const std::optional<quint64> characters = length();
            if (!characters || !fits(*characters) || std::memchr(m_bytes + position, 0, *characters))
                return std::nullopt;
            return Object{};
        }
        case 0x6: { // UTF-16 text
            const std::optional<quint64> units = length();
            if (!units || *units > (end - position) / 2)
                return std::nullopt;
            for (quint64 i = 0; i < *units; ++i) {
                if (m_bytes[position + 2 * i] == 0 && m_bytes[position + 2 * i + 1] == 0)
                    return std::nullopt;
            }
            return Object{};
        }
        case 0x8: // keyed-archive identifier of 1 to 16 bytes
            return fits(info + 1) ? std::optional(Object{}) : std::nullopt;
        case 0xA:   // array
        case 0xC:   // set
        case 0xD: { // dictionary: its keys' references, then its values'
            const std::optional<quint64> entries = length();
            const quint64 perEntry = (marker >> 4) == 0xD ? 2 : 1;
            if (!entries || *entries > (end - position) / (perEntry * m_referenceWidth))
                return std::nullopt;
            return Object{position, *entries * perEntry};
        }
        default:
            return std::nullopt;
        }
    }

    quint64 reference(const Object &object, quint64 i) const
    {
        return number(m_bytes + object.references + i * m_referenceWidth, m_referenceWidth);
    }

private:
    const uchar *m_bytes;
    quint64 m_size;
    quint64 m_offsetWidth = 0;
    quint64 m_referenceWidth = 0;
    quint64 m_objects = 0;
    quint64 m_top = 0;
    quint64 m_table = 0;
};

} // namespace

bool BinaryPropertyList::hasSignature(const QByteArray &bytes)
{
    return bytes.startsWith(QByteArrayView(Signature, qsizetype(SignatureSize)));
}

bool BinaryPropertyList::isAcceptable(const QByteArray &bytes, int maximumDepth, qsizetype maximumValues)
{
    Document document(bytes);
    if (!hasSignature(bytes) || !document.readTrailer(maximumValues))
        return false;

    // A depth-first walk on a stack of our own, each object described once: a value shared by
    // several containers keeps its height and its expanded count for the next time it is met.
    enum class State : uchar { Unseen, Open, Closed };
    std::vector<State> state(document.objects(), State::Unseen);
    std::vector<uchar> heights(document.objects(), 0);
    std::vector<quint64> counts(document.objects(), 0);
    const quint64 cap = quint64(maximumValues) + 1;

    struct Frame
    {
        quint64 index;
        Document::Object object;
        quint64 next = 0;
        quint64 height = 0;
        quint64 count = 1;
    };
    std::vector<Frame> stack;
    quint64 total = 0;
    const auto finish = [&](quint64 height, quint64 count) {
        if (stack.empty()) {
            total = count;
            return;
        }
        Frame &parent = stack.back();
        parent.height = std::max(parent.height, height + 1);
        parent.count = std::min(cap, parent.count + count);
    };
    // Takes the object at the depth it is met at: closes it at once when it holds nothing to
    // walk, else opens it on the stack.
    const auto enter = [&](quint64 index, quint64 depth) {
        if (state[index] == State::Open)
            return false; // a container inside itself
        if (state[index] == State::Closed) {
            if (depth + heights[index] > quint64(maximumDepth))
                return false;
            finish(heights[index], counts[index]);
            return true;
        }
        if (depth > quint64(maximumDepth))
            return false;
        const std::optional<Document::Object> object = document.describe(index);
        if (!object)
            return false;
        if (object->count == 0) {
            state[index] = State::Closed;
            counts[index] = 1;
            finish(0, 1);
            return true;
        }
        state[index] = State::Open;
        stack.push_back(Frame{index, *object});
        return true;
    };

    if (!enter(document.top(), 0))
        return false;
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.object.count) {
            const Frame done = frame;
            stack.pop_back();
            state[done.index] = State::Closed;
            heights[done.index] = uchar(done.height);
            counts[done.index] = done.count;
            finish(done.height, done.count);
            continue;
        }
        const quint64 child = document.reference(frame.object, frame.next++);
        if (child >= document.objects() || !enter(child, quint64(stack.size())))
            return false;
    }
    return total <= quint64(maximumValues);
}
