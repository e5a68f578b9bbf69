#include "Base/DamagedFiles.h"

#include "Base/Json.h"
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

DamagedFiles::DamagedFiles(QString directory) : m_directory(std::move(directory)) { }

QString DamagedFiles::recoveryName(const QString &name)
{
    return name + QStringLiteral(".recovery.") + Json::uuidText(QUuid::createUuid());
}

QString DamagedFiles::unreadableText(const QString &name, const CodedError &reason)
{
    return QStringLiteral("Could not read ") + name + QStringLiteral(": ") + withoutFinalStop(reason.description)
        + QStringLiteral(". The original will be preserved before replacement.");
}

QString DamagedFiles::preservedNotice(const QString &name, const QString &copyName)
{
    return QStringLiteral("The original ") + name + QStringLiteral(" was preserved as ") + copyName + u'.';
}

QString DamagedFiles::madePrivateNotice(const QString &name)
{
    return name + QStringLiteral(" could be read by other users of this computer. It is now private to you.");
}

DamagedFiles::Read DamagedFiles::read(const QString &name, qint64 maximumSize, bool secret)
{
    using Status = PrivateFile::ReadStatus;
    PrivateFile::ReadLimits limits;
    limits.maximumSize = maximumSize;
    limits.makePrivate = secret;
    const PrivateFile::ReadResult result = PrivateFile::read(m_directory + u'/' + name, limits);

    Read read;
    if (result.wasReadableByOthers)
        read.notice = madePrivateNotice(name);
    CodedError failure;
    switch (result.status) {
    case Status::Missing:
        return read;
    case Status::OpenFailed:
        // A path that cannot exist (a file where the directory should be) holds no file either.
        if (result.error == ENOTDIR)
            return read;
        failure = PrivateFile::posixError(result.error);
        break;
    case Status::Read:
        if (!result.bytes.isEmpty()) {
            read.bytes = result.bytes;
            return read;
        }
        failure = CodedError::file(CodedError::FileReadCorruptFile);
        break;
    case Status::ReadFailed:
    case Status::StatusFailed:
    case Status::NotRegular:
    case Status::NotPrivate:
    case Status::TooLarge:
        failure = PrivateFile::readError(result);
        break;
    }
    read.error = reportInvalid(name, failure);
    return read;
}

QString DamagedFiles::reportInvalid(const QString &name, const CodedError &reason)
{
    mark(name);
    return unreadableText(name, reason);
}

bool DamagedFiles::preserve(const QString &path, const QString &copyPath, qint64 copyLimit, bool *kept,
                            CodedError *error)
{
    using Status = PrivateFile::ReadStatus;
    *kept = false;
    const PrivateFile::ReadResult original = PrivateFile::read(path, {copyLimit, false});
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
        *error = PrivateFile::posixError(original.error);
        return false;
    case Status::StatusFailed:
        *error = PrivateFile::readError(original);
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
        if (const int e = PrivateFile::moveWithoutReplacing(path, copyPath)) {
            *error = PrivateFile::posixError(e);
            return false;
        }
    } else if (const auto failed = PrivateFile::create(original.bytes, copyPath)) {
        *error = PrivateFile::posixError(failed->error);
        return false;
    }
    *kept = true;
    return true;
}

bool DamagedFiles::keepAside(const QString &name, std::optional<QString> *notice, CodedError *error)
{
    if (notice)
        notice->reset();
    if (!m_damaged.contains(name))
        return true;
    const QString copy = recoveryName(name);
    bool kept = false;
    CodedError failure;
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

bool DamagedFiles::write(const QString &name, const QByteArray &bytes, std::optional<QString> *notice,
                         CodedError *error)
{
    if (notice)
        notice->reset();
    CodedError failure;
    const auto fail = [&] {
        if (error)
            *error = failure;
        return false;
    };
    if (const int e = PrivateFile::createDirectories(m_directory)) {
        failure = PrivateFile::posixError(e);
        return fail();
    }
    // The directory is checked once and the write acts on that one directory, so a link or a
    // foreign directory put in its place meanwhile is never written into.
    const UniqueFd directory = PrivateFile::openPrivateDirectory(m_directory, &failure);
    if (!directory || !keepAside(name, notice, &failure))
        return fail();
    if (!PrivateFile::writeAt(directory.get(), name, bytes, &failure))
        return fail();
    return true;
}
