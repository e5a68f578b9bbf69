#pragma once

#include "ScreenText.h"
#include "TestSupport/App/ControlSession.h"
#include "X11Desktop.h"

#include <QtCore/QJsonObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

// The program's panel as a user meets it on an X display with a window manager: opened on a tab
// with the pointer resting on it, its words read off the screen (Tesseract), its menus opened and
// their entries clicked with real pointer input.
class PanelOnScreen final
{
public:
    // Both must outlive this; `grabs` starts the names of screens kept for a failure.
    PanelOnScreen(X11Desktop &desktop, ControlSession &session, QString grabs);

    static const QString &panelTitle();
    // Where the program says (in its state's nativeWindows) it put the panel's window `panel`, once
    // the window manager shows it there, and when given, once it is taller than `tallerThan`; none
    // until then.
    static std::optional<QRect> shownFrame(X11Desktop &desktop, const QJsonObject &state, X11Desktop::Window panel,
                                           std::optional<int> tallerThan = std::nullopt);
    // The same waited for: where the panel is shown now, in root coordinates; empty when its
    // window never showed where the program says it put it.
    static QRect shownPanel(X11Desktop &desktop, ControlSession &session, X11Desktop::Window panel);

    // The panel opened on `tab`, the pointer resting on it; its place once it rests, in root
    // coordinates, or empty when it did not open.
    QRect openOn(const QString &tab);

    // The words shown inside `area` once it has been drawn: read, on their own, until `phrase`
    // shows there. Small grey text is read from the area brightened. When it never shows, `seen`
    // says what was read last and where that grab is kept.
    enum class Brightened { no, yes };
    // The words inside `area` on the screen now.
    ScreenText read(const QRect &area, Brightened brightened = Brightened::no);
    std::optional<QRect> find(const QString &phrase, const QRect &area, std::string *seen,
                              Brightened brightened = Brightened::no);
    // Keeps `shot` past the test, beside its other output, for a failure to show; its path.
    std::string keepGrab(const QImage &shot, const QString &what) const;

    // Clicks `at` with `button` and waits for the menu it opens: a window of its own over the
    // screen. That window and its place, none when none showed.
    std::optional<std::pair<X11Desktop::Window, QRect>> clickForMenu(QPoint at, int button);
    // Opens the menu at `at` and clicks its entry `title`, as the user does: the entry lights up
    // under the pointer, and the click closes the menu.
    ::testing::AssertionResult chooseFromMenu(QPoint at, int button, const QString &title);
    // The calendar's menu button, in the panel open at `open`: at the right end of the month
    // column, below its grid, where the column draws nothing else.
    std::optional<QPoint> calendarMenuButton(const QRect &open);

private:
    X11Desktop &m_desktop;
    ControlSession &m_session;
    QString m_grabs;
};
