#pragma once

#include <QtCore/QString>

// The kernel's pseudo file systems (/proc, /sys, debugfs and the like) show many entries as
// regular files, but reading one reads process memory or kernel state, may block or never end.
// A file a user hands over is only taken when it is stored on a real file system.
namespace PseudoFiles {

// True when the path lies on such a file system, or when that cannot be told.
bool isPseudoFile(const QString &path);

} // namespace PseudoFiles
