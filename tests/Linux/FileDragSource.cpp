/*
 * Runs a separate program that offers files to drag, reads what it prints and moves the X pointer.
 * Its output is gathered in m_output whenever a line is asked for, so a line once seen stays found
 * until end() clears it. open() comes first, and end() before opening again.
 */
#include "FileDragSource.h"

#include "TestSupport/App/AppProcess.h"

#include <QtCore/QList>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <utility>

FileDragSource::FileDragSource(X11Desktop &desktop, QString display) : m_desktop(desktop), m_display(std::move(display))
{
}

FileDragSource::~FileDragSource() { end(); }

const QString &FileDragSource::title()
{
    // Never deleted, so the returned reference stays good until the process exits.
    static const QString *const name = new QString(QStringLiteral("Files"));
    return *name;
}

QRect FileDragSource::open(const QStringList &files)
{
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(TESSARYN_FILE_DRAG_SOURCE), QStringList{title()} + files);
    std::optional<X11Desktop::Window> window;
    AppProcess::waitUntil([&] {
        window = m_desktop.client(title());
        return window && m_desktop.isViewable(*window);
    });
    // The wait can run out with a window found but not yet viewable, so both are checked again.
    if (!window || !m_desktop.isViewable(*window) || !said("ready"))
        return {};
    return m_desktop.geometry(*window);
}

void FileDragSource::end()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // A "ready" left from the last run would otherwise satisfy the next open() at once.
    m_output.clear();
}

bool FileDragSource::said(const QByteArray &line)
{
    return AppProcess::waitUntil([&] {
        // Takes in output without an event loop; running out of time is fine, as hasSaid() looks
        // either way.
        m_process.waitForReadyRead(50);
        return hasSaid(line);
    });
}

bool FileDragSource::hasSaid(const QByteArray &line)
{
    m_output += m_process.readAllStandardOutput();
    return m_output.split('\n').contains(line);
}

QByteArray FileDragSource::lastLine(const QByteArray &prefix)
{
    m_output += m_process.readAllStandardOutput();
    const QList<QByteArray> lines = m_output.split('\n');
    const auto found = std::find_if(lines.crbegin(), lines.crend(),
                                    [&prefix](const QByteArray &line) { return line.startsWith(prefix); });
    return found == lines.crend() ? QByteArray() : *found;
}

void FileDragSource::glide(QPoint from, QPoint to, int steps)
{
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing ends exactly on `to`: from 0 to 120 in 12 steps gives 10, 20
        // and so on to 120.
        m_desktop.movePointer(from + (to - from) * i / steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

bool FileDragSource::hoverUntil(QPoint at, const std::function<bool()> &condition)
{
    int step = 0;
    return AppProcess::waitUntil([&] {
        // Swings between 2 pixels right and 2 left, so each round is a real motion.
        m_desktop.movePointer(at + QPoint(step++ % 2 == 0 ? 2 : -2, 0));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return condition();
    });
}
