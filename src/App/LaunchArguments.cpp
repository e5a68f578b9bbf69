/*
 * Sorts the command line in one pass: options set flags or are skipped with their values, and what
 * remains becomes URLs through itemUrl. The order of the tests matters, because a value must be
 * stepped over before it can be taken for a file or an unknown option.
 */
#include "App/LaunchArguments.h"

#include "App/ToolkitOptions.h"
#include "Control/DevelopmentServer.h"

#include <QtCore/QDir>

namespace {

// "scheme:" as URLs begin; a single letter is not taken for a scheme.
bool startsWithScheme(const QString &text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon < 2)
        return false;
    for (qsizetype i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        const bool other = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
        // The first character must be a letter: "./ab:c" fails on its dot and stays a path, while
        // "ab:c" counts as a link.
        if (!letter && (i == 0 || !other))
            return false;
    }
    return true;
}

} // namespace

LaunchArguments::LaunchArguments(QStringList arguments, const QString &workingDirectory)
    : m_arguments(std::move(arguments))
{
    // One rule for the port, shared with the server that checks it again when it starts.
    m_hasControlPort = m_arguments.contains(ControlPortOption);
    m_controlPort = DevelopmentServer::portFromArguments(m_arguments);

    bool optionsEnded = false;
    for (qsizetype i = 1; i < m_arguments.size(); ++i) {
        const QString &argument = m_arguments.at(i);
        if (!optionsEnded) {
            if (argument == QLatin1StringView("--")) {
                optionsEnded = true;
                continue;
            }
            if (argument == ControlPortOption) {
                ++i; // its value, whatever it holds, is not a file
                continue;
            }
            if (const int taken = ToolkitOptions::span(m_arguments, i)) {
                // The loop adds one itself, so an option spanning two arguments moves i by one
                // here.
                i += taken - 1;
                continue;
            }
            // A lone "-" is not an option and falls through to become a file.
            if (argument.startsWith(u'-') && argument.size() > 1) {
                m_wantsHelp = m_wantsHelp || argument == HelpOption;
                m_wantsVersion = m_wantsVersion || argument == VersionOption;
                if (argument != HelpOption && argument != VersionOption && argument != NoOnboardingOption)
                    m_unknownOptions.append(argument);
                continue;
            }
        }
        if (!argument.isEmpty())
            m_urls.append(itemUrl(argument, workingDirectory));
    }
}

QUrl LaunchArguments::itemUrl(const QString &argument, const QString &workingDirectory)
{
    if (startsWithScheme(argument))
        return QUrl(argument, QUrl::TolerantMode);
    // An absolute argument ignores workingDirectory. cleanPath works on the text alone, so the
    // file need not exist.
    return QUrl::fromLocalFile(QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument)));
}
