#include "Platform/Linux/LinuxWorkspace.h"

#include "Platform/Linux/LogindSession.h"
#include "Platform/Linux/X11ActiveWindow.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>

LinuxWorkspace::LinuxWorkspace(LogindSession &logind, const X11ActiveWindow *activeWindow, QObject *parent)
    : Workspace(parent),
      m_activeWindow(activeWindow)
{
    if (m_activeWindow)
        connect(m_activeWindow, &X11ActiveWindow::changed, this, &Workspace::didActivateApplication);
    connect(&logind, &LogindSession::prepareForSleep, this, [this](bool sleeping) {
        if (sleeping)
            Q_EMIT willSleep();
        else
            Q_EMIT didWake();
    });
    connect(&logind, &LogindSession::activeChanged, this, [this](bool active) {
        if (active)
            Q_EMIT sessionDidBecomeActive();
        else
            Q_EMIT sessionDidResignActive();
    });
    // logind answers after the program has looked once and counted the unconfirmed session as
    // away; its first answer that the session is active is the session becoming active, or
    // private content would stay hidden until the user switched sessions.
    connect(&logind, &LogindSession::liveChanged, this, [this, &logind] {
        if (logind.isLive() && logind.active())
            Q_EMIT sessionDidBecomeActive();
    });
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            Q_EMIT didActivateApplication();
            if (state == Qt::ApplicationActive)
                Q_EMIT applicationDidBecomeActive();
        });
        connect(application, &QGuiApplication::screenAdded, this, &Workspace::screenParametersDidChange);
        connect(application, &QGuiApplication::screenRemoved, this, &Workspace::screenParametersDidChange);
    }
}

std::optional<Workspace::FrontmostWindow> LinuxWorkspace::frontmostWindow() const
{
    return m_activeWindow ? m_activeWindow->current() : std::nullopt;
}

void LinuxWorkspace::applicationActivated()
{
    Q_EMIT didActivateApplication();
    Q_EMIT applicationDidBecomeActive();
}
