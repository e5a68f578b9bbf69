#pragma once

#include "Base/Json.h"

#include <QtCore/QJsonValue>

#include <optional>

// Encodes the values of the state snapshot's members and remembers whether any could not be
// encoded, in which case the snapshot is refused whole rather than sent with a replaced value.
class SnapshotEncoder final
{
public:
    // A record or a list of records in its control-reply form: dates as ISO 8601 texts.
    // Undefined, which leaves the member out, when it cannot be encoded.
    template<class T> QJsonValue record(const T &value)
    {
        QJsonValue encoded;
        if (Json::encodeValue(value, &encoded, Json::DateStyle::ISO8601))
            return encoded;
        fail();
        return QJsonValue(QJsonValue::Undefined);
    }

    // A number, which must be finite.
    QJsonValue number(double value);
    // A number, or null for none.
    QJsonValue optionalNumber(const std::optional<double> &value);
    // A count: an integer while it fits one, else a (finite) double.
    static QJsonValue counter(quint64 value);

    void fail() { m_failed = true; }
    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};
