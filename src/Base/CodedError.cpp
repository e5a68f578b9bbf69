/*
 * Builds error values from a numeric code. The file() overloads and posix() each stamp their own
 * domain, so the same number from both never matches in is(), which compares domain and code. The
 * description comes from a fixed table, from the caller or from strerror.
 */
#include "Base/CodedError.h"

#include <cstring>

QString CodedError::text() const { return description; }

QString CodedError::fileDomain() { return QStringLiteral("file"); }

QString CodedError::posixDomain() { return QStringLiteral("errno"); }

CodedError CodedError::file(int code)
{
    QString description;
    switch (code) {
    case FileLocking:
        description = QStringLiteral("The file couldn’t be locked.");
        break;
    case FileReadCorruptFile:
        description = QStringLiteral("The file couldn’t be opened because it isn’t in the correct format.");
        break;
    case FileReadTooLarge:
        description = QStringLiteral("The file couldn’t be opened because it is too large.");
        break;
    case FileWriteUnknown:
        description = QStringLiteral("The file couldn’t be saved.");
        break;
    case FileWriteNoPermission:
        description = QStringLiteral("You don’t have permission to save the file.");
        break;
    case FileWriteInvalidFileName:
        description = QStringLiteral("The file couldn’t be saved because the file name is invalid.");
        break;
    // Both codes share one text, so only the code tells them apart.
    case PropertyListReadCorrupt:
    case CoderReadCorrupt:
        description = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
        break;
    // A code without a text of its own is still kept in the result; only the description becomes
    // general.
    default:
        description = QStringLiteral("The operation couldn’t be completed.");
        break;
    }
    return CodedError{fileDomain(), code, description};
}

CodedError CodedError::file(int code, const QString &description)
{
    return CodedError{fileDomain(), code, description};
}

// The text is copied into a QString at once, since a later strerror call may overwrite its buffer.
CodedError CodedError::posix(int errnoValue)
{
    // strerror's text is the one the system itself prints for the code.
    return CodedError{posixDomain(), errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue))};
}
