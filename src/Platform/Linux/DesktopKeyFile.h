#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <optional>

// A desktop entry or a mime-apps list: "[Group]" headers and "Key=Value" lines. Files come from
// anywhere on the disk, so reading is bounded and parsing is one linear pass that keeps the
// first value of a repeated key.
class DesktopKeyFile
{
public:
    // Larger than any real desktop entry or mime-apps list.
    static constexpr qint64 MaximumBytes = 256 * 1024;

    // None for a file that is missing, not regular, empty or too large.
    static std::optional<DesktopKeyFile> read(const QString &path);
    static DesktopKeyFile parse(QByteArrayView bytes);

    // The value as written (escapes \s \n \t \r \\ resolved); empty when missing.
    QString value(const QString &group, const QString &key) const;
    bool boolean(const QString &group, const QString &key) const
    {
        return value(group, key) == QLatin1StringView("true");
    }

private:
    QHash<QString, QHash<QString, QString>> m_groups;
};
