#pragma once

#include "Base/BundleInfo.h"
#include "Control/DevelopmentCommands.h"
#include "Control/DevelopmentMotion.h"
#include "Control/DevelopmentRoutes.h"
#include "Control/DevelopmentSnapshot.h"
#include "Control/DevelopmentTasks.h"

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class DevelopmentServer;
class Store;
class Updater;

// What the control server answers with: the route table over the application's state snapshot
// and command table, installed into the server. Both tables are built here, once, with every
// feature's members and rows. Made together with the server, so it counts every timer
// publication from the server's start on. Main thread only.
class DevelopmentControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DevelopmentControl)
public:
    // The server and the store must outlive this object; the updater may go away earlier.
    DevelopmentControl(DevelopmentServer &server, Store &store, Updater *updater, BundleInfo bundle,
                       QString dataDirectory, QObject *parent = nullptr);
    // Takes the routes out of the server again.
    ~DevelopmentControl() override;

    // The application's visible windows, for the snapshot; none until set.
    void setWindows(std::function<QList<DevelopmentSnapshot::Window>()> windows) { m_windows = std::move(windows); }
    // Where animated view kinds add their motion searches.
    DevelopmentMotion &motion() { return m_motion; }

    // Draws surfaces for "/render" and for the acceptance's picker; none until set.
    void setRender(DevelopmentTasks::Render render) { m_render = std::move(render); }
    // Renders one surface, one render at a time: while one runs, every other is refused as busy
    // whatever it names. Without a renderer every name is unknown.
    ScheduledTask render(const QString &surface, DevelopmentTasks::RenderDone done);
    // From the moment a render is accepted until it answers or is cancelled.
    bool rendererBusy() const { return m_rendererBusy; }
    static QString rendererBusyText();

    // Opens an acceptance window on the system controller, triggers one audio refresh (directly,
    // or by rendering the page that mounts the output picker) and answers with the snapshot and
    // the evidence of every refresh in the window. Cancelling closes the window without an answer.
    ScheduledTask acceptAudioRefresh(bool mountPicker, DevelopmentTasks::AcceptanceDone done);
    static QString noRefreshObservedText();

    std::optional<QJsonObject> snapshot() const;
    DevelopmentCommands &commands() { return m_commands; }
    quint64 timerPublications() const { return m_timerPublications; }

private:
    DevelopmentServer &m_server;
    Store &m_store;
    QPointer<Updater> m_updater;
    BundleInfo m_bundle;
    QString m_dataDirectory;
    DevelopmentMotion m_motion;
    const DevelopmentSnapshot m_members;
    DevelopmentCommands m_commands;
    DevelopmentRoutes m_routes;
    std::function<QList<DevelopmentSnapshot::Window>()> m_windows;
    DevelopmentTasks::Render m_render;
    bool m_rendererBusy = false;
    quint64 m_timerPublications = 0;
};
