/*
 * Turns the bytes of a key file into a table of groups, keys and values, and looks values up in
 * it. read() passes the size limit on and gives what it gets to parse(), which walks the lines
 * once. Each value is decoded and unescaped as it is stored, so value() is a plain lookup.
 */
#include "Platform/Linux/DesktopKeyFile.h"

#include "Platform/Linux/LinuxRegularFile.h"

namespace {

QString unescapedDesktopValue(const QString &raw)
{
    if (!raw.contains(QLatin1Char('\\')))
        return raw;
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and stays; the test also keeps the
        // `++i` below in range.
        if (raw[i] != u'\\' || i + 1 >= raw.size()) {
            out.append(raw[i]);
            continue;
        }
        switch (raw[++i].unicode()) {
        case u's':
            out.append(u' ');
            break;
        case u'n':
            out.append(u'\n');
            break;
        case u't':
            out.append(u'\t');
            break;
        case u'r':
            out.append(u'\r');
            break;
        case u'\\':
            out.append(u'\\');
            break;
        // Other escapes (a list's "\;") belong to the value's own format.
        default:
            out.append(u'\\');
            out.append(raw[i]);
            break;
        }
    }
    return out;
}

} // namespace

std::optional<DesktopKeyFile> DesktopKeyFile::read(const QString &path)
{
    const std::optional<QByteArray> bytes = LinuxRegularFile::read(path, MaximumBytes);
    if (!bytes)
        return std::nullopt;
    return parse(*bytes);
}

DesktopKeyFile DesktopKeyFile::parse(QByteArrayView bytes)
{
    DesktopKeyFile file;
    // Points into `m_groups`, and is replaced by the very statement that can add a group, so
    // growth of the table never leaves it dangling.
    QHash<QString, QString> *group = nullptr;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = bytes.sliced(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // A lone "[" also ends in "[", so the length here is never negative. A repeated header
            // goes on filling the same group; a malformed one drops the lines up to the next
            // header.
            group = line.back() == ']' ? &file.m_groups[QString::fromUtf8(line.sliced(1, line.size() - 2))] : nullptr;
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!group || equals <= 0)
            continue;
        const QString key = QString::fromUtf8(line.first(equals).trimmed());
        // Trimmed before unescaping, so a leading "\s" survives as a space.
        if (!group->contains(key))
            group->insert(key, unescapedDesktopValue(QString::fromUtf8(line.sliced(equals + 1).trimmed())));
    }
    return file;
}

QString DesktopKeyFile::value(const QString &group, const QString &key) const
{
    const auto found = m_groups.constFind(group);
    return found == m_groups.constEnd() ? QString() : found->value(key);
}
