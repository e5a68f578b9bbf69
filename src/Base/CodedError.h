#pragma once

// An error value: a domain, a numeric code and a readable description. File, lock and decoding
// failures are reported in this shape so callers can tell them apart by domain and code; people
// are shown the description, which is the system's own reason where the system gave one.

#include <QtCore/QString>

struct CodedError
{
    QString domain;
    int code = 0;
    QString description;

    // What people are shown: the description.
    QString text() const;

    bool is(const QString &otherDomain, int otherCode) const { return domain == otherDomain && code == otherCode; }
    bool operator==(const CodedError &) const = default;

    // The domain of file, lock and decoding failures found by this program, and its codes.
    static QString fileDomain();
    static constexpr int FileLocking = 255;
    static constexpr int FileReadCorruptFile = 259;
    static constexpr int FileReadTooLarge = 263;
    static constexpr int FileWriteUnknown = 512;
    static constexpr int FileWriteNoPermission = 513;
    static constexpr int FileWriteInvalidFileName = 514;
    static constexpr int PropertyListReadCorrupt = 3840;
    static constexpr int CoderReadCorrupt = 4864;

    // The POSIX domain; its codes are errno values.
    static QString posixDomain();

    // File errors with a standard description for each code.
    static CodedError file(int code);
    // A file error with a description of its own (for example a JSON parser's message or the
    // system's reason for a failed call).
    static CodedError file(int code, const QString &description);
    // A POSIX error from an errno value, described by strerror.
    static CodedError posix(int errnoValue);
};
