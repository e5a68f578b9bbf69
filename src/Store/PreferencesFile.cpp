#include "Store/PreferencesFile.h"

#include "Base/DamagedFiles.h"
#include "Base/PrivateFile.h"
#include "Base/UniqueFd.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template<class T> T failure(CodedError *error, CodedError value, T result = {})
{
    if (error)
        *error = std::move(value);
    return result;
}

bool isSymbolicLink(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

} // namespace

PreferencesFile::PreferencesFile(QString directory) : m_directory(std::move(directory)) { }

QString PreferencesFile::fileName() { return QStringLiteral("preferences.json"); }

QString PreferencesFile::filePath() const { return m_directory + u'/' + fileName(); }

std::optional<Preferences::Recovery> PreferencesFile::read(const QString &path, CodedError *error, bool *unusableFile)
{
    using Status = PrivateFile::ReadStatus;
    const auto result = PrivateFile::read(path, {Preferences::MaximumFileSize, false});
    if (unusableFile)
        *unusableFile = result.status != Status::Read && result.status != Status::Missing;
    switch (result.status) {
    case Status::Missing:
        return Preferences::Recovery{Preferences(), {}};
    case Status::OpenFailed:
    case Status::ReadFailed:
    case Status::StatusFailed:
    // A link at the path among them: an error, never followed nor mistaken for a missing file.
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        return failure<std::optional<Preferences::Recovery>>(error, PrivateFile::readError(result));
    case Status::Read:
        break;
    }
    if (result.bytes.isEmpty())
        return failure<std::optional<Preferences::Recovery>>(error, CodedError::file(CodedError::CoderReadCorrupt));
    return Preferences::recovery(result.bytes, error);
}

bool PreferencesFile::preserveDamaged(std::optional<QString> *preserved, CodedError *error) const
{
    if (preserved)
        preserved->reset();
    const QString source = filePath();
    const QString copy = m_directory + u'/' + DamagedFiles::recoveryName(fileName());

    bool kept = false;
    CodedError failed;
    if (!DamagedFiles::preserve(source, copy, MaximumBackupSize, &kept, &failed))
        return failure<bool>(error, failed);
    if (!kept)
        return true; // nothing left to preserve
    if (preserved)
        *preserved = copy;
    return true;
}

QString PreferencesFile::preservedNotice(const QString &preservedPath)
{
    return DamagedFiles::preservedNotice(fileName(), PrivateFile::nameOf(preservedPath));
}

Preferences PreferencesFile::resetValue(const Preferences &current)
{
    Preferences defaults;
    defaults.completedOnboarding = current.completedOnboarding;
    return defaults;
}

bool PreferencesFile::isTemporaryFileName(QStringView name)
{
    // QSaveFile names its temporary file as QTemporaryFile does for a template without a run of
    // six "X": the target's name + ".XXXXXX", each X replaced by an ASCII letter.
    constexpr qsizetype RandomLength = 6;
    const QString prefix = fileName() + u'.';
    if (name.size() != prefix.size() + RandomLength || !name.startsWith(prefix))
        return false;
    for (const QChar c : name.right(RandomLength)) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')))
            return false;
    }
    return true;
}

QStringList PreferencesFile::removeStaleTemporaries(const QString &directory)
{
    return PrivateFile::removeStaleFiles(directory, isTemporaryFileName);
}

bool PreferencesFile::write(const QByteArray &bytes, CodedError *error) const
{
    const QString path = filePath();
    // QSaveFile would resolve a link and replace the file it points to; the link itself is what
    // gets replaced here, as an atomic write by rename does. The data directory is private, so
    // nobody else can put a link back in between.
    if (isSymbolicLink(path) && ::unlink(QFile::encodeName(path).constData()) != 0)
        return failure<bool>(error, PrivateFile::posixError(errno));

    QSaveFile file(path);
    const auto saveError = [&file] { return CodedError::file(CodedError::FileWriteUnknown, file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        return failure<bool>(error, saveError());
    // QSaveFile gives the replacement an existing file's mode, and a new file the umask's (0644
    // as a rule); the preferences are as private as every other data file, whatever they were.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const int e = errno;
        file.cancelWriting();
        return failure<bool>(error, PrivateFile::posixError(e));
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure<bool>(error, saveError());
    // The content must be on disk before the rename makes it the file.
    if (::fsync(file.handle()) != 0) {
        const int e = errno;
        file.cancelWriting();
        return failure<bool>(error, PrivateFile::posixError(e));
    }
    if (!file.commit())
        return failure<bool>(error, saveError());

    UniqueFd dir(::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return failure<bool>(error, PrivateFile::posixError(errno));
    if (const int e = PrivateFile::synchronizeDirectory(dir.get()))
        return failure<bool>(error, PrivateFile::posixError(e));
    return true;
}
