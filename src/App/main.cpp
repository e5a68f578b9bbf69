#include "App/CommandLineAnswer.h"
#include "App/LaunchArguments.h"
#include "App/SessionBusChoice.h"
#include "App/TessarynDelegate.h"
#include "App/ToolkitOptions.h"
#include "App/WindowSystemChoice.h"
#include "Base/BundleInfo.h"
#include "Base/Clock.h"
#include "Base/Memory.h"
#include "Base/ProcessExit.h"
#include "Base/Scheduler.h"
#include "Base/TerminationSignals.h"

#include <QtCore/QDir>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <memory>

#ifdef TESSARYN_HAVE_X11_CONNECTION
#include "X11/X11Connection.h"
#endif

namespace {

// Whether an X server answers at `display`. `held` keeps the connection that asked until the
// toolkit has its own: a server whose last client leaves resets (or ends, as a kiosk's may) and
// refuses the toolkit's connection meanwhile.
bool xDisplayAnswers([[maybe_unused]] const QString &display, [[maybe_unused]] std::shared_ptr<void> &held)
{
#ifdef TESSARYN_HAVE_X11_CONNECTION
    held = X11Connection::open(display, nullptr);
    return held != nullptr;
#else
    return true;
#endif
}

int run(int &argc, char **argv, std::shared_ptr<void> displayProbe)
{
    SessionBusChoice::apply();
    // Qt's use of X shared memory stays on: the frames of an expansion reach the X server from
    // shared memory instead of being copied through the connection, several times cheaper for
    // both sides.
    // Native Wayland where the compositor gives the panel a layer surface, else X11.
    const WindowSystemChoice::Decision windowSystem = WindowSystemChoice::applyBeforeApplication();
    if (!windowSystem.startupError.isEmpty()) {
        std::fputs(WindowSystemChoice::standardErrorText(windowSystem).toLocal8Bit().constData(), stderr);
        return 1;
    }
    // Never destroyed: once the program's own objects are gone and everything is saved, the
    // toolkit's teardown (fontconfig reading its font files once more, on a loaded machine for
    // seconds) can only cost time, and the process ends without it.
    auto *app = new QApplication(argc, argv);
    displayProbe.reset();
    WindowSystemChoice::applicationStarted(windowSystem);
    // An accessory program: closing the settings window never ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("Tessaryn"));

    TessarynDelegate::Launch launch;
    launch.bundle = BundleInfo::fromBuild();
    launch.arguments = LaunchArguments(QCoreApplication::arguments(), QDir::currentPath());
    QGuiApplication::setDesktopFileName(launch.bundle.bundleIdentifier());
    QApplication::setApplicationVersion(launch.bundle.shortVersion());

    SystemClock clock;
    QtScheduler scheduler(clock);
    TessarynDelegate delegate(std::move(launch), clock, scheduler);

    // SIGTERM and SIGINT end the program the way Quit does.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &delegate, &TessarynDelegate::quit);
    QObject::connect(app, &QCoreApplication::aboutToQuit, &delegate, &TessarynDelegate::applicationWillTerminate);

    // What the command line opens arrives before launching finishes and waits in the queue.
    delegate.openURLs(delegate.arguments().urls());
    switch (delegate.applicationDidFinishLaunching()) {
    case TessarynDelegate::Outcome::HandedOff:
        return 0;
    case TessarynDelegate::Outcome::Failed:
        return 1;
    case TessarynDelegate::Outcome::Running:
        break;
    }
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    Memory::keepLargeBlocksApart();
    std::shared_ptr<void> displayProbe;
    {
        // Help, the version and a missing display are answered before the toolkit needs a display.
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        const auto reply = CommandLineAnswer::answer(
            LaunchArguments(arguments, QDir::currentPath()), BundleInfo::fromBuild().shortVersion(),
            QProcessEnvironment::systemEnvironment(),
            [&displayProbe](const QString &display) { return xDisplayAnswers(display, displayProbe); });
        if (reply) {
            std::fputs(reply->output.toLocal8Bit().constData(), stdout);
            std::fputs(reply->error.toLocal8Bit().constData(), stderr);
            return reply->exitCode;
        }
        // The toolkit's "-platform" and "-display" stand for QT_QPA_PLATFORM and DISPLAY, so the
        // window-system choice and the host's own X connections follow them too.
        const ToolkitOptions toolkit(arguments);
        if (toolkit.platform())
            qputenv("QT_QPA_PLATFORM", toolkit.platform()->toLocal8Bit());
        if (toolkit.display())
            qputenv("DISPLAY", toolkit.display()->toLocal8Bit());
    }
    // The program's objects are torn down in run(); the statics stay, since a worker left behind
    // (a calendar read waiting on the store) may still be using them.
    ProcessExit::withoutStaticTeardown(run(argc, argv, std::move(displayProbe)));
}
