#pragma once

#include "Services/Activities/TrayFileCheck.h"
#include "Services/Activities/TrayLanes.h"

#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtCore/QUuid>

#include <functional>
#include <optional>

class ActivityStorage;
class TrayList;

// Files coming into the tray: each checked on the worker of the mount that holds it, then added
// to the list, or refreshed in place when the list holds it already. Imports under way, the
// entries handed over that wait for their check, and the message an import published are kept
// here.
class TrayImports final
{
public:
    // Hears each entry an import decided, whose older restore is then not applied to it.
    using Decided = std::function<void(const QUuid &id)>;
    // All of them must outlive the imports.
    TrayImports(TrayList &list, TrayLanes &lanes, ActivityStorage &storage, Decided decided);
    TrayImports(const TrayImports &) = delete;
    TrayImports &operator=(const TrayImports &) = delete;

    // What an import came to.
    struct Outcome
    {
        // Left before it was applied (the accesses were released, or the wait for a share that
        // does not answer was left): nothing of it was added.
        bool left = false;
        // An import that takes all its files or none found one it cannot take: nothing was added.
        bool refused = false;
        // The message the import published, if it published one.
        std::optional<QString> failure;
    };
    using Done = std::function<void(const Outcome &outcome)>;
    // Hears the names of the shares an import waits on, once it has waited a while, and again as
    // they change.
    using Waiting = std::function<void(const QStringList &shares)>;

    // Checks and adds on this thread.
    void add(const QList<QUrl> &urls);
    // Checks on the workers and adds once every file was checked; returns the import's number.
    // When the user stops waiting, an import that need not take all its files or none adds those
    // checked.
    quint64 addInBackground(const QList<QUrl> &urls, Done done, bool allOrNothing, Waiting waiting);
    void leave(quint64 number);
    // Entries of files handed over, saved as waiting for their check, which then starts.
    bool take(const QList<QUrl> &urls);
    // Starts the checks of the entries handed over that wait for one and have none under way.
    void addPending();
    bool isAdding() const { return m_addsUnderWay > 0; }
    // An import that went through, or a clear, settles the message an earlier one published.
    void settleMessage();

private:
    // Opens the accesses of the files to add and, given `held`, lists the entries whose identity
    // is unknown.
    QList<TrayFileCheck::Addition> beginAdding(const QList<QUrl> &urls, QList<TrayFileCheck::HeldIdentity> *held);
    quint64 inBackground(QList<TrayFileCheck::Addition> additions, Done done, bool allOrNothing, Waiting waiting = {});
    Outcome finish(const QList<TrayFileCheck::Addition> &additions, const QList<TrayFileCheck::HeldIdentity> &held,
                   bool allOrNothing = false);
    // The checks of the entries handed over and not yet checked, with their accesses opened.
    QList<TrayFileCheck::Addition> pendingAdditions();
    void setMessage(const QString &message);

    TrayList &m_list;
    TrayLanes &m_lanes;
    ActivityStorage &m_storage;
    Decided m_decided;
    int m_addsUnderWay = 0;
    // Entries handed over whose check is under way.
    QSet<QUuid> m_pendingUnderWay;
    std::optional<QString> m_message;
};
