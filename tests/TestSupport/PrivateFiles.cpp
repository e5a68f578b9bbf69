/*
 * Makes and inspects files for tests through POSIX calls, so modes come out exactly as asked and
 * the queries see a symbolic link itself. A failed write or change is a fatal gtest failure, which
 * leaves only the helper and not the calling test; the readers return an empty or sentinel value
 * instead. FileSizeLimit changes process-wide state and restores it on destruction.
 */
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFiles {

Paths::Environment environment(QMap<QByteArray, QByteArray> variables, QString userDataDirectory)
{
    Paths::Environment env;
    // The closures own copies, so the environment outlives the arguments. A variable set to empty
    // is still found; only an absent one gives nullopt.
    env.variable = [variables](const char *name) -> std::optional<QByteArray> {
        const auto it = variables.constFind(QByteArray(name));
        if (it == variables.constEnd())
            return std::nullopt;
        return *it;
    };
    env.userDataDirectory = [userDataDirectory] { return userDataDirectory; };
    return env;
}

void writeFile(const QString &path, const QByteArray &bytes, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    // The umask filters the mode given to open, and an existing file keeps its old one: under
    // umask 022 a requested 0666 would end as 0644.
    ASSERT_EQ(::fchmod(fd, mode), 0);
    ::close(fd);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void makeDirectory(const QString &path, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::mkdir(encoded.constData(), 0700), 0) << path.toStdString();
    setMode(path, mode);
}

void setMode(const QString &path, mode_t mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    ASSERT_EQ(::chmod(encoded.constData(), mode), 0) << path.toStdString();
}

void setOwner(const QString &path, uid_t uid)
{
    const QByteArray encoded = QFile::encodeName(path);
    // Changes a link itself, not its target; a group of -1 leaves the group as it is.
    ASSERT_EQ(::lchown(encoded.constData(), uid, gid_t(-1)), 0) << path.toStdString();
}

mode_t modeOf(const QString &path)
{
    struct stat st = {};
    const QByteArray encoded = QFile::encodeName(path);
    if (::lstat(encoded.constData(), &st) != 0)
        return mode_t(-1);
    // Drops the file type bits: 0100600 for a regular file becomes 0600.
    return st.st_mode & 07777;
}

bool isSymbolicLink(const QString &path)
{
    struct stat st = {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::lstat(encoded.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool exists(const QString &path)
{
    struct stat st = {};
    const QByteArray encoded = QFile::encodeName(path);
    return ::lstat(encoded.constData(), &st) == 0;
}

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &m_previous) != 0)
        return;
    // Ignored before the limit drops, since the signal's default action ends the process.
    m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    m_handlerChanged = true;
    struct rlimit limited = m_previous;
    // Only the soft limit moves, as raising a lowered hard limit again needs privilege.
    limited.rlim_cur = bytes;
    m_active = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    if (m_active)
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
    if (m_handlerChanged)
        std::signal(SIGXFSZ, m_previousHandler);
}

} // namespace PrivateFiles
