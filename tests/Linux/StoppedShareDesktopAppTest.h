#pragma once

#include "PanelOnScreen.h"
#include "StoppedShareAppTest.h"
#include "TestSupport/App/SeenOnFailure.h"
#include "X11Desktop.h"
#include "X11TestDisplay.h"

#include <QtCore/QJsonObject>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The stopped-share app tests on an X display of the test's own with a real window manager
// (openbox), whose words are read off the screen (Tesseract): the program started there, and its
// panel as the user meets it (m_screen, made anew with each start).
class StoppedShareDesktopAppTest : public StoppedShareAppTest
{
protected:
    void SetUp() override;

    // The desktop's opener (xdg-open) for the program: it only notes each file it was given, a
    // line each, in m_opened. Every start after this one uses it.
    void noteOpens();
    // Starts the program on the display; `prepare` adds to its environment last.
    ::testing::AssertionResult startOnDisplay(const std::function<void(QProcessEnvironment &)> &prepare = {});
    void run(const QString &action, const QJsonObject &parameters = {});
    // A command sent without waiting for its answer, which the client keeps open.
    std::unique_ptr<LoopbackClient> sendCommand(const QString &action, const QJsonObject &parameters);

    X11TestServer m_server;
    X11WindowManager m_windowManager;
    std::unique_ptr<X11Desktop> m_desktop;
    SeenOnFailure m_seen;
    std::unique_ptr<PanelOnScreen> m_screen;
    QString m_opened;

private:
    QString m_path;
};
