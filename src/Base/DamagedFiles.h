#pragma once

#include "Base/CodedError.h"
#include "Base/PrivateFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <optional>

// The one way a private data file that is present but cannot be used is treated, for every file
// of the data directory: the read reports it by name and marks it; the first write that would
// replace it first keeps the original aside under a recovery name and says where it went.
//
// A symbolic link at a file's name is such a file: it is never followed, reported like any other
// damage, and moved aside (the link itself) before the first write, so it neither blocks every
// later save nor gets written through. The same goes for a directory, a named pipe, a device, a
// file of another owner or one too large to copy.
class DamagedFiles final
{
public:
    // Regular files up to this size are copied aside; larger ones are moved aside.
    static constexpr qint64 CopyLimit = 16 * 1024 * 1024;

    explicit DamagedFiles(QString directory);
    QString directory() const { return m_directory; }

    // What read() found: the bytes, nothing (no file), or a damaged file with the error text.
    struct Read
    {
        std::optional<QByteArray> bytes;
        std::optional<QString> error;
        // Set when the file held a secret and was readable by others: made private, with this notice.
        std::optional<QString> notice;
    };
    // Reads the named file with PrivateFile's limits (no link followed, regular files only,
    // size-capped). A file that is present but unusable, or empty, is marked and reported.
    // `secret`: group or other permission bits are removed at once, and said so.
    Read read(const QString &name, qint64 maximumSize, bool secret = false);

    // Marks a file whose bytes were read but are not valid; the error text to show.
    QString reportInvalid(const QString &name, const CodedError &reason);
    void mark(const QString &name) { m_damaged.insert(name); }
    bool contains(const QString &name) const { return m_damaged.contains(name); }
    const QSet<QString> &names() const { return m_damaged; }

    // Replaces the named file with the private write (mode 0600 whatever the old file's mode),
    // after keeping a marked original aside; *notice then names the copy. The data directory is
    // created when missing and must be private. False with the error when the original could not
    // be kept (nothing is written, the mark stays) or the write failed.
    bool write(const QString &name, const QByteArray &bytes, std::optional<QString> *notice, CodedError *error);

    // Keeps a marked file aside without replacing it (before the file is removed); *notice names
    // the copy. True when nothing was marked or the original is kept.
    bool keepAside(const QString &name, std::optional<QString> *notice, CodedError *error);

    // Keeps the file at `path` aside at `copyPath` in the same directory: a readable regular file
    // up to copyLimit is copied (mode 0600, created exclusively, flushed), anything else is moved,
    // never followed and never replacing what is at the new name. False with the error when
    // neither worked; *kept says whether there was anything to keep.
    static bool preserve(const QString &path, const QString &copyPath, qint64 copyLimit, bool *kept, CodedError *error);

    // name + ".recovery." + a new upper-case UUID.
    static QString recoveryName(const QString &name);
    static QString unreadableText(const QString &name, const CodedError &reason);
    static QString preservedNotice(const QString &name, const QString &copyName);
    static QString madePrivateNotice(const QString &name);

private:
    QString m_directory;
    QSet<QString> m_damaged;
};
