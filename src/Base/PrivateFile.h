#pragma once

#include "Base/CodedError.h"

class UniqueFd;

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <functional>
#include <optional>

// The one way files in the private data directory are replaced and read.
//
// A write never touches the target in place: it creates a hidden temporary file beside it
// (exclusively, without following links, mode 0600), writes and flushes it, and moves it over
// the target with one rename, then flushes the directory so the rename itself survives a
// crash. The target holds its old content or the complete new content, never a mix, and a
// symbolic link at the target is replaced, never followed.
//
// A read opens without following links, accepts only a regular file and never reads more than
// its limit plus one byte, so a huge or endless file cannot exhaust memory.
class PrivateFile final
{
public:
    PrivateFile() = delete;

    // The steps of a replacing write, in order.
    enum class Step { CreateTemporary, Write, Synchronize, Close, Rename, SynchronizeDirectory };
    struct Failure
    {
        Step step = Step::CreateTemporary;
        int error = 0; // errno of the failed call
    };
    // Called before each step; a non-zero errno makes that step fail as if its system call had.
    // Lets tests interrupt a write at any point.
    using FaultInjector = std::function<int(Step)>;

    // "." + the target's name + "." + a new upper-case UUID + ".tmp": new for every write, so two
    // writes of one target never share a temporary file.
    static QString temporaryFileName(const QString &targetName);
    // True exactly for a name temporaryFileName() gives, whatever the target's name: "." + a
    // non-empty name + "." + an upper-case random (version 4) UUID + ".tmp". Also for
    // ".control-" + such a UUID + ".tmp", what the control descriptor's write named its
    // temporary file before it used temporaryFileName().
    static bool isTemporaryFileName(QStringView name);

    // Removes what interrupted writes left behind: every entry directly in the directory (never
    // in a subdirectory) whose name `isStale` accepts and that is a regular file owned by the
    // current user, judged without following links. Links, directories, other file types and
    // other owners' files are kept whatever their names. Only for a directory where no write is
    // under way: the data directory while this process holds the instance lock. The names
    // removed, sorted; an unreadable directory removes nothing.
    static QStringList removeStaleFiles(const QString &directory, const std::function<bool(QStringView name)> &isStale);
    // removeStaleFiles() for the temporary files of replace() under temporaryFileName() names.
    static QStringList removeStaleTemporaries(const QString &directory);

    // Replaces targetPath with the bytes through the temporary file temporaryName, created in
    // the target's directory. On failure the temporary file is gone and the target unchanged
    // (except after SynchronizeDirectory, where the new content is in place but may not be
    // durable yet).
    static std::optional<Failure> replace(const QByteArray &bytes, const QString &targetPath,
                                          const QString &temporaryName, const FaultInjector &inject = {});

    // The private write of every data file: replace() with temporaryFileName(), its failure as
    // a POSIX error of the failed call.
    static bool write(const QByteArray &bytes, const QString &targetPath, CodedError *error = nullptr);

    // Opens a directory that only the current user can reach: not through a symbolic link, a
    // directory owned by the effective user with no group or other permissions. An invalid
    // descriptor, with *error set, otherwise. Writers that keep several files there open it once
    // and work relative to it, so a directory swapped in after the check is never written.
    static UniqueFd openPrivateDirectory(const QString &path, CodedError *error = nullptr);
    // write() of the named entry of an open directory; the temporary file, the rename and the
    // flush all act on that directory.
    static bool writeAt(int directoryFd, const QString &name, const QByteArray &bytes, CodedError *error = nullptr,
                        const FaultInjector &inject = {});

    // Writes a new file under its final name (a copy kept aside): created exclusively, so an
    // existing file of that name is never touched, mode 0600, flushed, and the directory flushed
    // so the new name survives a crash. Steps as for replace() without the rename; a failure
    // removes what was written (except after SynchronizeDirectory).
    static std::optional<Failure> create(const QByteArray &bytes, const QString &path,
                                         const FaultInjector &inject = {});

    // Moves a file, link or directory to a new name in the same file system without ever
    // replacing what is there (atomically), then flushes the directory. 0 or errno of the move.
    static int moveWithoutReplacing(const QString &from, const QString &to);

    enum class ReadStatus {
        Read,         // bytes holds the content
        Missing,      // no such file (ENOENT)
        OpenFailed,   // any other open failure; error holds errno
        StatusFailed, // fstat failed; error holds errno
        NotRegular,   // a directory, device, pipe, socket or a symbolic link (never followed)
        NotPrivate,   // another owner, more than one link, group/other permissions, or a refused repair
        TooLarge,     // the status or the read exceeded the limit
        ReadFailed,   // read failed; error holds errno
    };
    struct ReadLimits
    {
        qint64 maximumSize = 0;
        // Also require the current user as owner, exactly one link and no group/other bits.
        bool requirePrivate = false;
        // Once the file passed the checks, set its permission bits to 0600 before reading; a
        // refused change reads as NotPrivate. The result says whether others could read it.
        bool makePrivate = false;
    };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::OpenFailed;
        int error = 0;
        qint64 size = -1;                 // the size the status gave, once known
        unsigned mode = 0;                // the type and permission bits of the status, once known
        bool wasReadableByOthers = false; // group or other bits that makePrivate removed
        QByteArray bytes;

        bool isRead() const { return status == ReadStatus::Read; }
    };
    static ReadResult read(const QString &path, const ReadLimits &limits);
    // read() of the named entry of an open directory.
    static ReadResult readAt(int directoryFd, const QString &name, const ReadLimits &limits);

    // Creates the directory and any missing parents, each with mode 0700; existing ones are
    // left as they are. 0 or errno of the failed mkdir.
    static int createDirectories(const QString &path);

    // A POSIX error for errno, EIO when errno holds no code.
    static CodedError posixError(int errnoValue);
    // Why a read that found a file did not give its bytes, saying what the file is when that is
    // the reason (too large, a folder, a named pipe); an empty file isn't in the correct format.
    static CodedError readError(const ReadResult &result);
    // What a file of this type is, as people name it ("a folder", "a named pipe", ...); the type
    // bits of a status (st_mode).
    static QString kindOf(unsigned mode);
    // Flushes a directory's entries (new names, renames) to stable storage; 0 or errno.
    static int synchronizeDirectory(int directoryFd);
    // The directory part and last component of a path ("/a/b" gives "/a" and "b").
    static QString directoryOf(const QString &path);
    static QString nameOf(const QString &path);

private:
    static std::optional<Failure> replaceAt(int directoryFd, const QByteArray &bytes, const QByteArray &name,
                                            const QByteArray &temporary, const FaultInjector &inject);
    static ReadResult readFrom(int directoryFd, const QByteArray &path, const ReadLimits &limits);
    static std::optional<Failure> fillAndClose(UniqueFd &file, const QByteArray &bytes,
                                               const std::function<int(Step)> &injected);
};
