#pragma once

#include "X11Desktop.h"

#include <QtCore/QByteArray>
#include <QtCore/QPoint>
#include <QtCore/QProcess>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

// Another program's file manager window ("Files") on the test's X display, offering files for
// the user to drag with the pointer, and the lines it says of the drag on its standard output
// ("ready", "drag", "over copy", "dropped copy", "finished").
class FileDragSource final
{
public:
    // `desktop` must outlive this; `display` is the one it shows on.
    FileDragSource(X11Desktop &desktop, QString display);
    ~FileDragSource();

    FileDragSource(const FileDragSource &) = delete;
    FileDragSource &operator=(const FileDragSource &) = delete;

    static const QString &title();

    // Starts it offering `files`; its window's place once it shows and says it is ready, empty
    // otherwise.
    QRect open(const QStringList &files);
    // Ends it, and forgets what it said, for the next case on the same desktop.
    void end();

    // Waits for it to say `line`.
    bool said(const QByteArray &line);
    // Whether it has said `line` by now, without waiting.
    bool hasSaid(const QByteArray &line);
    // Its last line that starts with `prefix`, of what it wrote so far.
    QByteArray lastLine(const QByteArray &prefix);
    // All it wrote so far.
    const QByteArray &output() const { return m_output; }

    // The pointer goes there in small steps, as a hand moves it: each step is a motion the drag
    // reports to the window under it.
    void glide(QPoint from, QPoint to, int steps = 12);
    // Keeps the pointer moving a little around `at` until the condition holds, as a user holding
    // a drag over a place does.
    bool hoverUntil(QPoint at, const std::function<bool()> &condition);

private:
    X11Desktop &m_desktop;
    QString m_display;
    QProcess m_process;
    QByteArray m_output;
};
