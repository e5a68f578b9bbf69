#pragma once

#include "DesktopPeers.h"
#include "LayerSizeCommits.h"
#include "TestSupport/App/ControlSession.h"
#include "WaylandCompositors.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

// What the tests of the built program's panel on real Wayland compositors share: the program
// started against a compositor, another program's window beside it, a user's hands, and readers
// of the compositor's tree and the program's state.

namespace WaylandPanel {

inline const QString PanelTitle = QStringLiteral("Tessaryn");
inline const QString TerminalTitle = QStringLiteral("Terminal");
// The terminal's colour, and the panel's black.
constexpr QRgb Cream = 0xFFF0D0;

inline bool isDark(QRgb pixel) { return qRed(pixel) < 40 && qGreen(pixel) < 40 && qBlue(pixel) < 40; }

// Every container of sway's tree whose name is `name`, tiled or floating, at any depth.
inline void collect(const QJsonObject &node, const QString &name, QList<QJsonObject> *found)
{
    if (node.value(QStringLiteral("name")).toString() == name)
        found->append(node);
    for (const char *children : {"nodes", "floating_nodes"}) {
        const QJsonArray list = node.value(QLatin1StringView(children)).toArray();
        for (const QJsonValue &child : list)
            collect(child.toObject(), name, found);
    }
}

inline std::optional<QJsonObject> focusedNode(const QJsonObject &node)
{
    if (node.value(QStringLiteral("focused")).toBool())
        return node;
    for (const char *children : {"nodes", "floating_nodes"}) {
        const QJsonArray list = node.value(QLatin1StringView(children)).toArray();
        for (const QJsonValue &child : list) {
            if (auto found = focusedNode(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

// Whether the other program's window holds the keyboard on the compositor.
inline bool terminalHasFocus(const QJsonObject &tree)
{
    const auto focused = focusedNode(tree);
    return focused && focused->value(QStringLiteral("name")).toString() == TerminalTitle;
}

// The panel window's entry of the program's state.
inline std::optional<QJsonObject> panelEntry(const QJsonObject &state)
{
    const QJsonArray windows = state.value(QStringLiteral("nativeWindows")).toArray();
    for (const QJsonValue &value : windows) {
        const QJsonObject window = value.toObject();
        if (window.value(QStringLiteral("title")).toString() == PanelTitle
            && window.contains(QStringLiteral("panelRole")))
            return window;
    }
    return std::nullopt;
}

inline QRect frameOf(const QJsonObject &window)
{
    return QRect(window.value(QStringLiteral("x")).toInt(), window.value(QStringLiteral("y")).toInt(),
                 window.value(QStringLiteral("width")).toInt(), window.value(QStringLiteral("height")).toInt());
}

// Every window of sway's tree (its containers that hold a program's surface).
inline int windowCount(const QJsonObject &node)
{
    int count = node.contains(QStringLiteral("pid")) ? 1 : 0;
    for (const char *children : {"nodes", "floating_nodes"}) {
        const QJsonArray list = node.value(QLatin1StringView(children)).toArray();
        for (const QJsonValue &child : list)
            count += windowCount(child.toObject());
    }
    return count;
}

// A user's mouse and keyboard on the compositor, through its virtual-input protocols.
class VirtualHands final
{
public:
    ~VirtualHands()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(3000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    bool start(const QProcessEnvironment &compositor, const QSize &layout)
    {
        m_process.setProcessEnvironment(compositor);
        m_process.start(QStringLiteral(TESSARYN_VIRTUAL_INPUT),
                        {QString::number(layout.width()), QString::number(layout.height())});
        return m_process.waitForStarted(5000);
    }

    bool send(const QString &line)
    {
        m_said.clear();
        m_process.write(line.toUtf8() + '\n');
        const bool answered = AppProcess::waitUntil([&] {
            m_said += m_process.readAllStandardOutput();
            return m_said.contains('\n');
        });
        return answered && m_said.startsWith("ok");
    }
    bool move(const QPoint &at)
    {
        m_at = at;
        return send(QStringLiteral("move %1 %2").arg(at.x()).arg(at.y()));
    }
    bool click(const QPoint &at)
    {
        m_at = at;
        return send(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
    }
    bool rightClick(const QPoint &at)
    {
        m_at = at;
        return send(QStringLiteral("rightclick %1 %2").arg(at.x()).arg(at.y()));
    }
    // Where the compositor draws the pointer (into the screen that grim captures).
    QRect pointerArea() const { return QRect(m_at - QPoint(4, 4), QSize(32, 32)); }
    bool key(const QString &name) { return send(QStringLiteral("key ") + name); }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QByteArray m_said;
    QPoint m_at;
};

// A compositor's screen and a user's hands on it, for a test that runs on more than one.
struct Desk
{
    std::function<QImage()> screenshot;
    std::function<bool(const QPoint &)> move;
    std::function<bool(const QPoint &)> click;
    // A key by its X name ("Escape", "Return").
    std::function<bool(const QString &)> key;
    // Lower-case letters, typed one after another.
    std::function<bool(const QString &)> type;
    // The compositor answers every size the panel asks for with a configure. KWin answers only a
    // size that differs from the surface's last buffer; the program draws the size it asked for
    // at once, so KWin may have none to send, and there the screen tells the size instead.
    bool configuresEverySize = true;
};

class WaylandPanelAppTest : public ::testing::Test
{
protected:
    template<class Compositor> bool need()
    {
        QString why;
        if (Compositor::available(&why))
            return true;
        if (DesktopPeers::required())
            ADD_FAILURE() << why.toStdString();
        else
            m_skip = why;
        return false;
    }

    // `platform`: the user's QT_QPA_PLATFORM; empty leaves it unset.
    void startApp(const QProcessEnvironment &compositor, const QString &platform = QString(),
                  const QByteArray &scenario = "{}")
    {
        ASSERT_TRUE(m_root.isValid());
        m_session = std::make_unique<ControlSession>(m_root.path());
        QProcessEnvironment &environment = m_session->process().environment();
        for (const QString &key : compositor.keys())
            environment.insert(key, compositor.value(key));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        if (!platform.isEmpty())
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        environment.insert(QStringLiteral("TESSARYN_HOST"), QStringLiteral("simulated"));
        const QString scenarioFile = m_root.filePath(QStringLiteral("scenario.json"));
        QSaveFile file(scenarioFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(scenario);
        ASSERT_TRUE(file.commit());
        environment.insert(QStringLiteral("TESSARYN_SIMULATION"), scenarioFile);
        ASSERT_TRUE(m_session->start()) << m_session->process().standardError().toStdString();
        // The compact clock stays out while idle, and every frame is taken at once.
        setPreferences({{QStringLiteral("hideWhenIdle"), false},
                        {QStringLiteral("reduceMotion"), true},
                        {QStringLiteral("hudDuration"), 10}});
    }

    void setPreferences(const QJsonObject &values)
    {
        const auto reply = m_session->command(QStringLiteral("preferences"), {{QStringLiteral("values"), values}});
        ASSERT_EQ(reply.status, 200) << reply.describe();
    }

    void run(const QString &action, const QJsonObject &parameters = {})
    {
        const auto reply = m_session->command(action, parameters);
        ASSERT_EQ(reply.status, 200) << action.toStdString() << ": " << reply.describe();
    }

    // Another program's window on the compositor; `screenSized` where the compositor does not
    // give it the whole screen by itself.
    void openTerminal(const QProcessEnvironment &compositor, bool screenSized = false)
    {
        m_terminal = std::make_unique<QProcess>();
        QProcessEnvironment environment = compositor;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        m_terminal->setProcessEnvironment(environment);
        QStringList arguments{TerminalTitle, QStringLiteral("#fff0d0")};
        if (screenSized)
            arguments.append(QStringLiteral("screen"));
        m_terminal->start(QStringLiteral(TESSARYN_PLAIN_WINDOW), arguments);
        ASSERT_TRUE(m_terminal->waitForStarted(5000));
    }

    // Headless sway started, with the terminal open over its output and holding the keyboard.
    ::testing::AssertionResult startSwayWithTerminal(HeadlessSway &sway)
    {
        QString why;
        if (!sway.start(&why))
            return ::testing::AssertionFailure() << why.toStdString();
        openTerminal(sway.clientEnvironment());
        if (!AppProcess::waitUntil([&] { return terminalHasFocus(sway.tree()); }))
            return ::testing::AssertionFailure() << "the terminal did not take the keyboard" << sawLast();
        return ::testing::AssertionSuccess();
    }

    // The compositor's environment for a program that logs its side of the protocol (Wayland's
    // own debug log, on its standard error).
    static QProcessEnvironment loggingProtocol(QProcessEnvironment compositor)
    {
        compositor.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
        return compositor;
    }

    // The program, started loggingProtocol(), committed new sizes to its shown layer surface, each
    // with the frame drawn at it wherever one could go with it: committed alone, the compositor
    // places the old frame where the new one goes (KWin moves the panel from under a pointer resting
    // where it grows, and the panel, told the pointer left, closes).
    void expectEachSizeWithItsFrame()
    {
        const LayerSizeCommits sizes = LayerSizeCommits::read(m_session->process().standardError());
        EXPECT_GT(sizes.sizesWhileShown, 0) << "no new size of the shown panel in the protocol log";
        EXPECT_TRUE(sizes.alone.isEmpty()) << sizes.alone.size() << " new sizes committed without a frame, at:\n"
                                           << sizes.alone.join(u'\n').toStdString();
    }

    // "Choose Files…" clicked in the open panel's empty tray, its dialog ended by Escape and
    // then by a file typed into it: while the dialog is open the panel covers none of the
    // screen, and after it the panel is drawn at its place and opens on hover, each new size
    // committed with its frame. The program, started loggingProtocol(), runs over the terminal,
    // which fills the screen.
    void chooseFilesAndComeBack(const Desk &desk);

public:
    QProcess &terminal() { return *m_terminal; }

    // What a wait that timed out saw last, for its message: the state's `expanded`,
    // `visibleTab` and `hud`, each panel window's entry (its place, role, layer, `aside`, the size
    // the compositor configured and what the pointer rule believes) and the tail of the
    // program's standard error.
    std::string sawLast()
    {
        if (!m_session)
            return "\n(the program is not running)";
        const QJsonObject state = m_session->state();
        QJsonObject seen;
        for (const char *member : {"expanded", "visibleTab", "hud"})
            seen.insert(QLatin1StringView(member), state.value(QLatin1StringView(member)));
        QJsonArray panels;
        for (const QJsonValue &window : state.value(QStringLiteral("nativeWindows")).toArray()) {
            if (window.toObject().contains(QStringLiteral("panelRole")))
                panels.append(window);
        }
        seen.insert(QStringLiteral("panels"), panels);
        // The program's own words apart from its protocol log, if it writes one.
        static const QRegularExpression protocolLine(QStringLiteral(R"(^\[\s*\d+\.\d+\]\s)"));
        QByteArray said;
        QByteArrayList protocol;
        for (const QByteArray &line : m_session->process().standardError().split('\n')) {
            if (protocolLine.match(QString::fromLatin1(line)).hasMatch())
                protocol.append(line);
            else if (!line.isEmpty())
                said += line + '\n';
        }
        const QByteArray tail = said.right(2000);
        std::string text = "\nlast seen: "
            + (state.isEmpty() ? std::string("no state")
                               : QJsonDocument(seen).toJson(QJsonDocument::Compact).toStdString())
            + "\nthe program's standard error" + (tail.size() < said.size() ? " (its end)" : "") + ":\n"
            + tail.toStdString();
        if (!protocol.isEmpty())
            text += "\nthe end of its protocol log:\n"
                + protocol.mid(std::max<qsizetype>(0, protocol.size() - 40)).join('\n').toStdString();
        return text;
    }

protected:
    void TearDown() override
    {
        m_session.reset();
        if (m_terminal) {
            m_terminal->kill();
            m_terminal->waitForFinished(5000);
        }
    }

    QTemporaryDir m_root;
    std::unique_ptr<ControlSession> m_session;
    std::unique_ptr<QProcess> m_terminal;
    QString m_skip;
};

} // namespace WaylandPanel
