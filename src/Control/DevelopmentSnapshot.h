#pragma once

#include "Base/BundleInfo.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>
#include <vector>

class DevelopmentMotion;
class Store;
class Updater;
class QObject;
class SnapshotEncoder;

// The whole observable state of the application as one JSON object: the panel's presentation,
// the preferences, every controller's published snapshot, the update flags, the application's
// own windows and the motion of the animated views on screen. Test tools compare it before and
// after an action. Records keep their field names; dates are ISO 8601 texts, unlike the data
// files. Built on demand, on the main thread, from one moment of state; it changes nothing.
//
// An object of this class is the table of the snapshot's members. Each feature registers its
// members from its own file under Control/Snapshot/ (StoreMembers.cpp, MediaMembers.cpp, ...):
// SnapshotMembers.h there lists one function per feature, and standard() (defined in
// SnapshotMembers.cpp) calls them in that order. A member is a key and a function that reads its value at the moment of the snapshot;
// members are read in registration order, a key is registered once. Texts that belong in the
// "errors" and "notices" lists are registered the same way, and listed in registration order.
class DevelopmentSnapshot final
{
public:
    // One visible window of the application.
    struct Window
    {
        QString title;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
        // Listed under "nativeWindows": titled "Tessaryn" or carrying a window identifier.
        bool listed = false;
        // For a notch panel: whether its content is hidden.
        std::optional<bool> contentHidden;
        std::optional<quint32> displayID;
        // For a panel window: its role among the desktop's windows ("role": "layer-shell",
        // "x11-dock" or "ordinary"), why ("reason"), and for a layer surface its state.
        QJsonObject panelRole;
        // For a notch panel: what its pointer rule believes (where the pointer was last reported,
        // whether the panel holds it, what the hover was told last).
        QJsonObject pointer;
        // Where the motion searches start.
        QObject *contentView = nullptr;
    };

    struct Sources
    {
        Store *store = nullptr;
        QPointer<Updater> updater;
        BundleInfo bundle;
        QString dataDirectory;
        // What the control server knows of itself.
        QString startedAt;
        QString bundlePath;
        QString sourceTree;
        quint64 timerPublications = 0;
        // The application's visible windows, in window order.
        std::function<QList<Window>()> windows;
        const DevelopmentMotion *motion = nullptr;
    };

    // What every member reads: the sources and what the snapshot resolved once for all of them.
    struct Context
    {
        const Sources &sources;
        Store &store;
        // The moment of the snapshot on the store's clock.
        QDateTime now;
        // The windows the sources gave for this snapshot, and their content views in that order.
        QList<Window> windows;
        QList<QObject *> contentViews;
    };

    // The value of one member now. QJsonValue::Undefined leaves the member out; a value that
    // cannot be encoded is reported to the encoder, which fails the whole snapshot.
    using Member = std::function<QJsonValue(const Context &, SnapshotEncoder &)>;
    // A text for the "errors" or "notices" list, when there is one now.
    using Text = std::function<std::optional<QString>(const Context &)>;

    // A table without members; "errors" and "notices" are always there, empty without texts.
    DevelopmentSnapshot() = default;
    // The application's members.
    static DevelopmentSnapshot standard();

    // Adds the member `key`. False, with a warning, when the key is registered already (the
    // two lists count as registered).
    bool add(const QString &key, Member member);
    void addError(Text text);
    void addNotice(Text text);

    // The keys of the members, in registration order, then the two lists.
    QStringList keys() const;

    // Nothing when a value cannot be encoded (a number that is not finite anywhere, an invalid
    // date), so no reply ever carries a silently replaced value.
    std::optional<QJsonObject> assemble(const Sources &sources) const;
    // The snapshot of the application's members from a table made for this call alone; the
    // control object keeps its own table for the requests it answers.
    static std::optional<QJsonObject> build(const Sources &sources) { return standard().assemble(sources); }

    // Bumped when the layout of the object changes.
    static constexpr int ControlProtocol = 1;
    static QString noUpdaterText();

private:
    struct Entry
    {
        QString key;
        Member member;
    };

    std::vector<Entry> m_members;
    std::vector<Text> m_errors;
    std::vector<Text> m_notices;
};
