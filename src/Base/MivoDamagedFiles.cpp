#include "Base/MivoDamagedFiles.h"

#include "Base/MivoJson.h"
#include "Base/UniqueFd.h"

#include <QtCore/QUuid>

#include <cerrno>

namespace {

// A description ends a sentence of its own; inside a longer message its full stop would double.
QString withoutFinalStop(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

MivoDamagedFiles::MivoDamagedFiles(QString directory) : m_directory(std::move(directory)) { }

QString MivoDamagedFiles::recoveryName(const QString &name)
{
    return name + QStringLiteral(".recovery.") + MivoJson::uuidText(QUuid::createUuid());
}

QString MivoDamagedFiles::unreadableText(const QString &name, const MivoError &reason)
{
    return QStringLiteral("Could not read ") + name + QStringLiteral(": ") + withoutFinalStop(reason.description)
        + QStringLiteral(". The original will be preserved before replacement.");
}

QString MivoDamagedFiles::preservedNotice(const QString &name, const QString &copyName)
{
    return QStringLiteral("The original ") + name + QStringLiteral(" was preserved as ") + copyName + u'.';
}

QString MivoDamagedFiles::madePrivateNotice(const QString &name)
{
    return name + QStringLiteral(" could be read by other users of this computer. It is now private to you.");
}

MivoDamagedFiles::Read MivoDamagedFiles::read(const QString &name, qint64 maximumSize, bool secret)
{
    using Status = MivoPrivateFile::ReadStatus;
    MivoPrivateFile::ReadLimits limits;
    limits.maximumSize = maximumSize;
    limits.makePrivate = secret;
    const MivoPrivateFile::ReadResult result = MivoPrivateFile::read(m_directory + u'/' + name, limits);

    Read read;
    if (result.wasReadableByOthers)
        read.notice = madePrivateNotice(name);
    MivoError failure;
    switch (result.status) {
    case Status::Missing:
        return read;
    case Status::OpenFailed:
        // A path that cannot exist (a file where the directory should be) holds no file either.
        if (result.error == ENOTDIR)
            return read;
        failure = MivoPrivateFile::posixError(result.error);
        break;
    case Status::Read:
        if (!result.bytes.isEmpty()) {
            read.bytes = result.bytes;
            return read;
        }
        failure = MivoError::file(MivoError::FileReadCorruptFile);
        break;
    case Status::ReadFailed:
    case Status::StatusFailed:
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        failure = MivoPrivateFile::readError(result);
        break;
    }
    read.error = reportInvalid(name, failure);
    return read;
}

QString MivoDamagedFiles::reportInvalid(const QString &name, const MivoError &reason)
{
    mark(name);
    return unreadableText(name, reason);
}

bool MivoDamagedFiles::preserve(const QString &path, const QString &copyPath, qint64 copyLimit, bool *kept,
                                MivoError *error)
{
    using Status = MivoPrivateFile::ReadStatus;
    *kept = false;
    const MivoPrivateFile::ReadResult original = MivoPrivateFile::read(path, {copyLimit, false});
    bool moveAside = false;
    switch (original.status) {
    case Status::Missing:
        return true;
    case Status::OpenFailed:
        if (original.error == ENOTDIR)
            return true;
        // A file we may not read cannot be copied: moving keeps it intact and never replaces
        // what is at the new name.
        moveAside = true;
        break;
    case Status::ReadFailed:
        *error = MivoPrivateFile::posixError(original.error);
        return false;
    case Status::StatusFailed:
        *error = MivoPrivateFile::readError(original);
        return false;
    // A link among them, which cannot be opened without following it.
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        moveAside = true;
        break;
    case Status::Read:
        // A file that changed size while it was read is moved whole instead of copied in part.
        moveAside = original.bytes.size() != original.size;
        break;
    }
    if (moveAside) {
        if (const int e = MivoPrivateFile::moveWithoutReplacing(path, copyPath)) {
            *error = MivoPrivateFile::posixError(e);
            return false;
        }
    } else if (const auto failed = MivoPrivateFile::create(original.bytes, copyPath)) {
        *error = MivoPrivateFile::posixError(failed->error);
        return false;
    }
    *kept = true;
    return true;
}

bool MivoDamagedFiles::keepAside(const QString &name, std::optional<QString> *notice, MivoError *error)
{
    if (notice)
        notice->reset();
    if (!m_damaged.contains(name))
        return true;
    const QString copy = recoveryName(name);
    bool kept = false;
    MivoError failure;
    if (!preserve(m_directory + u'/' + name, m_directory + u'/' + copy, CopyLimit, &kept, &failure)) {
        if (error)
            *error = failure;
        return false;
    }
    m_damaged.remove(name);
    if (kept && notice)
        *notice = preservedNotice(name, copy);
    return true;
}

bool MivoDamagedFiles::write(const QString &name, const QByteArray &bytes, std::optional<QString> *notice,
                             MivoError *error)
{
    if (notice)
        notice->reset();
    MivoError failure;
    const auto fail = [&] {
        if (error)
            *error = failure;
        return false;
    };
    if (const int e = MivoPrivateFile::createDirectories(m_directory)) {
        failure = MivoPrivateFile::posixError(e);
        return fail();
    }
    // The directory is checked once and the write acts on that one directory, so a link or a
    // foreign directory put in its place meanwhile is never written into.
    const UniqueFd directory = MivoPrivateFile::openPrivateDirectory(m_directory, &failure);
    if (!directory || !keepAside(name, notice, &failure))
        return fail();
    if (!MivoPrivateFile::writeAt(directory.get(), name, bytes, &failure))
        return fail();
    return true;
}
