#include "Control/Snapshot/SnapshotEncoder.h"

#include <cmath>
#include <limits>

QJsonValue SnapshotEncoder::number(double value)
{
    if (!std::isfinite(value))
        m_failed = true;
    return value;
}

QJsonValue SnapshotEncoder::optionalNumber(const std::optional<double> &value)
{
    return value ? number(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue SnapshotEncoder::counter(quint64 value)
{
    if (value <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(value);
    return double(value);
}
