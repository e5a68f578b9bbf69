#pragma once

#include "TestSupport/App/AppProcess.h"
#include "TestSupport/LoopbackClient.h"
#include "TestSupport/LoopbackPorts.h"

#include <QtCore/QByteArray>
#include <QtCore/QJsonObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

// The built program started with its control server on a free loopback port and a private data
// directory, as a test tool drives it: the token is read from "control.json", requests go over
// raw loopback HTTP.
class ControlSession final
{
public:
    // `root` holds the home and data directories; the data directory is "<root>/private".
    explicit ControlSession(const QString &root);
    ~ControlSession();
    ControlSession(const ControlSession &) = delete;
    ControlSession &operator=(const ControlSession &) = delete;

    // Starts the program and waits until its descriptor names the port. Extra environment and
    // arguments may be given before. Where another process took the port first, the program
    // starts again on another, a few times; startFailure() says what each start saw.
    bool start(const QStringList &extraArguments = {});
    const QString &startFailure() const { return m_startFailure; }
    // Where the ports to start on come from (LoopbackPorts::pick unless set).
    void choosePortsWith(std::function<quint16()> choose) { m_choosePort = std::move(choose); }
    AppProcess &process() { return *m_process; }
    QString dataDirectory() const { return m_data; }
    quint16 port() const { return m_port; }
    const QString &token() const { return m_token; }

    // One request with the loopback Host and the token (unless `withToken` is false).
    LoopbackClient::Reply request(const QByteArray &method, const QByteArray &target,
                                  const QByteArray &extraHeaders = {}, const QByteArray &body = {},
                                  bool withToken = true);
    // GET "/state", parsed; an empty object when the reply was no 200 JSON object.
    QJsonObject state();
    // POST "/command" with the action merged into `parameters`.
    LoopbackClient::Reply command(const QString &action, const QJsonObject &parameters = {});
    static QJsonObject json(const LoopbackClient::Reply &reply);

private:
    // SIGTERM, and SIGKILL when that does not end it.
    void stop();
    LoopbackPorts::Attempt startOn(quint16 port, const QStringList &extraArguments, QString *seen);

    QString m_root;
    QString m_data;
    quint16 m_port = 0;
    QString m_token;
    QString m_startFailure;
    std::function<quint16()> m_choosePort = LoopbackPorts::pick;
    std::unique_ptr<AppProcess> m_process;
};
