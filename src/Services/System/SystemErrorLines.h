#pragma once

#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <initializer_list>
#include <optional>

// The system controller's current problems, one line per key, in the keys' order.
class SystemErrorLines final
{
public:
    void set(const QString &key, const std::optional<QString> &message);
    void clear() { m_lines.clear(); }
    // Every line; none without a problem.
    std::optional<QString> joined() const;
    // The problems of reading and writing the hardware: every line but the outcome of a
    // permission request, which says nothing about the devices.
    std::optional<QString> hardware() const;
    // The lines of the given keys that are set, in the order given.
    QStringList lines(std::initializer_list<const char *> keys) const;

private:
    // QMap keeps its keys in ascending order, which is the order of the lines.
    QMap<QString, QString> m_lines;
};
