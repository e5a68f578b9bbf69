#include "Store/MivoPreferencesFile.h"

#include "Base/MivoDamagedFiles.h"
#include "Base/MivoPrivateFile.h"
#include "Base/UniqueFd.h"

#include <QtCore/QFile>
#include <QtCore/QSaveFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

template<class T> T failure(MivoError *error, MivoError value, T result = {})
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

MivoPreferencesFile::MivoPreferencesFile(QString directory) : m_directory(std::move(directory)) { }

QString MivoPreferencesFile::fileName() { return QStringLiteral("preferences.json"); }

QString MivoPreferencesFile::filePath() const { return m_directory + u'/' + fileName(); }

std::optional<MivoPreferences::Recovery> MivoPreferencesFile::read(const QString &path, MivoError *error,
                                                                   bool *unusableFile)
{
    using Status = MivoPrivateFile::ReadStatus;
    const auto result = MivoPrivateFile::read(path, {MivoPreferences::MaximumFileSize, false});
    if (unusableFile)
        *unusableFile = result.status != Status::Read && result.status != Status::Missing;
    switch (result.status) {
    case Status::Missing:
        return MivoPreferences::Recovery{MivoPreferences(), {}};
    case Status::OpenFailed:
    case Status::ReadFailed:
    case Status::StatusFailed:
    // A link at the path among them: an error, never followed nor mistaken for a missing file.
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        return failure<std::optional<MivoPreferences::Recovery>>(error, MivoPrivateFile::readError(result));
    case Status::Read:
        break;
    }
    if (result.bytes.isEmpty())
        return failure<std::optional<MivoPreferences::Recovery>>(error, MivoError::file(MivoError::CoderReadCorrupt));
    return MivoPreferences::recovery(result.bytes, error);
}

bool MivoPreferencesFile::preserveDamaged(std::optional<QString> *preserved, MivoError *error) const
{
    if (preserved)
        preserved->reset();
    const QString source = filePath();
    const QString copy = m_directory + u'/' + MivoDamagedFiles::recoveryName(fileName());

    bool kept = false;
    MivoError failed;
    if (!MivoDamagedFiles::preserve(source, copy, MaximumBackupSize, &kept, &failed))
        return failure<bool>(error, failed);
    if (!kept)
        return true; // nothing left to preserve
    if (preserved)
        *preserved = copy;
    return true;
}

QString MivoPreferencesFile::preservedNotice(const QString &preservedPath)
{
    return MivoDamagedFiles::preservedNotice(fileName(), MivoPrivateFile::nameOf(preservedPath));
}

MivoPreferences MivoPreferencesFile::resetValue(const MivoPreferences &current)
{
    MivoPreferences defaults;
    defaults.completedOnboarding = current.completedOnboarding;
    return defaults;
}

bool MivoPreferencesFile::isTemporaryFileName(QStringView name)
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

QStringList MivoPreferencesFile::removeStaleTemporaries(const QString &directory)
{
    return MivoPrivateFile::removeStaleFiles(directory, isTemporaryFileName);
}

bool MivoPreferencesFile::write(const QByteArray &bytes, MivoError *error) const
{
    const QString path = filePath();
    // QSaveFile would resolve a link and replace the file it points to; the link itself is what
    // gets replaced here, as an atomic write by rename does. The data directory is private, so
    // nobody else can put a link back in between.
    if (isSymbolicLink(path) && ::unlink(QFile::encodeName(path).constData()) != 0)
        return failure<bool>(error, MivoPrivateFile::posixError(errno));

    QSaveFile file(path);
    const auto saveError = [&file] { return MivoError::file(MivoError::FileWriteUnknown, file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        return failure<bool>(error, saveError());
    // QSaveFile gives the replacement an existing file's mode, and a new file the umask's (0644
    // as a rule); the preferences are as private as every other data file, whatever they were.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const int e = errno;
        file.cancelWriting();
        return failure<bool>(error, MivoPrivateFile::posixError(e));
    }
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failure<bool>(error, saveError());
    // The content must be on disk before the rename makes it the file.
    if (::fsync(file.handle()) != 0) {
        const int e = errno;
        file.cancelWriting();
        return failure<bool>(error, MivoPrivateFile::posixError(e));
    }
    if (!file.commit())
        return failure<bool>(error, saveError());

    UniqueFd dir(::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return failure<bool>(error, MivoPrivateFile::posixError(errno));
    if (const int e = MivoPrivateFile::synchronizeDirectory(dir.get()))
        return failure<bool>(error, MivoPrivateFile::posixError(e));
    return true;
}
