/*
 * Exercises InstanceLock::acquire, which lets one holder at a time own a data directory through a
 * lock on its instance.lock file. A call first pins the directory in the given Paths object and
 * then takes the lock file; the tests look at what is left behind when either stage fails. A
 * failure returns nothing and fills a CodedError: FileLocking when the lock is already held,
 * FileWriteNoPermission when the directory or the file is refused. LockHolder plays a second
 * process, and FileState shows whether a refused file was touched.
 */
#include "Base/InstanceLock.h"

#include "Base/Paths.h"
#include "TestSupport/PrivateFiles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace PrivateFiles;

namespace {

// Another process that holds the lock on a file until it is killed.
class LockHolder final
{
public:
    explicit LockHolder(const QString &file)
    {
        // Encoded before the fork, because the conversion allocates memory and the child may not
        // do that.
        const QByteArray path = QFile::encodeName(file);
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls in the child.
            const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
            // The open above has no O_CREAT, so the file has to exist already. LOCK_NB makes a
            // lock that is taken show up as 0 at once instead of stalling both processes.
            const char ok = (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            // The child stays here until it is killed, so it never returns into the test code or
            // runs a destructor.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = 0;
        // Waits for the child's byte, so the lock state is settled when the constructor returns.
        // The parent closed its own write end first: if the child dies early, the read then sees
        // end of file instead of blocking for good.
        m_locked = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~LockHolder() { kill(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool isLocked() const { return m_locked; }
    // Ends the holder the way a crash would: no unlock, no close of its own.
    void kill()
    {
        // Lets the destructor follow an explicit kill(), and keeps -1 from reaching ::kill, where
        // it would address every process the user may signal.
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        // Waiting for the child to end makes sure the kernel has closed its descriptor and dropped
        // the lock before the test tries again.
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    bool m_locked = false;
};

struct FileState
{
    // st_mode holds the file type as well as the permission bits, so a link or pipe replaced by a
    // regular file would differ too.
    mode_t mode;
    uid_t owner;
    off_t size;
    struct timespec modified;
    bool operator==(const FileState &other) const
    {
        return mode == other.mode && owner == other.owner && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
    }
};

FileState stateOf(const QString &path)
{
    // lstat describes a symbolic link itself, not its target, so a swapped or rewritten link is
    // noticed.
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return {mode_t(st.st_mode), st.st_uid, st.st_size, st.st_mtim};
}

class InstanceLockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        // Resolved, because the tests compare this path with the one the lock reports, and the
        // temporary directory may itself be reached through a link.
        m_directory = QDir(m_root.path()).canonicalPath() + QStringLiteral("/data");
    }
    QString lockFile() const { return m_directory + QStringLiteral("/instance.lock"); }

    QTemporaryDir m_root;
    QString m_directory;
    Paths m_paths{BundleInfo(), environment()};
};

} // namespace

TEST_F(InstanceLockTest, FirstLaunchCreatesAPrivateLockFileAndPinsTheDirectory)
{
    CodedError error;
    auto lock = InstanceLock::acquire(m_paths, m_directory, &error);
    ASSERT_TRUE(lock) << error.text().toStdString();
    EXPECT_EQ(lock->directory(), m_directory);
    EXPECT_EQ(m_paths.dataDirectory(), m_directory);
    EXPECT_EQ(modeOf(lockFile()), 0600u);
    EXPECT_EQ(stateOf(lockFile()).size, 0);

    // The lock belongs to this open file: a second acquisition, even in this process, fails.
    Paths other(BundleInfo(), environment());
    EXPECT_FALSE(InstanceLock::acquire(other, m_directory, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileLocking));

    lock.reset();
    // Succeeds only because reset() destroyed the first lock; the file itself stays.
    EXPECT_TRUE(InstanceLock::acquire(other, m_directory, &error)) << error.text().toStdString();
    EXPECT_TRUE(exists(lockFile()));
}

TEST_F(InstanceLockTest, ALockHeldByAnotherProcessGivesTheLockingErrorUntilThatProcessDies)
{
    ASSERT_TRUE(m_paths.preparePrivateDirectory(m_directory));
    writeFile(lockFile(), QByteArray(), 0600);
    LockHolder holder(lockFile());
    ASSERT_TRUE(holder.isLocked());
    const FileState before = stateOf(lockFile());

    CodedError error;
    EXPECT_FALSE(InstanceLock::acquire(m_paths, m_directory, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileLocking)) << error.text().toStdString();
    EXPECT_EQ(error.text(), QStringLiteral("The file couldn’t be locked."));
    EXPECT_TRUE(stateOf(lockFile()) == before);
    // The failure came after pinning.
    EXPECT_EQ(m_paths.dataDirectory(), m_directory);

    // A crashed holder leaves the file behind but not the lock.
    holder.kill();
    EXPECT_TRUE(InstanceLock::acquire(m_paths, m_directory, &error)) << error.text().toStdString();
}

TEST_F(InstanceLockTest, LaunchesThroughDifferentPathsToOneDirectoryShareTheLock)
{
    ASSERT_TRUE(m_paths.preparePrivateDirectory(m_directory));
    const QString link = m_root.path() + QStringLiteral("/alias");
    ASSERT_TRUE(QFile::link(m_root.path(), link));
    CodedError error;
    // The link points at the root, so /alias/data is the same directory as m_directory, and the
    // lock must report the resolved path. Below, /data/../data resolves to it as well and meets
    // the lock that is already held.
    auto first = InstanceLock::acquire(m_paths, link + QStringLiteral("/data"), &error);
    ASSERT_TRUE(first) << error.text().toStdString();
    EXPECT_EQ(first->directory(), m_directory);

    Paths second(BundleInfo(), environment());
    EXPECT_FALSE(InstanceLock::acquire(second, m_directory + QStringLiteral("/../data"), &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileLocking));
}

TEST_F(InstanceLockTest, RefusesAnUnsafeLockFileAndLeavesItAsItIs)
{
    ASSERT_TRUE(m_paths.preparePrivateDirectory(m_directory));
    const QString elsewhere = m_root.path() + QStringLiteral("/elsewhere");
    struct Case
    {
        const char *name;
        const char *cause;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"readable by others", "instance.lock can be used by other users; only its owner may have access.",
         [&] { writeFile(lockFile(), QByteArray(), 0644); }},
        {"group access", "instance.lock can be used by other users; only its owner may have access.",
         [&] { writeFile(lockFile(), QByteArray(), 0660); }},
        {"owned by another user", "instance.lock belongs to another user.",
         [&] {
             writeFile(lockFile(), QByteArray(), 0600);
             setOwner(lockFile(), OtherUser);
         }},
        {"hard-linked elsewhere", "instance.lock has more than one hard link.",
         [&] {
             writeFile(lockFile(), QByteArray(), 0600);
             ASSERT_EQ(::link(QFile::encodeName(lockFile()).constData(), QFile::encodeName(elsewhere).constData()), 0);
         }},
        {"symbolic link", "instance.lock is a symbolic link, not a regular file.",
         [&] {
             writeFile(elsewhere, QByteArray(), 0600);
             ASSERT_TRUE(QFile::link(elsewhere, lockFile()));
         }},
        {"directory", "instance.lock is a folder, not a regular file.", [&] { makeDirectory(lockFile(), 0700); }},
        {"named pipe", "instance.lock is a named pipe, not a regular file.",
         [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockFile()).constData(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const FileState before = stateOf(lockFile());
        Paths paths(BundleInfo(), environment());
        CodedError error;
        EXPECT_FALSE(InstanceLock::acquire(paths, m_directory, &error));
        EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteNoPermission))
            << error.text().toStdString();
        // The description names the real cause, not a permission problem in general.
        EXPECT_EQ(error.description, QString::fromUtf8(c.cause));
        EXPECT_TRUE(stateOf(lockFile()) == before);
        // This clears the folder case and the next call the files, links and pipes; the following
        // case needs both names free.
        QDir(lockFile()).removeRecursively();
        QFile::remove(lockFile());
        QFile::remove(elsewhere);
    }
}

TEST_F(InstanceLockTest, APinningFailureCreatesNoLockFile)
{
    // Group and others can enter this directory, so pinning refuses it. That comes before the lock
    // file is created, and the mode is not corrected to 0700 on the way.
    makeDirectory(m_directory, 0755);
    CodedError error;
    EXPECT_FALSE(InstanceLock::acquire(m_paths, m_directory, &error));
    EXPECT_TRUE(error.is(CodedError::fileDomain(), CodedError::FileWriteNoPermission));
    EXPECT_FALSE(exists(lockFile()));
    EXPECT_EQ(modeOf(m_directory), 0755u);
}
