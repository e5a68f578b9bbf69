#include "Base/PrivateFile.h"

#include "Base/UniqueFd.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int currentErrno() { return errno > 0 ? errno : EIO; }

// The parts of a temporary file's name: "." + target + "." + UUID + ".tmp".
constexpr char16_t TemporaryPrefix = u'.';
constexpr char16_t TemporarySeparator = u'.';
constexpr QStringView TemporarySuffix = u".tmp";
// What the control descriptor's write named its temporary file before it used temporaryFileName():
// this + UUID + ".tmp". Only recognised, so that what such a write left is swept too.
constexpr QStringView EarlierControlTemporaryPrefix = u".control-";
constexpr qsizetype UuidTextLength = 36;

QString newUuidText() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Text as newUuidText() gives it: upper-case hexadecimal digits in groups of 8-4-4-4-12, of a
// random UUID (version 4, variant 10).
bool isUuidText(QStringView text)
{
    if (text.size() != UuidTextLength)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return text[14] == u'4' && QStringView(u"89AB").contains(text[19]);
}

// Writes every byte, resuming after partial writes and signals.
int writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return currentErrno();
        }
        data += n;
        left -= n;
    }
    return 0;
}

} // namespace

// Writes the bytes into a freshly created file, flushes them to disk and closes it.
std::optional<PrivateFile::Failure> PrivateFile::fillAndClose(UniqueFd &file, const QByteArray &bytes,
                                                              const std::function<int(Step)> &injected)
{
    int e = injected(Step::Write);
    if (e == 0)
        e = writeAll(file.get(), bytes);
    if (e != 0)
        return Failure{Step::Write, e};
    e = injected(Step::Synchronize);
    if (e == 0 && ::fsync(file.get()) != 0)
        e = currentErrno();
    if (e != 0)
        return Failure{Step::Synchronize, e};
    e = injected(Step::Close);
    if (e == 0)
        e = file.close();
    if (e != 0)
        return Failure{Step::Close, e};
    return std::nullopt;
}

QString PrivateFile::temporaryFileName(const QString &targetName)
{
    return TemporaryPrefix + targetName + TemporarySeparator + newUuidText() + TemporarySuffix;
}

bool PrivateFile::isTemporaryFileName(QStringView name)
{
    if (!name.startsWith(TemporaryPrefix) || !name.endsWith(TemporarySuffix))
        return false;
    const QStringView body = name.chopped(TemporarySuffix.size());
    if (body.size() < UuidTextLength || !isUuidText(body.right(UuidTextLength)))
        return false;
    const QStringView head = body.chopped(UuidTextLength); // "." + target + "."
    if (head == EarlierControlTemporaryPrefix)
        return true;
    return head.size() >= 3 && head.endsWith(TemporarySeparator) && !head.contains(u'/');
}

QStringList PrivateFile::removeStaleFiles(const QString &directory,
                                          const std::function<bool(QStringView name)> &isStale)
{
    QStringList removed;
    // Links are not followed, not even at the directory itself.
    UniqueFd dir(::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir || !isStale)
        return removed;

    // The names first, then the removals, so that the listing never sees its own changes.
    QList<QByteArray> candidates;
    {
        // The listing takes a descriptor of its own; `dir` stays for the calls below.
        const int listed = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
        if (listed < 0)
            return removed;
        DIR *stream = ::fdopendir(listed);
        if (!stream) {
            ::close(listed);
            return removed;
        }
        while (const dirent *entry = ::readdir(stream)) {
            const QByteArray encoded(entry->d_name);
            const QString name = QFile::decodeName(encoded);
            // A name that does not decode exactly is none of ours.
            if (QFile::encodeName(name) == encoded && isStale(name))
                candidates.append(encoded);
        }
        ::closedir(stream);
    }

    const uid_t user = ::geteuid();
    for (const QByteArray &encoded : std::as_const(candidates)) {
        struct stat st = {};
        if (::fstatat(dir.get(), encoded.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != user)
            continue;
        if (::unlinkat(dir.get(), encoded.constData(), 0) == 0)
            removed.append(QFile::decodeName(encoded));
    }
    removed.sort();
    return removed;
}

QStringList PrivateFile::removeStaleTemporaries(const QString &directory)
{
    return removeStaleFiles(directory, isTemporaryFileName);
}

QString PrivateFile::directoryOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

QString PrivateFile::nameOf(const QString &path) { return path.mid(path.lastIndexOf(u'/') + 1); }

CodedError PrivateFile::posixError(int errnoValue) { return CodedError::posix(errnoValue > 0 ? errnoValue : EIO); }

int PrivateFile::createDirectories(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString prefix;
    for (const QString &part : parts) {
        if (!prefix.isEmpty() || path.startsWith(u'/'))
            prefix += u'/';
        prefix += part;
        if (::mkdir(QFile::encodeName(prefix).constData(), 0700) != 0 && errno != EEXIST)
            return currentErrno();
    }
    return 0;
}

int PrivateFile::synchronizeDirectory(int directoryFd)
{
    if (::fsync(directoryFd) == 0)
        return 0;
    // File systems that cannot flush a directory say so with EINVAL; there is nothing to wait for.
    return errno == EINVAL ? 0 : currentErrno();
}

std::optional<PrivateFile::Failure> PrivateFile::replace(const QByteArray &bytes, const QString &targetPath,
                                                         const QString &temporaryName, const FaultInjector &inject)
{
    const QByteArray directory = QFile::encodeName(directoryOf(targetPath));
    // Every step works relative to one open directory, so the temporary file, the rename and the
    // directory flush all act on the same directory even if its path changes meanwhile.
    UniqueFd dir(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return Failure{Step::CreateTemporary, currentErrno()};
    return replaceAt(dir.get(), bytes, QFile::encodeName(nameOf(targetPath)), QFile::encodeName(temporaryName), inject);
}

std::optional<PrivateFile::Failure> PrivateFile::replaceAt(int directoryFd, const QByteArray &bytes,
                                                           const QByteArray &name, const QByteArray &temporary,
                                                           const FaultInjector &inject)
{
    const auto injected = [&](Step step) { return inject ? inject(step) : 0; };
    if (const int e = injected(Step::CreateTemporary))
        return Failure{Step::CreateTemporary, e};
    UniqueFd file(
        ::openat(directoryFd, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Failure{Step::CreateTemporary, currentErrno()};

    // From here on the temporary file exists; whatever fails removes it and leaves the target.
    const auto fail = [&](Step step, int error) {
        file.reset();
        ::unlinkat(directoryFd, temporary.constData(), 0);
        return Failure{step, error};
    };

    if (const auto failed = fillAndClose(file, bytes, injected))
        return fail(failed->step, failed->error);

    int e = injected(Step::Rename);
    if (e == 0 && ::renameat(directoryFd, temporary.constData(), directoryFd, name.constData()) != 0)
        e = currentErrno();
    if (e != 0)
        return fail(Step::Rename, e);

    // Without this a crash could bring back the old target after we reported success.
    e = injected(Step::SynchronizeDirectory);
    if (e == 0)
        e = synchronizeDirectory(directoryFd);
    if (e != 0)
        return Failure{Step::SynchronizeDirectory, e};
    return std::nullopt;
}

UniqueFd PrivateFile::openPrivateDirectory(const QString &path, CodedError *error)
{
    UniqueFd dir(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        if (error)
            *error = posixError(currentErrno());
        return dir;
    }
    struct stat st = {};
    if (::fstat(dir.get(), &st) != 0) {
        if (error)
            *error = posixError(currentErrno());
        return UniqueFd();
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        if (error)
            *error = CodedError::file(CodedError::FileWriteNoPermission);
        return UniqueFd();
    }
    return dir;
}

bool PrivateFile::writeAt(int directoryFd, const QString &name, const QByteArray &bytes, CodedError *error,
                          const FaultInjector &inject)
{
    const auto failure = replaceAt(directoryFd, bytes, QFile::encodeName(name),
                                   QFile::encodeName(temporaryFileName(name)), inject);
    if (!failure)
        return true;
    if (error)
        *error = posixError(failure->error);
    return false;
}

std::optional<PrivateFile::Failure> PrivateFile::create(const QByteArray &bytes, const QString &path,
                                                        const FaultInjector &inject)
{
    const auto injected = [&](Step step) { return inject ? inject(step) : 0; };
    const QByteArray directory = QFile::encodeName(directoryOf(path));
    const QByteArray name = QFile::encodeName(nameOf(path));

    UniqueFd dir(::open(directory.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return Failure{Step::CreateTemporary, currentErrno()};
    if (const int e = injected(Step::CreateTemporary))
        return Failure{Step::CreateTemporary, e};
    UniqueFd file(::openat(dir.get(), name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file)
        return Failure{Step::CreateTemporary, currentErrno()};

    // A partial copy is worse than none: it would pass for the preserved original.
    const auto fail = [&](Step step, int error) {
        file.reset();
        ::unlinkat(dir.get(), name.constData(), 0);
        return Failure{step, error};
    };
    if (const auto failed = fillAndClose(file, bytes, injected))
        return fail(failed->step, failed->error);
    // The copy must be on disk before the caller goes on to overwrite the original.
    int e = injected(Step::SynchronizeDirectory);
    if (e == 0)
        e = synchronizeDirectory(dir.get());
    if (e != 0)
        return Failure{Step::SynchronizeDirectory, e};
    return std::nullopt;
}

int PrivateFile::moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray destination = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, destination.constData(), RENAME_NOREPLACE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return currentErrno();
        // A file system without the flag: a hard link under the new name also fails when the
        // name exists, and only then is the old name removed. Directories cannot take this road.
        if (::link(source.constData(), destination.constData()) != 0)
            return currentErrno();
        if (::unlink(source.constData()) != 0) {
            const int e = currentErrno();
            ::unlink(destination.constData());
            return e;
        }
    }
    // Flush the move before the caller writes a new file under the old name. A failed flush is
    // not reported: the move has happened, and a rename loses no data whichever name a crash
    // leaves, so where the file now is matters more to the caller.
    UniqueFd dir(::open(QFile::encodeName(directoryOf(to)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        synchronizeDirectory(dir.get());
    return 0;
}

bool PrivateFile::write(const QByteArray &bytes, const QString &targetPath, CodedError *error)
{
    const auto failure = replace(bytes, targetPath, temporaryFileName(nameOf(targetPath)));
    if (!failure)
        return true;
    if (error)
        *error = posixError(failure->error);
    return false;
}

PrivateFile::ReadResult PrivateFile::read(const QString &path, const ReadLimits &limits)
{
    return readFrom(AT_FDCWD, QFile::encodeName(path), limits);
}

PrivateFile::ReadResult PrivateFile::readAt(int directoryFd, const QString &name, const ReadLimits &limits)
{
    return readFrom(directoryFd, QFile::encodeName(name), limits);
}

PrivateFile::ReadResult PrivateFile::readFrom(int directoryFd, const QByteArray &path, const ReadLimits &limits)
{
    ReadResult result;
    // Non-blocking so that a named pipe planted at the path cannot stall the open.
    UniqueFd fd(::openat(directoryFd, path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        result.error = currentErrno();
        result.status = result.error == ENOENT ? ReadStatus::Missing : ReadStatus::OpenFailed;
        // A link at the name is refused by the open; it is named as what it is, as a folder or a
        // pipe is, rather than by the open's "too many levels of symbolic links".
        struct stat link = {};
        if (result.error == ELOOP && ::fstatat(directoryFd, path.constData(), &link, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISLNK(link.st_mode)) {
            result.mode = link.st_mode;
            result.status = ReadStatus::NotRegular;
        }
        return result;
    }

    struct stat st = {};
    if (::fstat(fd.get(), &st) != 0) {
        result.error = currentErrno();
        result.status = ReadStatus::StatusFailed;
        return result;
    }
    result.mode = st.st_mode;
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadStatus::NotRegular;
        return result;
    }
    result.size = qint64(st.st_size);
    if (limits.requirePrivate && (st.st_uid != ::geteuid() || st.st_nlink != 1 || (st.st_mode & 077) != 0)) {
        result.status = ReadStatus::NotPrivate;
        return result;
    }
    if (result.size > limits.maximumSize) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    if (limits.makePrivate && (st.st_mode & 07777) != 0600) {
        if (::fchmod(fd.get(), 0600) != 0) {
            result.error = currentErrno();
            result.status = ReadStatus::NotPrivate;
            return result;
        }
        result.wasReadableByOthers = (st.st_mode & 077) != 0;
    }

    // One byte past the limit tells a file that grew after fstat from one that fits exactly.
    const qint64 capacity = limits.maximumSize + 1;
    QByteArray bytes;
    bytes.resize(qsizetype(qMin(capacity, result.size + 1)));
    qint64 total = 0;
    while (total < capacity) {
        if (total == bytes.size())
            bytes.resize(qsizetype(qMin(capacity, qint64(bytes.size()) * 2)));
        const ssize_t n = ::read(fd.get(), bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            result.error = currentErrno();
            result.status = ReadStatus::ReadFailed;
            return result;
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > limits.maximumSize) {
        result.status = ReadStatus::TooLarge;
        return result;
    }
    bytes.truncate(qsizetype(total));
    result.bytes = std::move(bytes);
    result.status = ReadStatus::Read;
    return result;
}

QString PrivateFile::kindOf(unsigned mode)
{
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    return QStringLiteral("not a regular file");
}

CodedError PrivateFile::readError(const ReadResult &result)
{
    switch (result.status) {
    case ReadStatus::Missing:
    case ReadStatus::OpenFailed:
    case ReadStatus::StatusFailed:
    case ReadStatus::ReadFailed:
        return posixError(result.error ? result.error : EIO);
    case ReadStatus::TooLarge:
        return CodedError::file(CodedError::FileReadTooLarge);
    case ReadStatus::NotRegular:
        return CodedError::file(CodedError::FileReadCorruptFile,
                                QStringLiteral("The file couldn’t be opened because it is ") + kindOf(result.mode)
                                    + u'.');
    case ReadStatus::NotPrivate:
    case ReadStatus::Read:
        break;
    }
    return CodedError::file(CodedError::FileReadCorruptFile);
}
