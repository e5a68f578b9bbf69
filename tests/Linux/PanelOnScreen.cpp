/*
 * Drives the panel through two channels: commands and state reports of the running program, and
 * what the X server shows, as window geometry, screenshots and pointer input. A place counts only
 * when both agree, so callers get coordinates of something already on screen. Waiting is done by
 * polling, and each try takes a fresh state or screenshot. Text search works on screenshots, and
 * the menu and calendar steps build on it to learn where to click. Failures come back as empty
 * values or assertion results, often with the last text read or a saved picture.
 */
#include "PanelOnScreen.h"

#include "ScreenText.h"
#include "TestSupport/App/AppProcess.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QLocale>

#include <algorithm>

PanelOnScreen::PanelOnScreen(X11Desktop &desktop, ControlSession &session, QString grabs)
    : m_desktop(desktop),
      m_session(session),
      m_grabs(std::move(grabs))
{
}

const QString &PanelOnScreen::panelTitle()
{
    // Allocated once and never deleted, so the returned reference stays valid even while other
    // statics are destroyed at exit.
    static const QString *const title = new QString(QStringLiteral("Tessaryn"));
    return *title;
}

// Makes one comparison without waiting; callers poll it. `state` is passed in so that a caller can
// judge other fields of the same snapshot.
std::optional<QRect> PanelOnScreen::shownFrame(X11Desktop &desktop, const QJsonObject &state, X11Desktop::Window panel,
                                               std::optional<int> tallerThan)
{
    for (const QJsonValue &value : state.value(QStringLiteral("nativeWindows")).toArray()) {
        const QJsonObject window = value.toObject();
        const QRect frame(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                          window.value(QStringLiteral("width")).toInt(),
                          window.value(QStringLiteral("height")).toInt());
        // The window title alone is not enough: the reported frame must equal the shown one
        // exactly, so a window still on its way to a new frame gives none. The height limit is
        // strict: with 150, a frame 150 high is refused and 151 passes.
        if (window.value(QStringLiteral("title")).toString() == panelTitle() && desktop.shownGeometry(panel) == frame
            && (!tallerThan || frame.height() > *tallerThan))
            return frame;
    }
    return std::nullopt;
}

QRect PanelOnScreen::shownPanel(X11Desktop &desktop, ControlSession &session, X11Desktop::Window panel)
{
    QRect placed;
    AppProcess::waitUntil([&] {
        const std::optional<QRect> frame = shownFrame(desktop, session.state(), panel);
        // Overwritten on each try, so a wait that runs out leaves an empty rectangle, not an
        // earlier place.
        placed = frame.value_or(QRect());
        return frame.has_value();
    });
    return placed;
}

QRect PanelOnScreen::openOn(const QString &tab)
{
    const LoopbackClient::Reply selected = m_session.command(QStringLiteral("selectTab"),
                                                             {{QStringLiteral("tab"), tab}});
    // Sent even when selecting the tab failed, so the failure message can show both replies.
    const LoopbackClient::Reply expanded = m_session.command(QStringLiteral("expand"));
    if (selected.status != 200 || expanded.status != 200) {
        ADD_FAILURE() << "the panel was not asked open: " << selected.body.toStdString() << " / "
                      << expanded.body.toStdString();
        return {};
    }
    QRect open;
    AppProcess::waitUntil([&] {
        // One snapshot serves the tab check and the frame check, so they cannot describe different
        // moments.
        const QJsonObject state = m_session.state();
        if (!state.value(QStringLiteral("expanded")).toBool()
            || state.value(QStringLiteral("visibleTab")).toString() != tab)
            return false;
        const std::optional<X11Desktop::Window> panel = m_desktop.client(panelTitle());
        if (!panel)
            return false;
        open = shownFrame(m_desktop, state, *panel, 150).value_or(QRect());
        return !open.isEmpty();
    });
    // Moved only once the frame is known; on failure the pointer stays where it was.
    if (!open.isEmpty())
        m_desktop.movePointer(open.center());
    return open;
}

namespace {

// Returns the whole screen, not a cutout, so positions found in it are root coordinates.
// Brightening changes only the pixels inside `area`, though the whole picture turns grey.
QImage grab(X11Desktop &desktop, const QRect &area, PanelOnScreen::Brightened brightened)
{
    QImage shot = desktop.screenshot();
    if (brightened == PanelOnScreen::Brightened::yes) {
        shot = shot.convertToFormat(QImage::Format_Grayscale8);
        // Clamped to the picture, since `area` may reach past the screen and a row or column
        // outside it must not be written.
        for (int y = std::max(0, area.top()); y <= area.bottom() && y < shot.height(); ++y) {
            uchar *line = shot.scanLine(y);
            for (int x = std::max(0, area.left()); x <= area.right() && x < shot.width(); ++x)
                line[x] = uchar(std::min(255, line[x] * 3));
        }
    }
    return shot;
}

} // namespace

ScreenText PanelOnScreen::read(const QRect &area, Brightened brightened)
{
    return ScreenText::read(grab(m_desktop, area, brightened), area, brightened == Brightened::no);
}

// `seen` must not be null: it is rewritten on every try, also when the phrase is found.
std::optional<QRect> PanelOnScreen::find(const QString &phrase, const QRect &area, std::string *seen,
                                         Brightened brightened)
{
    std::optional<QRect> found;
    // Declared outside the wait so that the picture kept on failure is the very one `seen`
    // describes.
    QImage shot;
    AppProcess::waitUntil([&] {
        shot = grab(m_desktop, area, brightened);
        const ScreenText reading = ScreenText::read(shot, area, brightened == Brightened::no);
        found = reading.find(phrase, area);
        *seen = reading.lines().join(QStringLiteral(" | ")).toStdString();
        return found.has_value();
    });
    if (!found)
        *seen += " (that screen is kept as " + keepGrab(shot, phrase) + ')';
    return found;
}

std::string PanelOnScreen::keepGrab(const QImage &shot, const QString &what) const
{
    QString name = m_grabs + u'-' + what + QStringLiteral(".png");
    // Path separators are replaced too, so the file lands directly in the current directory:
    // "menu" and "Add to" give "menu-Add_to.png". The same name used again overwrites the earlier
    // picture.
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() && c != u'.' && c != u'-')
            c = u'_';
    }
    const QString path = QDir::current().absoluteFilePath(name);
    return shot.save(path) ? path.toStdString() : std::string("nowhere: it could not be saved");
}

std::optional<std::pair<X11Desktop::Window, QRect>> PanelOnScreen::clickForMenu(QPoint at, int button)
{
    // Listed before the click; taken later, the list could already hold the menu, which would then
    // never count as new.
    const QList<X11Desktop::Window> before = m_desktop.mappedChildren(m_desktop.root());
    m_desktop.click(at, button);
    std::optional<std::pair<X11Desktop::Window, QRect>> menu;
    AppProcess::waitUntil([&] {
        for (const X11Desktop::Window window : m_desktop.mappedChildren(m_desktop.root())) {
            const QRect area = m_desktop.geometry(window) & m_desktop.screen();
            // Both sides must exceed 40 pixels on the screen, which leaves out small new windows.
            // If several qualify, the last one listed is returned.
            if (!before.contains(window) && area.height() > 40 && area.width() > 40)
                menu = std::pair(window, area);
        }
        return menu.has_value();
    });
    return menu;
}

::testing::AssertionResult PanelOnScreen::chooseFromMenu(QPoint at, int button, const QString &title)
{
    const auto opened = clickForMenu(at, button);
    if (!opened)
        return ::testing::AssertionFailure() << "no menu opened at " << at.x() << ", " << at.y();
    const X11Desktop::Window window = opened->first;
    const QRect menu = opened->second;
    // The pointer just off the menu, at its corner nearest the click (on what opened it), so
    // that no entry is lit while they are read.
    m_desktop.movePointer(QPoint(at.x() <= menu.center().x() ? menu.left() - 6 : menu.right() + 6,
                                 at.y() <= menu.center().y() ? menu.top() - 6 : menu.bottom() + 6));
    std::string seen;
    const std::optional<QRect> entry = find(title, menu, &seen);
    if (!entry)
        return ::testing::AssertionFailure()
            << "the menu never showed \"" << title.toStdString() << "\"; it read: " << seen;
    // Spans the menu's full width at the height of the found text, so a highlight beside the words
    // counts as well.
    const QRect row(menu.left(), entry->top(), menu.width(), entry->height());
    // Taken while the pointer is off the menu and before it moves to the entry; otherwise the lit
    // row would be compared with itself.
    const QImage unlit = m_desktop.screenshot().copy(row);
    m_desktop.movePointer(entry->center());
    if (!AppProcess::waitUntil([&] { return m_desktop.screenshot().copy(row) != unlit; }))
        return ::testing::AssertionFailure()
            << "\"" << title.toStdString() << "\" did not light up under the pointer (that screen is kept as "
            << keepGrab(m_desktop.screenshot(), title) << ')';
    m_desktop.click(entry->center());
    // Looks for this window's own id, so another window opening after the click does not matter.
    if (!AppProcess::waitUntil([&] { return !m_desktop.mappedChildren(m_desktop.root()).contains(window); }))
        return ::testing::AssertionFailure()
            << "the menu stayed open after a click on \"" << title.toStdString() << "\" (that screen is kept as "
            << keepGrab(m_desktop.screenshot(), title) << ')';
    return ::testing::AssertionSuccess();
}

std::optional<QPoint> PanelOnScreen::calendarMenuButton(const QRect &open)
{
    // The month column is 168 pixels wide from the month's title; the calendar 165 pixels high
    // from the title's row: the lowest lit pixels of the column's right end are the button.
    const QDate today = QDate::currentDate();
    // The C locale gives the English month name whatever the machine's language, as in "May 2025".
    const QString month = QLocale::c().standaloneMonthName(today.month()) + u' ' + QString::number(today.year());
    std::string seen;
    const std::optional<QRect> title = find(month, open, &seen);
    if (!title) {
        ADD_FAILURE() << "the calendar showed no \"" << month.toStdString() << "\"; the screen read: " << seen;
        return std::nullopt;
    }
    const QImage shot = m_desktop.screenshot();
    const int right = std::min(title->left() + 167, open.right() - 1);
    // Scans upwards, so the lowest lit row wins, and stops 20 pixels below the title. With the
    // title at left 100 and top 50 in a large enough panel, columns 252 to 267 are read from row
    // 215 up; a lit pixel in row 210 gives the point (260, 205).
    for (int y = std::min(title->top() + 165, open.bottom()); y > title->bottom() + 20; --y) {
        for (int x = right - 15; x <= right; ++x) {
            if (qGray(shot.pixel(x, y)) > 100)
                return QPoint(right - 7, y - 5);
        }
    }
    ADD_FAILURE() << "no menu button at the month column's end";
    return std::nullopt;
}
