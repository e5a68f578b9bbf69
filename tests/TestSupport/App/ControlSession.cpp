#include "TestSupport/App/ControlSession.h"

#include "TestSupport/PrivateFiles.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>

#include <csignal>

ControlSession::ControlSession(const QString &root)
    : m_root(root),
      m_data(root + QStringLiteral("/private")),
      m_process(std::make_unique<AppProcess>(root))
{
    // A second session on the same root is a restart: it keeps what the first one left there.
    if (!QFileInfo::exists(m_data))
        PrivateFiles::makeDirectory(m_data, 0700);
    m_process->setDataDirectory(m_data);
}

ControlSession::~ControlSession() { stop(); }

void ControlSession::stop()
{
    if (m_process->isRunning()) {
        m_process->sendSignal(SIGTERM);
        if (!m_process->waitForFinished(10000))
            m_process->sendSignal(SIGKILL);
        m_process->waitForFinished(5000);
    }
}

namespace {
// A sanitized start beside a compositor on a loaded two-core machine takes well over the usual wait.
constexpr int StartTimeoutMs = 60000;
// How long a request waits for its reply before it fails: any command takes the program a small
// part of a second of processor time, but on a machine far busier than it has cores the program's
// turns, and those of the X server and window manager it waits on, may be long in coming.
constexpr std::chrono::seconds ReplyTimeout{30};
} // namespace

bool ControlSession::start(const QStringList &extraArguments)
{
    m_startFailure.clear();
    m_token.clear();
    m_port = LoopbackPorts::onSomePort([&](quint16 port, QString *seen) { return startOn(port, extraArguments, seen); },
                                       &m_startFailure, m_choosePort);
    return m_port != 0;
}

LoopbackPorts::Attempt ControlSession::startOn(quint16 port, const QStringList &extraArguments, QString *seen)
{
    m_port = port;
    QStringList arguments{QStringLiteral("--no-onboarding"), QStringLiteral("--control-port"), QString::number(port)};
    arguments += extraArguments;
    // What an earlier start wrote is no part of this one's answer.
    const qsizetype before = m_process->standardError().size();
    const auto said = [&] { return m_process->standardError().mid(before); };
    if (!m_process->start(arguments)) {
        *seen = QStringLiteral("the program did not start");
        return LoopbackPorts::Attempt::failed;
    }
    const QString descriptor = m_data + QStringLiteral("/control.json");
    bool inUse = false;
    const bool ready = AppProcess::waitUntil(
        [&] {
            inUse = said().contains("Address already in use");
            if (inUse || !m_process->isRunning())
                return true;
            QFile file(descriptor);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            if (object.value(QStringLiteral("port")).toInt() != port)
                return false;
            m_token = object.value(QStringLiteral("token")).toString();
            return !m_token.isEmpty();
        },
        StartTimeoutMs);
    if (ready && !inUse && m_process->isRunning() && !m_token.isEmpty())
        return LoopbackPorts::Attempt::listening;
    m_token.clear();
    if (!ready)
        *seen = QStringLiteral("no descriptor within %1 ms; ").arg(StartTimeoutMs);
    *seen += QString::fromUtf8(said());
    // The program ends before the next start, which would find this one holding the instance lock.
    stop();
    return inUse ? LoopbackPorts::Attempt::portInUse : LoopbackPorts::Attempt::failed;
}

LoopbackClient::Reply ControlSession::request(const QByteArray &method, const QByteArray &target,
                                              const QByteArray &extraHeaders, const QByteArray &body, bool withToken)
{
    LoopbackClient client(m_port, [] { QCoreApplication::processEvents(); });
    QByteArray head = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(m_port) + "\r\n";
    if (withToken)
        head += "X-Tessaryn-Token: " + m_token.toLatin1() + "\r\n";
    LoopbackClient::Reply reply = client.exchange(head + extraHeaders + "\r\n" + body, true, ReplyTimeout);
    // Whether the program is still there tells a server that dropped the request from one that went.
    if (reply.status == 0) {
        if (m_process->isRunning())
            reply.unanswered += QStringLiteral("; the program is running");
        else if (m_process->exitStatus() == QProcess::CrashExit)
            reply.unanswered += QStringLiteral("; the program crashed (signal %1)").arg(m_process->exitCode());
        else
            reply.unanswered += QStringLiteral("; the program has ended (exit code %1)").arg(m_process->exitCode());
    }
    return reply;
}

QJsonObject ControlSession::state()
{
    const LoopbackClient::Reply reply = request("GET", "/state");
    return reply.status == 200 ? json(reply) : QJsonObject();
}

LoopbackClient::Reply ControlSession::command(const QString &action, const QJsonObject &parameters)
{
    QJsonObject body = parameters;
    body.insert(QStringLiteral("action"), action);
    const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return request("POST", "/command",
                   "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size()) + "\r\n",
                   bytes);
}

QJsonObject ControlSession::json(const LoopbackClient::Reply &reply)
{
    return QJsonDocument::fromJson(reply.body).object();
}
