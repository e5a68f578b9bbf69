/*
 * Works out the data directory, checks the owner and permissions of it and its ancestors, and
 * fixes it for the rest of the process. The path comes from the override variable, with a tilde
 * expanded and dots resolved, or else from the user data directory plus a folder name.
 * pinDataDirectory() prepares the path, resolves its links, prepares the result again and stores
 * it; from then on dataDirectory() returns the stored path. That path is the only state that
 * changes, and m_pinLock guards it. Failures come back as false or an empty optional, with the
 * reason in an optional CodedError.
 */
#include "Base/Paths.h"

#include "Base/UniqueFd.h"

#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int DirectoryFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

// A refused call keeps the "no permission" code and carries the system's reason for it.
CodedError noPermission(int errnoValue)
{
    return CodedError::file(CodedError::FileWriteNoPermission,
                            QString::fromLocal8Bit(std::strerror(errnoValue != 0 ? errnoValue : EACCES)));
}

// A folder that another user could change is refused before anything is written to it.
CodedError notPrivate()
{
    return CodedError::file(CodedError::FileWriteNoPermission,
                            QStringLiteral("The data folder or a folder above it can be changed by another user."));
}

// The result is false whatever the error, so a caller can report and leave in one statement; a
// null `error` drops the reason.
bool fail(CodedError *error, CodedError value)
{
    if (error)
        *error = std::move(value);
    return false;
}

std::optional<QString> passwordHome(const struct passwd *entry)
{
    if (!entry || !entry->pw_dir)
        return std::nullopt;
    return QFile::decodeName(entry->pw_dir);
}

// An empty name looks up the effective user. The entry's strings lie in `buffer`, so the home must
// be decoded into a QString before this returns. sysconf() may give -1 for "no fixed limit", hence
// the fallback size.
std::optional<QString> userHome(const QByteArray &user)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry = {};
    struct passwd *found = nullptr;
    if (user.isEmpty())
        ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    else
        ::getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found);
    return passwordHome(found);
}

// "~" and "~/rest" take the home directory, "~name" and "~name/rest" that user's home; an
// unknown user leaves the text as it is, like the shell.
QString expandTilde(const QString &path, const Paths::Environment &environment)
{
    if (!path.startsWith(u'~'))
        return path;
    qsizetype slash = path.indexOf(u'/');
    if (slash < 0)
        slash = path.size();
    // For "~ann/docs" the slash is at 4, so the user is "ann" and the rest below is "/docs"; for a
    // bare "~" both are empty.
    const QString user = path.mid(1, slash - 1);
    std::optional<QString> home;
    if (user.isEmpty()) {
        if (const auto variable = environment.variable("HOME"); variable && !variable->isEmpty())
            home = QFile::decodeName(*variable);
        else
            home = userHome({});
    } else {
        home = userHome(QFile::encodeName(user));
    }
    if (!home)
        return path;
    QString expanded = *home;
    while (expanded.size() > 1 && expanded.endsWith(u'/'))
        expanded.chop(1);
    const QString rest = path.mid(slash);
    // With "/" as the home, joining would give "//docs" for "~/docs".
    if (expanded == QLatin1StringView("/") && rest.startsWith(u'/'))
        return rest;
    return expanded + rest;
}

// Resolves "." and ".." lexically on an absolute path; ".." of the root is the root.
QString standardized(const QString &absolutePath)
{
    QStringList parts;
    // "/a/./b/../c" becomes "/a/c". No link is looked up, so ".." drops the name before it even
    // where that name is a link.
    for (const QString &part : absolutePath.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1StringView("."))
            continue;
        if (part == QLatin1StringView("..")) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return u'/' + parts.join(u'/');
}

bool sameFile(const struct stat &a, const struct stat &b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

} // namespace

Paths::Environment Paths::Environment::system()
{
    Environment environment;
    environment.variable = [](const char *name) -> std::optional<QByteArray> {
        // Unset and set-but-empty must stay apart: an empty override is a configuration error,
        // while an unset one means the default folder.
        if (!qEnvironmentVariableIsSet(name))
            return std::nullopt;
        return qgetenv(name);
    };
    environment.userDataDirectory = [] {
        return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation).value(0);
    };
    return environment;
}

Paths::Paths(BundleInfo bundle, Environment environment)
    : m_bundle(std::move(bundle)),
      m_environment(std::move(environment))
{
}

QString Paths::configurationErrorText()
{
    return QStringLiteral("TESSARYN_DATA_DIR must be an absolute local directory path.");
}

QString Paths::defaultFolderName() { return QStringLiteral("Tessaryn"); }

QString Paths::developmentFolderName() { return QStringLiteral("Tessaryn Development"); }

std::optional<QString> Paths::dataDirectoryConfigurationError() const
{
    const auto raw = m_environment.variable(DataDirectoryVariable);
    if (!raw)
        return std::nullopt;
    // The slash test comes after the expansion, so "~/data" passes, while "~name" for an unknown
    // user stays unexpanded and is refused like any relative path.
    if (raw->isEmpty() || raw->contains('\0') || !expandTilde(QFile::decodeName(*raw), m_environment).startsWith(u'/'))
        return configurationErrorText();
    return std::nullopt;
}

bool Paths::isDevelopment() const
{
    return m_bundle.isDevelopmentBuild() || m_environment.variable(DataDirectoryVariable).has_value();
}

std::optional<QString> Paths::overridePath() const
{
    const auto raw = m_environment.variable(DataDirectoryVariable);
    // A malformed override counts as none here, so dataDirectory() still has a path to give.
    // isDevelopment() stays true in that case, which makes it the development folder and not the
    // default one.
    if (!raw || dataDirectoryConfigurationError())
        return std::nullopt;
    return standardized(expandTilde(QFile::decodeName(*raw), m_environment));
}

QString Paths::dataDirectory() const
{
    {
        // The lock covers only the look at the pin and is released before the environment's
        // functions are called.
        std::lock_guard guard(m_pinLock);
        if (m_pinned)
            return *m_pinned;
    }
    if (const auto path = overridePath())
        return *path;
    QString base = m_environment.userDataDirectory();
    while (base.size() > 1 && base.endsWith(u'/'))
        base.chop(1);
    return base + u'/' + (isDevelopment() ? developmentFolderName() : defaultFolderName());
}

bool Paths::preparePrivateDirectory(const QString &directory, CodedError *error) const
{
    // A malformed override blocks every directory, not just one derived from it, so nothing is
    // written to the fallback folder by mistake.
    if (dataDirectoryConfigurationError() || !directory.startsWith(u'/'))
        return fail(error, CodedError::file(CodedError::FileWriteInvalidFileName));

    // Missing ancestors are created too, and an existing directory passes untouched; the checks
    // below decide whether it will do.
    if (const int e = PrivateFile::createDirectories(directory))
        return fail(error, PrivateFile::posixError(e));

    // No-follow: a last component that is a symbolic link is refused, never followed.
    const QByteArray encoded = QFile::encodeName(directory);
    UniqueFd dir(::open(encoded.constData(), DirectoryFlags));
    if (!dir)
        return fail(error, noPermission(errno));
    // The checks ask the open descriptor and not the path, so they judge the very directory that
    // was opened even if the path is changed meanwhile.
    struct stat st = {};
    if (::fstat(dir.get(), &st) != 0)
        return fail(error, noPermission(errno));
    // Mode 0700 passes; 0750 leaves 050 under the mask and is refused.
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return fail(error, notPrivate());

    // Walk up through ".." so that every ancestor is judged by what is really there, whatever
    // links the path went through.
    UniqueFd ancestor(::openat(dir.get(), "..", DirectoryFlags));
    if (!ancestor)
        return fail(error, noPermission(errno));
    // Each round checks one ancestor and then opens its parent. The root is its own parent, so
    // equal device and inode numbers end the walk; the count bounds it otherwise.
    for (int examined = 1;; ++examined) {
        struct stat current = {};
        if (::fstat(ancestor.get(), &current) != 0)
            return fail(error, noPermission(errno));
        if (!S_ISDIR(current.st_mode))
            return fail(error, noPermission(ENOTDIR));
        if (current.st_uid != ::geteuid() && current.st_uid != 0)
            return fail(error, notPrivate());
        // A shared writable directory is safe only when the sticky bit stops others from
        // renaming or removing what is ours.
        if ((current.st_mode & 022) != 0 && (current.st_mode & S_ISVTX) == 0)
            return fail(error, notPrivate());
        UniqueFd parent(::openat(ancestor.get(), "..", DirectoryFlags));
        struct stat up = {};
        if (!parent || ::fstat(parent.get(), &up) != 0)
            return fail(error, noPermission(errno));
        if (sameFile(current, up))
            return true; // the root, examined like every other ancestor
        if (examined >= MaximumAncestors)
            return fail(error, noPermission(ELOOP));
        ancestor = std::move(parent);
    }
}

std::optional<QString> Paths::pinDataDirectory(const QString &directory, CodedError *error)
{
    // Held throughout so two pin attempts cannot pin different directories.
    std::lock_guard guard(m_pinLock);
    // An earlier pin wins even over a different argument, and `error` is left alone.
    if (m_pinned)
        return m_pinned;
    // Must come before realpath(), which needs the directory to exist. The mutex is not recursive,
    // so nothing called from here may use dataDirectory().
    if (!preparePrivateDirectory(directory, error))
        return std::nullopt;
    const QByteArray encoded = QFile::encodeName(directory);
    char resolved[PATH_MAX];
    if (!::realpath(encoded.constData(), resolved)) {
        fail(error, noPermission(errno));
        return std::nullopt;
    }
    const QString canonical = QFile::decodeName(resolved);
    // The canonical path gets the same no-follow open and ancestor walk.
    if (!preparePrivateDirectory(canonical, error))
        return std::nullopt;
    // Set only after both preparations have passed; a failed attempt leaves the pin empty and a
    // later call can try again.
    m_pinned = canonical;
    return m_pinned;
}

bool Paths::writePrivateControlDescriptor(const QByteArray &bytes, const QString &target, CodedError *error,
                                          const PrivateFile::FaultInjector &inject) const
{
    // The folder is checked on each write, so permissions loosened since the last one stop it
    // before any byte is written.
    if (!preparePrivateDirectory(PrivateFile::directoryOf(target), error))
        return false;
    const QString temporary = PrivateFile::temporaryFileName(PrivateFile::nameOf(target));
    const auto failure = PrivateFile::replace(bytes, target, temporary, inject);
    if (!failure)
        return true;
    // Failing to create or rename gets a file error with the system's text; the other steps keep
    // their plain POSIX code.
    switch (failure->step) {
    case PrivateFile::Step::CreateTemporary:
        return fail(error, noPermission(failure->error));
    case PrivateFile::Step::Rename:
        return fail(
            error,
            CodedError::file(CodedError::FileWriteUnknown, QString::fromLocal8Bit(std::strerror(failure->error))));
    case PrivateFile::Step::Write:
    case PrivateFile::Step::Synchronize:
    case PrivateFile::Step::Close:
    // At this step the rename has already happened: the caller gets false although the target
    // holds the new bytes.
    case PrivateFile::Step::SynchronizeDirectory:
        break;
    }
    return fail(error, PrivateFile::posixError(failure->error));
}

std::optional<QByteArray> Paths::readPrivateControlDescriptor(const QString &path)
{
    auto result = PrivateFile::read(path, {MaximumControlDescriptorSize, true});
    // `size` was taken before the bytes were read, so a difference means that the file changed in
    // between and the content may be incomplete. An empty file is refused as well.
    if (!result.isRead() || result.size < 1 || result.bytes.size() != result.size)
        return std::nullopt;
    // A member of a local is not moved on return by itself; without std::move the bytes would be
    // copied into the optional.
    return std::move(result.bytes);
}
