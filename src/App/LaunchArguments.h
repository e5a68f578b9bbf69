#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

// What the command line asks of this launch: the control-server port, whether to skip the
// first-run window, and the files and links the launch was asked to open.
//
// Options are whole arguments compared exactly ("--control-port=80" is not the option). The
// toolkit's own options ("-platform offscreen") and their values are left to the toolkit; any
// other argument that starts with "-" is an unknown option. Every other argument is a file or
// link to open; "--" ends the options so that a file whose name starts with "-" can still be
// opened.
class LaunchArguments final
{
public:
    LaunchArguments() = default;
    // `arguments` are the process arguments with the program name first; relative file paths
    // are resolved against `workingDirectory`.
    LaunchArguments(QStringList arguments, const QString &workingDirectory);

    static inline const QString ControlPortOption = QStringLiteral("--control-port");
    static inline const QString NoOnboardingOption = QStringLiteral("--no-onboarding");
    static inline const QString HelpOption = QStringLiteral("--help");
    static inline const QString VersionOption = QStringLiteral("--version");

    const QStringList &arguments() const { return m_arguments; }

    // "--control-port" appears.
    bool hasControlPort() const { return m_hasControlPort; }
    // The port after the first "--control-port"; 0 when that argument is missing or not a port.
    quint16 controlPort() const { return m_controlPort; }
    bool noOnboarding() const { return m_arguments.contains(NoOnboardingOption); }
    // "--help" or "--version" among the options (not after "--", not as the port's value).
    bool wantsHelp() const { return m_wantsHelp; }
    bool wantsVersion() const { return m_wantsVersion; }
    // The options that are neither the program's nor the toolkit's, in command-line order.
    const QStringList &unknownOptions() const { return m_unknownOptions; }

    // Files (as file URLs) and links, in command-line order.
    const QList<QUrl> &urls() const { return m_urls; }

    // A file URL for a path (relative ones against the working directory), or the link itself
    // for text that starts with a URL scheme.
    static QUrl itemUrl(const QString &argument, const QString &workingDirectory);

private:
    QStringList m_arguments;
    bool m_hasControlPort = false;
    quint16 m_controlPort = 0;
    bool m_wantsHelp = false;
    bool m_wantsVersion = false;
    QStringList m_unknownOptions;
    QList<QUrl> m_urls;
};
