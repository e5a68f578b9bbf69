#pragma once

#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <functional>
#include <optional>

class LaunchArguments;

// What a start answers on its own, before the application object exists (making it needs a
// display): "--help" and "--version" on standard output, an unknown option with the usage on
// standard error (exit status 2), and a start without a display as one line of the program's
// own on standard error instead of the toolkit's abort.
class CommandLineAnswer final
{
public:
    struct Reply
    {
        int exitCode = 0;
        QString output;
        QString error;
    };

    // Whether an X server answers at a DISPLAY value.
    using XDisplayCheck = std::function<bool(const QString &display)>;

    // The reply of a start that ends here; nothing where the program goes on to start.
    static std::optional<Reply> answer(const LaunchArguments &arguments, const QString &version,
                                       const QProcessEnvironment &environment, const XDisplayCheck &xDisplayAnswers);

    static QString help();
    // The two lines of the command's forms.
    static QString usage();
    // Why the toolkit would find no display, in a sentence; empty where it has one, or where the
    // user chose a platform of the toolkit's that needs none (QT_QPA_PLATFORM=offscreen). The
    // toolkit's options are already applied to `environment`.
    static QString missingDisplay(const QProcessEnvironment &environment, const XDisplayCheck &xDisplayAnswers);
};
