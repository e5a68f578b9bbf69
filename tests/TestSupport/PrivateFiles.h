#pragma once

#include "Base/Paths.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <csignal>
#include <sys/resource.h>
#include <sys/types.h>

// Small file-system helpers for tests of the private data directory.
namespace PrivateFiles {

// An environment with exactly these variables and this user data directory.
Paths::Environment environment(QMap<QByteArray, QByteArray> variables = {},
                               QString userDataDirectory = QStringLiteral("/nonexistent/share"));

// Creates or truncates a file with the bytes and sets its mode exactly (no umask).
void writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0600);
QByteArray readFile(const QString &path);
void makeDirectory(const QString &path, mode_t mode);
void setMode(const QString &path, mode_t mode);
void setOwner(const QString &path, uid_t uid);
// Permission bits including set-id and sticky bits, of the path itself (links not followed).
mode_t modeOf(const QString &path);
bool isSymbolicLink(const QString &path);
bool exists(const QString &path);
// Names in the directory, hidden ones included, sorted.
QStringList entries(const QString &directory);

// While it lives, this process may write no file past `bytes`: a longer write fails with EFBIG,
// as on a nearly full disk (the signal such a write raises is ignored meanwhile).
class FileSizeLimit final
{
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    // False when the limit could not be set; the test cannot go on then.
    bool isActive() const { return m_active; }

private:
    struct rlimit m_previous = {};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_handlerChanged = false;
    bool m_active = false;
};

// An ordinary uid that is neither root nor us, for ownership tests (tests run as root).
inline constexpr uid_t OtherUser = 4242;

} // namespace PrivateFiles
