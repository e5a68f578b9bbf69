#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

// What a player's scripting definition offers: its properties by class ("application:player
// position", true when it may be written) and its command names. Read once per player; any
// failure leaves it empty, so nothing is read or offered by script.
class MediaDefinition final
{
public:
    // Files of this many bytes or more are not read.
    static constexpr qsizetype MaximumBytes = 2'097'152;

    MediaDefinition() = default;
    // The definition file at `path` (none: an empty definition).
    static MediaDefinition fromFile(const std::optional<QString> &path);
    // The definition in `bytes`; a malformed document gives an empty one.
    static MediaDefinition parse(const QByteArray &bytes);

    // The key is present, whatever its access.
    bool has(const QString &className, const QString &property) const;
    bool writable(const QString &className, const QString &property) const;
    bool hasCommand(const QString &name) const { return m_commands.contains(name); }
    bool isEmpty() const { return m_properties.isEmpty() && m_commands.isEmpty(); }

private:
    QHash<QString, bool> m_properties;
    QSet<QString> m_commands;
};
