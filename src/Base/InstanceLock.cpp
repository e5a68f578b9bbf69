#include "Base/InstanceLock.h"

#include "Base/MivoPaths.h"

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
    if (m_descriptor)
        ::flock(m_descriptor.get(), LOCK_UN);
}

std::unique_ptr<InstanceLock> InstanceLock::acquire(MivoPaths &paths, const QString &directory, MivoError *error)
{
    const auto fail = [error](int code) {
        if (error)
            *error = MivoError::cocoa(code);
        return nullptr;
    };

    const auto pinned = paths.pinDataDirectory(directory, error);
    if (!pinned)
        return nullptr;

    // No exclusive create: the file of an earlier launch is reused; its content is never touched.
    const QByteArray path = QFile::encodeName(*pinned + u'/' + fileName());
    UniqueFd fd(::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CREAT | O_CLOEXEC, 0600));
    if (!fd)
        return fail(MivoError::FileWriteNoPermission);

    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1
        || (st.st_mode & 077) != 0)
        return fail(MivoError::FileWriteNoPermission);

    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return fail(MivoError::FileLocking);

    return std::unique_ptr<InstanceLock>(new InstanceLock(std::move(fd), *pinned));
}
