#pragma once

#include "Base/CodedError.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

// The report of a start that failed before anything was built: the text written to standard
// error and, for an installed copy a person started, the alert.
class StartupFailure final
{
public:
    // The error, the data directory's configuration error (the override is malformed) and the
    // data directory the lock was tried on.
    StartupFailure(CodedError error, std::optional<QString> configurationError, QString dataDirectory);

    QString summary() const;
    QString remedy() const;
    // "Data directory: <path>", or "No data directory was opened." after a configuration error.
    QString directoryLine() const;
    // Four lines: summary, "<description> (<domain> <code>)", directory line, remedy.
    QString details() const;
    // "Tessaryn could not start.", the details and a final line break.
    QString standardErrorText() const;

    // The alert is for a person who started an installed copy: never for a development launch,
    // with --no-onboarding or --control-port, or for a copy run from outside an application bundle.
    static bool showsAlert(bool developmentLaunch, const QStringList &arguments, const QString &bundlePath);
    static QString alertMessage();
    static QString alertButton();

private:
    CodedError m_error;
    std::optional<QString> m_configurationError;
    QString m_dataDirectory;
};
