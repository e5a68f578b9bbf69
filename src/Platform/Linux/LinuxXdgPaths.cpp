/*
 * Turns environment variables into ordered lists of folders and files, the user's own before the
 * system's. Nothing is looked up on disk, so entries may name things that do not exist.
 * mimeAppsLists() builds its last part from applicationFolders() and so keeps that order.
 */
#include "Platform/Linux/LinuxXdgPaths.h"

#include <QtCore/QDir>

namespace {

QString xdgHomeFolder(const QProcessEnvironment &environment, const char *variable, const char *underHome)
{
    // With XDG_DATA_HOME unset and HOME at /home/a this gives /home/a/.local/share. When neither
    // is absolute the result is empty, and the callers then leave the user's entry out.
    const QString set = environment.value(QString::fromLatin1(variable));
    if (QDir::isAbsolutePath(set))
        return set;
    const QString home = environment.value(QStringLiteral("HOME"));
    return QDir::isAbsolutePath(home) ? home + QLatin1Char('/') + QLatin1StringView(underHome) : QString();
}

QStringList xdgFolderList(const QProcessEnvironment &environment, const char *variable, const char *fallback)
{
    QString set = environment.value(QString::fromLatin1(variable));
    // The fallback replaces only an unset or empty variable. One that holds nothing but relative
    // entries gives an empty list.
    if (set.isEmpty())
        set = QString::fromLatin1(fallback);
    QStringList folders;
    for (const QString &folder : set.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // A repeated folder keeps its first, stronger place: "/usr/share:data:/usr/share" gives
        // /usr/share once.
        if (QDir::isAbsolutePath(folder) && !folders.contains(folder))
            folders.append(folder);
    }
    return folders;
}

} // namespace

QStringList LinuxXdgPaths::applicationFolders(const QProcessEnvironment &environment)
{
    QStringList folders;
    if (const QString home = xdgHomeFolder(environment, "XDG_DATA_HOME", ".local/share"); !home.isEmpty())
        folders.append(home + QStringLiteral("/applications"));
    for (const QString &data : xdgFolderList(environment, "XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
        folders.append(data + QStringLiteral("/applications"));
    return folders;
}

QStringList LinuxXdgPaths::mimeAppsLists(const QProcessEnvironment &environment)
{
    QStringList lists;
    if (const QString home = xdgHomeFolder(environment, "XDG_CONFIG_HOME", ".config"); !home.isEmpty())
        lists.append(home + QStringLiteral("/mimeapps.list"));
    for (const QString &config : xdgFolderList(environment, "XDG_CONFIG_DIRS", "/etc/xdg"))
        lists.append(config + QStringLiteral("/mimeapps.list"));
    // Within each folder mimeapps.list stands before defaults.list, so it prevails for a reader
    // that takes the first match.
    for (const QString &folder : applicationFolders(environment)) {
        lists.append(folder + QStringLiteral("/mimeapps.list"));
        lists.append(folder + QStringLiteral("/defaults.list"));
    }
    return lists;
}
