/*
 * Turns the three stored values of a failed start into plain text, and decides whether that text
 * also deserves an alert. The summary, remedy and directory line each look at the configuration
 * error first, so they describe the same cause. The details join them with the error's own text,
 * and the standard error text wraps the details.
 */
#include "App/StartupFailure.h"

#include "App/LaunchArguments.h"

StartupFailure::StartupFailure(CodedError error, std::optional<QString> configurationError, QString dataDirectory)
    : m_error(std::move(error)),
      m_configurationError(std::move(configurationError)),
      m_dataDirectory(std::move(dataDirectory))
{
}

QString StartupFailure::summary() const
{
    if (m_configurationError)
        return *m_configurationError;
    // Reached only without a configuration error, which outranks even a held lock.
    if (m_error.is(CodedError::fileDomain(), CodedError::FileLocking))
        return QStringLiteral(
            "The data-directory lock could not be acquired. Another instance may be using this directory.");
    return QStringLiteral("The data directory or its lock could not be opened safely.");
}

QString StartupFailure::remedy() const
{
    if (m_configurationError)
        return QStringLiteral("Set TESSARYN_DATA_DIR to a new absolute private directory, or remove that override.");
    // The same test as in the summary, so that the advice fits the cause named there.
    if (m_error.is(CodedError::fileDomain(), CodedError::FileLocking))
        return QStringLiteral(
            "Quit the other copy using this directory, or select a different private data directory.");
    return QStringLiteral("Check its owner, permissions, and file type, or select a new private data directory. "
                          "Tessaryn did not change existing permissions.");
}

QString StartupFailure::directoryLine() const
{
    if (m_configurationError)
        return QStringLiteral("No data directory was opened.");
    return QStringLiteral("Data directory: ") + m_dataDirectory;
}

QString StartupFailure::details() const
{
    return QStringList{summary(), m_error.text(), directoryLine(), remedy()}.join(u'\n');
}

QString StartupFailure::standardErrorText() const
{
    return QStringLiteral("Tessaryn could not start.\n") + details() + u'\n';
}

bool StartupFailure::showsAlert(bool developmentLaunch, const QStringList &arguments, const QString &bundlePath)
{
    if (developmentLaunch || arguments.contains(LaunchArguments::NoOnboardingOption)
        || arguments.contains(LaunchArguments::ControlPortOption))
        return false;
    QString location = bundlePath;
    // Stops at one character, so "/" stays whole; its last component is then empty and gives no
    // alert.
    while (location.size() > 1 && location.endsWith(u'/'))
        location.chop(1);
    const QString last = location.mid(location.lastIndexOf(u'/') + 1);
    const qsizetype dot = last.lastIndexOf(u'.');
    // "/opt/Tessaryn.app/" leaves "Tessaryn.app", with the dot at 8 and "app" after it. A bare
    // ".app" (dot at 0) or a name without a dot (-1) fails.
    return dot > 0 && last.mid(dot + 1) == QLatin1StringView("app");
}

QString StartupFailure::alertMessage() { return QStringLiteral("Tessaryn could not start"); }

QString StartupFailure::alertButton() { return QStringLiteral("Quit"); }
