/*
 * Checks the words a failed start reports and when it also raises an alert. A StartupFailure is
 * built from an error, an optional configuration text and the data directory; these inputs decide
 * the summary, the directory line and the remedy. The details join those parts with the error's
 * own text, and the standard error text adds a heading and a final newline. The choice of an alert
 * is a separate static function of the launch and needs no failure object.
 */
#include "App/StartupFailure.h"

#include <gtest/gtest.h>

TEST(StartupFailure, LockHeldElsewhereNamesTheOtherCopy)
{
    // With no configuration text, the locking code selects the summary about another instance and
    // the advice to quit the other copy.
    const StartupFailure failure(CodedError::file(CodedError::FileLocking), std::nullopt, QStringLiteral("/d/T"));
    EXPECT_EQ(
        failure.standardErrorText(),
        QStringLiteral("Tessaryn could not start.\n"
                       "The data-directory lock could not be acquired. Another instance may be using this directory.\n"
                       "The file couldn’t be locked.\n"
                       "Data directory: /d/T\n"
                       "Quit the other copy using this directory, or select a different private data directory.\n"));
}

TEST(StartupFailure, AMalformedOverrideOpensNoDirectory)
{
    // Whatever the error, the configuration text wins.
    const StartupFailure failure(CodedError::file(CodedError::FileWriteInvalidFileName),
                                 QStringLiteral("TESSARYN_DATA_DIR must be an absolute local directory path."),
                                 QStringLiteral("/ignored"));
    // A directory was passed in, yet the text says none was opened and does not mention
    // "/ignored". The details carry neither the heading nor a final newline.
    EXPECT_EQ(failure.details(),
              QStringLiteral("TESSARYN_DATA_DIR must be an absolute local directory path.\n"
                             "The file couldn’t be saved because the file name is invalid.\n"
                             "No data directory was opened.\n"
                             "Set TESSARYN_DATA_DIR to a new absolute private directory, or remove that override."));
}

TEST(StartupFailure, AnyOtherErrorAsksToCheckTheDirectory)
{
    // A file error, a system error and a system-domain error with a code and text of its own share
    // one summary and one remedy; the error's text is what tells them apart.
    for (const CodedError &error : {CodedError::file(CodedError::FileWriteNoPermission), CodedError::posix(ENOSPC),
                                    CodedError{CodedError::posixDomain(), 255, QStringLiteral("Not a lock error.")}}) {
        const StartupFailure failure(error, std::nullopt, QStringLiteral("/d"));
        EXPECT_EQ(failure.summary(), QStringLiteral("The data directory or its lock could not be opened safely."));
        EXPECT_EQ(failure.remedy(),
                  QStringLiteral("Check its owner, permissions, and file type, or select a new private "
                                 "data directory. Tessaryn did not change existing permissions."));
        EXPECT_EQ(failure.details().split(u'\n').value(1), error.text());
        EXPECT_EQ(failure.directoryLine(), QStringLiteral("Data directory: /d"));
    }
}

TEST(StartupFailure, AlertOnlyForAPersonStartingAnInstalledCopy)
{
    const QString app = QStringLiteral("/opt/Tessaryn.app");
    const QStringList none{QStringLiteral("tessaryn")};
    // The rows vary one input at a time from the first, which alerts. "--control-port" as a word
    // of its own suppresses the alert, while "--control-port=1" does not. A bundle path counts
    // when its last part is a name ending in ".app", with or without a trailing slash: ".app"
    // alone, "Tessaryn.apps" and a folder inside the bundle do not.
    const struct
    {
        bool development;
        QStringList arguments;
        QString bundle;
        bool alert;
    } cases[] = {
        {false, none, app, true},
        {false, none, app + u'/', true},
        {true, none, app, false},
        {false, {QStringLiteral("tessaryn"), QStringLiteral("--no-onboarding")}, app, false},
        {false, {QStringLiteral("tessaryn"), QStringLiteral("--control-port"), QStringLiteral("1")}, app, false},
        {false, {QStringLiteral("tessaryn"), QStringLiteral("--control-port=1")}, app, true},
        {false, none, QStringLiteral("/work/build"), false},
        {false, none, QStringLiteral("/opt/.app"), false},
        {false, none, QStringLiteral("/opt/Tessaryn.apps"), false},
        {false, none, QStringLiteral("/opt/Tessaryn.app/bin"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StartupFailure::showsAlert(c.development, c.arguments, c.bundle), c.alert)
            << c.bundle.toStdString() << ' ' << c.arguments.join(u' ').toStdString();
}
