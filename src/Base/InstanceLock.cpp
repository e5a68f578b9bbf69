/*
 * Takes an advisory lock on a file in the data directory and ties it to an object's lifetime.
 * acquire() pins the directory first, opens the lock file under the pinned path, checks the opened
 * file and only then locks it. An early return closes the descriptor through UniqueFd, and success
 * moves it into the new object.
 */
#include "Base/InstanceLock.h"

#include "Base/Paths.h"
#include "Base/PrivateFile.h"

#include <QtCore/QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString InstanceLock::fileName() { return QStringLiteral("instance.lock"); }

InstanceLock::InstanceLock(UniqueFd descriptor, QString directory)
    : m_descriptor(std::move(descriptor)),
      m_directory(std::move(directory))
{
}

InstanceLock::~InstanceLock()
{
    // An explicit unlock frees the lock even if a forked child still holds a copy of the
    // descriptor; closing alone would not.
    if (m_descriptor)
        ::flock(m_descriptor.get(), LOCK_UN);
}

namespace {

// Why the file at the lock's name cannot be the lock, as people can act on it.
QString refusal(const struct stat &st)
{
    // The tests follow the conditions of acceptable() in the same order, so the last text is right
    // only for a file that failed there on its permission bits.
    const QString name = InstanceLock::fileName();
    if (!S_ISREG(st.st_mode))
        return name + QStringLiteral(" is ") + PrivateFile::kindOf(st.st_mode)
            + QStringLiteral(", not a regular file.");
    if (st.st_uid != ::geteuid())
        return name + QStringLiteral(" belongs to another user.");
    if (st.st_nlink != 1)
        return name + QStringLiteral(" has more than one hard link.");
    return name + QStringLiteral(" can be used by other users; only its owner may have access.");
}

bool acceptable(const struct stat &st)
{
    // The mask 077 covers all group and other bits: mode 0644 leaves 044 and is refused, 0600
    // leaves 0 and passes.
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & 077) == 0;
}

} // namespace

std::unique_ptr<InstanceLock> InstanceLock::acquire(Paths &paths, const QString &directory, CodedError *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = CodedError::file(code);
        return nullptr;
    };

    const auto pinned = paths.pinDataDirectory(directory, error);
    if (!pinned)
        return nullptr;

    // No exclusive create: the file of an earlier launch is reused; its content is never touched.
    const QByteArray path = QFile::encodeName(*pinned + u'/' + fileName());
    // The code stays "no permission" whatever refused the file; the description names the cause.
    const auto refuse = [error](const QString &description) {
        if (error)
            *error = CodedError::file(CodedError::FileWriteNoPermission, description);
        return nullptr;
    };
    // O_NOFOLLOW makes a link at this name fail the open, and O_CLOEXEC keeps the descriptor, and
    // the lock with it, out of programs started later.
    UniqueFd fd(::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CREAT | O_CLOEXEC, 0600));
    if (!fd) {
        // Saved first, because lstat may overwrite errno.
        const int e = errno;
        struct stat entry = {};
        // lstat describes a link itself, so the message can name what stands in the way; otherwise
        // the saved errno explains the failure.
        if (::lstat(path.constData(), &entry) == 0 && !acceptable(entry))
            return refuse(refusal(entry));
        return refuse(fileName() + QStringLiteral(" could not be opened: ") + CodedError::posix(e).description);
    }

    // fstat looks at the opened file rather than the path, so the check covers the very file that
    // gets locked.
    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(CodedError::FileWriteNoPermission);
    if (!acceptable(st))
        return refuse(refusal(st));

    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(CodedError::FileLocking);

    // The constructor is private, which std::make_unique could not call.
    return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(fd), *pinned));
}
