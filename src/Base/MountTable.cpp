/*
 * Reads the kernel's mount table and answers questions about it by string work alone. The bytes
 * from read() go through mountPoints(), which gives decoded, cleaned absolute paths, and mountOf()
 * picks from that list. No state is kept between calls, so a caller sees new mounts only by
 * reading again.
 */
#include "Base/MountTable.h"

#include "Base/Text.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <algorithm>

namespace {

// A field of the mount table with the kernel's octal escapes (\040 for a space, \134 for a
// backslash) decoded.
QByteArray unescaped(const QByteArray &field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // The bound makes sure three characters follow the backslash; a shorter or non-octal tail
        // is copied as it stands.
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            if (std::all_of(digits.cbegin(), digits.cend(), [](char d) { return d >= '0' && d <= '7'; })) {
                out.append(char(digits.toInt(nullptr, 8)));
                // Three digits here and the loop's own step pass the whole escape: \040 is octal
                // 40, so one byte of value 32.
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

} // namespace

QByteArray MountTable::read()
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    while (bytes.size() <= Limit) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            return bytes;
        bytes += chunk;
    }
    // Past the limit nothing is returned, since a cut table could lack the mount being looked for.
    return {};
}

QStringList MountTable::mountPoints(const QByteArray &mountInfo)
{
    QStringList points;
    for (const QByteArray &line : mountInfo.split('\n')) {
        // "id parent major:minor root mount-point options ... - type source options"
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 5 || !fields.contains("-"))
            continue;
        const QString point = QFile::decodeName(unescaped(fields.at(4)));
        if (point.startsWith(u'/'))
            points.append(QDir::cleanPath(point));
    }
    return points;
}

QString MountTable::mountOf(const QStringList &mountPoints, const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    for (const QString &point : mountPoints) {
        if (point.size() <= best.size())
            continue;
        // The slash test keeps "/mnt/a" from claiming "/mnt/ab/x". Reading at point.size() stays
        // in range because the path starts with the point but differs from it, so it is longer.
        if (clean == point || (clean.startsWith(point) && clean.at(point.size()) == u'/'))
            best = point;
    }
    return best;
}

QString MountTable::displayName(const QString &mountPoint)
{
    const qsizetype slash = mountPoint.lastIndexOf(u'/');
    // A folder's name may hold anything but a slash and a zero byte.
    QString name = Text::fromOutside(mountPoint.mid(slash + 1));
    for (QChar &c : name) {
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    }
    return name.isEmpty() ? QStringLiteral("/") : name;
}
