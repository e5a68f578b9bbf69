// The file tray with its bookmarks and held accesses.

#include "Services/Activities/ActivityTray.h"

#include "Platform/UrlOpener.h"
#include "Services/Activities/ActivityStorage.h"

#include <QtCore/QPointer>

ActivityTray::ActivityTray(ActivityStorage &storage, Scheduler &scheduler, const Platform &platform, QObject *parent)
    : QObject(parent),
      m_storage(storage),
      m_platform(platform),
      m_lanes(new TrayLanes(scheduler, this)),
      m_list(new TrayList(storage, platform.fileAccess, this)),
      m_actions(new TrayActions(*m_list, *m_lanes, storage, this)),
      m_imports(std::make_unique<TrayImports>(*m_list, *m_lanes, storage,
                                              [this](const QUuid &id) { m_actions->forgetRestoring(id); }))
{
    connect(m_lanes, &TrayLanes::objectWillChange, this, &ActivityTray::objectWillChange);
    connect(m_lanes, &TrayLanes::waitingForChanged, this, &ActivityTray::waitingForChanged);
    connect(m_list, &TrayList::objectWillChange, this, &ActivityTray::objectWillChange);
    connect(m_list, &TrayList::filesChanged, this, &ActivityTray::filesChanged);
    connect(m_actions, &TrayActions::objectWillChange, this, &ActivityTray::objectWillChange);
    connect(m_actions, &TrayActions::waitingChanged, this, &ActivityTray::actionsWaitingChanged);
}

ActivityTray::~ActivityTray()
{
    // The checks in flight hold only copies; one still running finishes on its own, and its
    // result is dropped with the lanes, which go first.
    delete m_lanes;
    m_lanes = nullptr;
}

void ActivityTray::restoreFileAccessInBackground()
{
    m_actions->restoreInBackground();
    // Files handed over before a quit are checked now.
    m_imports->addPending();
}

void ActivityTray::openFile(const QUuid &id)
{
    // Clicks made while the file's share does not answer ask for one open, not one each.
    if (m_actions->isUnderWay(TrayActions::Kind::open, id))
        return;
    m_actions->prepare(
        {id},
        [this](const std::optional<QList<QUrl>> &urls) {
            if (!urls)
                return;
            const QUrl url = urls->constFirst();
            const auto refused = [this, url] {
                setLastError(QStringLiteral("No application could open ") + lastPathComponent(url)
                             + QStringLiteral(". Use Show in Folder to choose an application."));
            };
            if (!m_platform.urlOpener) {
                refused();
                return;
            }
            // The opener may look at the file once more off the main thread; its answer comes later.
            m_platform.urlOpener->openThen(url, [tray = QPointer<ActivityTray>(this), refused](bool opened) {
                if (tray && !opened)
                    refused();
            });
        },
        TrayActions::Target(TrayActions::Kind::open, id));
}

void ActivityTray::revealFile(const QUuid &id)
{
    if (m_actions->isUnderWay(TrayActions::Kind::reveal, id))
        return;
    m_actions->prepare(
        {id},
        [this](const std::optional<QList<QUrl>> &urls) {
            if (urls && m_platform.urlOpener)
                m_platform.urlOpener->reveal({urls->constFirst()});
        },
        TrayActions::Target(TrayActions::Kind::reveal, id));
}

void ActivityTray::removeFile(const QUuid &entryId)
{
    // A copy: the caller's may be the entry's own, gone once the tray is published.
    const QUuid id = entryId;
    m_storage.loadIfNeeded();
    QList<TrayFile> kept = files();
    kept.removeIf([&](const TrayFile &file) { return file.id == id; });
    if (!m_list->save(kept))
        return;
    m_list->index().remove(id);
    m_list->publish(std::move(kept));
    m_list->closeAccess(id);
}

void ActivityTray::clearFiles()
{
    m_storage.loadIfNeeded();
    if (!m_list->save({}))
        return;
    m_imports->settleMessage();
    m_list->index().clear();
    releaseAccesses();
    m_list->publish({});
}

void ActivityTray::releaseAccesses()
{
    m_lanes->leaveAll();
    m_actions->leaveAll();
    m_list->closeAccesses();
}
