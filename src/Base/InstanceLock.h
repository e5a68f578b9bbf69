#pragma once

#include "Base/CodedError.h"
#include "Base/UniqueFd.h"

#include <QtCore/QString>

#include <memory>

class Paths;

// Lets one running copy of Tessaryn use a data directory. Holds an advisory whole-file lock on
// "instance.lock" for as long as the object lives; the system drops it when the process ends,
// however it ends, so a crash never leaves a stale lock behind.
class InstanceLock final
{
public:
    // Pins the data directory (so every later file lands in the locked directory), opens or
    // creates the lock file and takes the lock without waiting. Fails with FileLocking when
    // another process holds it, FileWriteNoPermission when the file is unsafe, or the pinning
    // error. No descriptor stays open after a failure.
    static std::unique_ptr<InstanceLock> acquire(Paths &paths, const QString &directory, CodedError *error = nullptr);
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

    static QString fileName();
    // The pinned directory the lock guards.
    QString directory() const { return m_directory; }

private:
    InstanceLock(UniqueFd descriptor, QString directory);

    UniqueFd m_descriptor;
    QString m_directory;
};
