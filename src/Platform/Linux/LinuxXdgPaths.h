#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

// The XDG base folders, read from the given environment with the standard defaults; relative
// entries are ignored as the standard asks.
namespace LinuxXdgPaths {

// $XDG_DATA_HOME/applications first, then each $XDG_DATA_DIRS/applications.
QStringList applicationFolders(const QProcessEnvironment &environment);
// The mime-apps lists in their order of precedence (user configuration first).
QStringList mimeAppsLists(const QProcessEnvironment &environment);

} // namespace LinuxXdgPaths
