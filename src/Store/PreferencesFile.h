#pragma once

#include "Base/CodedError.h"
#include "Models/Preferences.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <optional>

// "preferences.json" in the data directory: the store's read at start-up, the copy of a damaged
// file before it is first overwritten, the value a reset goes back to, and the write of a save.
class PreferencesFile final
{
public:
    explicit PreferencesFile(QString directory);

    static QString fileName();
    QString directory() const { return m_directory; }
    QString filePath() const;

    // Largest file the backup copies (8 MiB).
    static constexpr qint64 MaximumBackupSize = 8 * 1024 * 1024;

    // Reads the file without following a link and never trusting its size. A missing file is
    // a first launch: the defaults and no repaired field. Other failures: a POSIX error of the
    // open or read, the reason a file that is not regular or is larger than
    // Preferences::MaximumFileSize cannot be opened, coderReadCorrupt for an empty file, or
    // the decoding error of Preferences::recovery(). *unusableFile tells the failures of the
    // file itself (what it is, its size, its open or read) from those of what it holds.
    static std::optional<Preferences::Recovery> read(const QString &path, CodedError *error = nullptr,
                                                     bool *unusableFile = nullptr);
    std::optional<Preferences::Recovery> read(CodedError *error = nullptr, bool *unusableFile = nullptr) const
    {
        return read(filePath(), error, unusableFile);
    }

    // Keeps the damaged file before a save replaces it. True when nothing more is pending:
    // *preserved then names where the original now is, or nothing when there is no file.
    // A readable file is copied to "preferences.json.recovery.<UUID>", the recovery name of every
    // private file (copies named "preferences.recovery.<UUID>.json" by earlier versions stay
    // where they are, untouched), with mode 0600, flushed; one
    // that cannot be copied (a link, not a regular file, larger than MaximumBackupSize) is moved
    // to that name instead, so it neither blocks every later save nor gets overwritten. False
    // with the error when the original could not be preserved; the file is then left in place.
    bool preserveDamaged(std::optional<QString> *preserved, CodedError *error = nullptr) const;

    // What a save tells the user about the preserved original: the notice every private file
    // gives.
    static QString preservedNotice(const QString &preservedPath);

    // The record a reset saves: every field at its default except completedOnboarding, so a
    // reset never brings the first-run onboarding back.
    static Preferences resetValue(const Preferences &current);

    // Replaces the file with the bytes atomically (QSaveFile), flushed to disk with its
    // directory. A symbolic link at the file's name is replaced, never written through. The file is
    // left with mode 0600, whatever the umask or the replaced file's mode.
    bool write(const QByteArray &bytes, CodedError *error = nullptr) const;

    // True exactly for the names of write()'s own temporary files: QSaveFile's, the file's name
    // + "." + six ASCII letters ("preferences.json.XXXXXX"), which an interrupted save leaves.
    static bool isTemporaryFileName(QStringView name);
    // Removes the temporary files interrupted saves left in the directory, with
    // PrivateFile::removeStaleFiles(): only regular files of the current user, never links,
    // directories or anything in a subdirectory. Only while holding the directory's instance
    // lock. The names removed, sorted.
    static QStringList removeStaleTemporaries(const QString &directory);

private:
    QString m_directory;
};
