#pragma once

#include "Base/BundleInfo.h"
#include "Base/CodedError.h"
#include "Base/PrivateFile.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <mutex>
#include <optional>

// Where Tessaryn keeps its files, and the rules that keep that place private.
//
// One object per process, made at start-up and handed to everything that persists a file.
// Its only state is the pinned directory: once the single-instance lock is taken the data
// directory is resolved and fixed, so every later file lands in the directory holding the lock.
class Paths final
{
public:
    // What the paths depend on in the process's surroundings; tests supply their own.
    struct Environment
    {
        // An environment variable's raw bytes, or nothing when it is not set.
        std::function<std::optional<QByteArray>(const char *name)> variable;
        // The user's data directory (first generic data location: $XDG_DATA_HOME or ~/.local/share).
        std::function<QString()> userDataDirectory;

        // The process environment and the platform's standard locations.
        static Environment system();
    };

    explicit Paths(BundleInfo bundle, Environment environment = Environment::system());
    Paths(const Paths &) = delete;
    Paths &operator=(const Paths &) = delete;

    static constexpr const char *DataDirectoryVariable = "TESSARYN_DATA_DIR";
    static constexpr int MaximumAncestors = 1024;
    static constexpr qint64 MaximumControlDescriptorSize = 4096;
    static QString configurationErrorText();
    static QString defaultFolderName();
    static QString developmentFolderName();

    // The directory every persisting part uses: the pinned directory once there is one,
    // otherwise computed afresh from the environment on every call. Never fails.
    QString dataDirectory() const;
    // The configuration error text while the override variable is set but malformed.
    std::optional<QString> dataDirectoryConfigurationError() const;
    // A development build, or a launch with the override variable set (whatever its value).
    bool isDevelopment() const;

    // Prepares the directory, resolves it through symbolic links, prepares the resolved path
    // and pins it. Once pinned, every call returns the pinned path without looking at the argument.
    std::optional<QString> pinDataDirectory(const QString &directory, CodedError *error = nullptr);

    // Creates the directory (mode 0700) when missing and verifies that only the current user can
    // reach it: owned by the effective user, no group or other permissions, not a symbolic link,
    // and every ancestor up to the root owned by that user or the superuser and writable by
    // group or others only with the sticky bit. Nothing existing is ever changed.
    bool preparePrivateDirectory(const QString &directory, CodedError *error = nullptr) const;

    // Replaces the control server's descriptor file through a private temporary file and one rename.
    bool writePrivateControlDescriptor(const QByteArray &bytes, const QString &target, CodedError *error = nullptr,
                                       const PrivateFile::FaultInjector &inject = {}) const;
    // The descriptor's bytes when it is a private regular file of the current user of 1 to 4,096
    // bytes with a single link; nothing otherwise. Never fails loudly.
    static std::optional<QByteArray> readPrivateControlDescriptor(const QString &path);

private:
    std::optional<QString> overridePath() const;

    BundleInfo m_bundle;
    Environment m_environment;
    mutable std::mutex m_pinLock;
    std::optional<QString> m_pinned;
};
