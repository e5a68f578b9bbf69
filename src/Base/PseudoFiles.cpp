/*
 * Asks statfs which file system holds the path and compares its magic number with a fixed list of
 * kernel file systems.
 */
#include "Base/PseudoFiles.h"

#include <QtCore/QFile>

#include <linux/magic.h>
#include <sys/vfs.h>

bool PseudoFiles::isPseudoFile(const QString &path)
{
    struct statfs fs = {};
    // A path that cannot be queried, such as a missing one, counts as pseudo.
    if (::statfs(QFile::encodeName(path).constData(), &fs) != 0)
        return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}
