/*
 * Keeps the login registration as a single desktop file, whose presence and content are the whole
 * state: nothing is cached, so each query reads the disk again. Registering writes the file,
 * unregistering deletes it, and the status is worked out from its lines. All three take the path
 * from entryPath(), so they act on the same file. Failures come back as coded errors, with a
 * refused permission told apart from the rest.
 */
#include "Platform/Linux/AutostartLoginItem.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <cerrno>

namespace {

// An autostart entry is a few lines; anything larger is not ours to parse.
constexpr qint64 MaximumEntryBytes = 64 * 1024;

// Exec= quoting: the path in double quotes with the characters the format reserves escaped.
QString quotedExec(const QString &path)
{
    QString quoted = path;
    // The backslash must come first: replaced later, it would double the backslashes just put
    // before the other characters. In this order a$b becomes a\$b.
    for (const char *reserved : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1StringView(reserved), QLatin1StringView("\\") + QLatin1StringView(reserved));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

AutostartLoginItem::AutostartLoginItem(QString configHome, QString desktopID, QString executable, QObject *parent)
    : LaunchAtLogin(parent),
      m_configHome(std::move(configHome)),
      m_desktopID(std::move(desktopID)),
      m_executable(std::move(executable))
{
}

QString AutostartLoginItem::entryPath() const
{
    return m_configHome + QStringLiteral("/autostart/") + m_desktopID + QStringLiteral(".desktop");
}

LoginItemStatus AutostartLoginItem::status() const
{
    QFile entry(entryPath());
    // A missing file has size 0 and fails to open, so it ends here as not registered too.
    if (entry.size() > MaximumEntryBytes || !entry.open(QIODevice::ReadOnly))
        return LoginItemStatus::notRegistered;
    const QByteArray text = entry.read(MaximumEntryBytes);
    for (const QByteArray &raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return LoginItemStatus::notRegistered;
    }
    return LoginItemStatus::enabled;
}

std::optional<CodedError> AutostartLoginItem::registerLoginItem()
{
    // An empty configuration folder would turn the path into /autostart at the root of the file
    // system, so it is refused before any folder is made.
    if (m_configHome.isEmpty() || !QDir().mkpath(m_configHome + QStringLiteral("/autostart")))
        return CodedError::file(CodedError::FileWriteNoPermission);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
    // leaves the earlier entry as it was. A successful one replaces the whole entry, including a
    // line that had switched it off.
    QSaveFile entry(entryPath());
    const QByteArray text = QByteArrayLiteral("[Desktop Entry]\nType=Application\nName=Tessaryn\nExec=")
        + quotedExec(m_executable).toUtf8() + QByteArrayLiteral("\nX-GNOME-Autostart-enabled=true\n");
    if (!entry.open(QIODevice::WriteOnly) || entry.write(text) != text.size() || !entry.commit())
        return CodedError::file(entry.error() == QFileDevice::PermissionsError ? CodedError::FileWriteNoPermission
                                                                               : CodedError::FileWriteUnknown);
    return std::nullopt;
}

std::optional<CodedError> AutostartLoginItem::unregisterLoginItem()
{
    QFile entry(entryPath());
    // An entry that is already gone counts as success, so unregistering twice is harmless.
    if (entry.exists() && !entry.remove())
        return CodedError::file(entry.error() == QFileDevice::PermissionsError ? CodedError::FileWriteNoPermission
                                                                               : CodedError::FileWriteUnknown);
    return std::nullopt;
}
