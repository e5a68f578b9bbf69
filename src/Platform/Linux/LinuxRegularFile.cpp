/*
 * Opens the path once and takes every decision from that descriptor, so the file that was checked
 * is the file that is read. The size from fstat fixes the buffer, and a loop fills it.
 */
#include "Platform/Linux/LinuxRegularFile.h"

#include "Base/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::optional<QByteArray> LinuxRegularFile::read(const QString &path, qint64 maximum)
{
    const QByteArray encoded = path.toLocal8Bit();
    // A NUL inside the path would end the C string early and open another, shorter path.
    if (encoded.isEmpty() || encoded.contains('\0'))
        return std::nullopt;
    UniqueFd fd(::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.isValid())
        return std::nullopt;
    struct stat info
    { };
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || info.st_size > maximum)
        return std::nullopt;
    QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + filled, size_t(bytes.size() - filled));
        // A signal interrupted the call before any byte came, so the same read is repeated.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is an early end of the file; any other error also keeps the bytes read so far.
        if (got <= 0)
            break;
        filled += got;
    }
    // A file that shrank meanwhile is what it is now; one that is empty is nothing.
    bytes.truncate(filled);
    return bytes.isEmpty() ? std::nullopt : std::optional(bytes);
}
