#pragma once

// A platform-style error value: a domain, a numeric code and a readable description.
// File, lock and decoding failures are reported in this shape so callers can tell them
// apart by domain and code and show "<description> (<domain> <code>)" to people.

#include <QtCore/QString>

struct MivoError
{
    QString domain;
    int code = 0;
    QString description;

    // "<description> (<domain> <code>)"
    QString text() const;

    bool is(const QString &otherDomain, int otherCode) const { return domain == otherDomain && code == otherCode; }
    bool operator==(const MivoError &) const = default;

    // The Cocoa error domain and the codes of it that file and decoding failures use.
    static QString cocoaDomain();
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

    // Cocoa errors with the platform's standard description for each code.
    static MivoError cocoa(int code);
    // A Cocoa error with a description of its own (for example a JSON parser's message).
    static MivoError cocoa(int code, const QString &description);
    // A POSIX error from an errno value, described by strerror.
    static MivoError posix(int errnoValue);
};
