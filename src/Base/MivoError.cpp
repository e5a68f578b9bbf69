/*
 * Builds error values in two families, told apart by domain: file errors, whose wording is chosen
 * here by code, and errno errors, worded by the system. The factories take their domain from the
 * same functions that callers can pass to is(), so the comparison matches.
 */
#include "Base/MivoError.h"

#include <cstring>

QString MivoError::text() const { return description; }

QString MivoError::fileDomain() { return QStringLiteral("file"); }

QString MivoError::posixDomain() { return QStringLiteral("errno"); }

MivoError MivoError::file(int code)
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
    // Both codes share one text, so only the code distinguishes them.
    case PropertyListReadCorrupt:
    case CoderReadCorrupt:
        description = QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
        break;
    // An unlisted code is still kept in the result; only its description is general.
    default:
        description = QStringLiteral("The operation couldn’t be completed.");
        break;
    }
    return MivoError{fileDomain(), code, description};
}

// Takes the description as given, without looking the code up.
MivoError MivoError::file(int code, const QString &description) { return MivoError{fileDomain(), code, description}; }

// The caller passes the saved errno value, since later library calls may change errno itself.
MivoError MivoError::posix(int errnoValue)
{
    // strerror's text is the one the system itself prints for the code.
    return MivoError{posixDomain(), errnoValue, QString::fromLocal8Bit(std::strerror(errnoValue))};
}
