/*
 * Keeps at most one problem text per key and joins the texts into lines on request. Setting a key
 * again replaces its text, and setting it without a message removes the line, so callers report
 * success and failure through the same call.
 */
#include "Services/System/SystemErrorLines.h"

void SystemErrorLines::set(const QString &key, const std::optional<QString> &message)
{
    if (message)
        m_lines.insert(key, *message);
    else
        m_lines.remove(key);
}

std::optional<QString> SystemErrorLines::joined() const
{
    if (m_lines.isEmpty())
        return std::nullopt;
    return QStringList(m_lines.values()).join(u'\n');
}

std::optional<QString> SystemErrorLines::hardware() const
{
    QStringList lines;
    for (auto it = m_lines.cbegin(); it != m_lines.cend(); ++it) {
        // These two keys must match the ones the permission requests use.
        if (it.key() != QLatin1StringView("bluetoothAccess") && it.key() != QLatin1StringView("focusAccess"))
            lines.append(it.value());
    }
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(u'\n');
}

QStringList SystemErrorLines::lines(std::initializer_list<const char *> keys) const
{
    QStringList found;
    for (const char *key : keys) {
        const auto line = m_lines.constFind(QLatin1StringView(key));
        if (line != m_lines.cend())
            found.append(line.value());
    }
    return found;
}
