#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

// A small file from outside (a desktop entry, a player's artwork) read whole. Only a regular
// file is read, opened without blocking: a named pipe or a device in its place is refused, never
// waited on.
namespace LinuxRegularFile {

// The file's bytes; none for a missing, special, empty or larger than `maximum` file.
std::optional<QByteArray> read(const QString &path, qint64 maximum);

} // namespace LinuxRegularFile
