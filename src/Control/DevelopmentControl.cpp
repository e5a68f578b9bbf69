#include "Control/DevelopmentControl.h"

#include "Services/Activities/ActivityController.h"
#include "Store/MivoStore.h"
#include "Control/DevelopmentServer.h"
#include "Services/Updates/MivoUpdater.h"

DevelopmentControl::DevelopmentControl(DevelopmentServer &server, MivoStore &store, MivoUpdater *updater,
                                       BundleInfo bundle, QString dataDirectory, QObject *parent)
    : QObject(parent),
      m_server(server),
      m_store(store),
      m_updater(updater),
      m_bundle(std::move(bundle)),
      m_dataDirectory(std::move(dataDirectory)),
      m_members(DevelopmentSnapshot::standard()),
      m_commands(store, updater),
      m_routes([this] { return snapshot(); },
               [this](const QString &action, const QJsonObject &body) { return m_commands.dispatch(action, body); })
{
    m_routes.install(server);
    // Every publication of the timer from now on; the value at this moment is no publication.
    connect(&store.activities(), &ActivityController::timerChanged, this, [this] { ++m_timerPublications; });
}

DevelopmentControl::~DevelopmentControl() { m_server.setRouter(nullptr); }

std::optional<QJsonObject> DevelopmentControl::snapshot() const
{
    DevelopmentSnapshot::Sources sources;
    sources.store = &m_store;
    sources.updater = m_updater;
    sources.bundle = m_bundle;
    sources.dataDirectory = m_dataDirectory;
    sources.startedAt = m_server.startedAt();
    sources.bundlePath = m_server.bundlePath();
    sources.sourceTree = m_server.sourceTree();
    sources.timerPublications = m_timerPublications;
    sources.windows = m_windows;
    sources.motion = &m_motion;
    return m_members.assemble(sources);
}
