#pragma once

#include "Base/BundleInfo.h"

#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>
#include <optional>

class DevelopmentMotion;
class MivoStore;
class MivoUpdater;
class QObject;

// The whole observable state of the application as one JSON object: the panel's presentation,
// the preferences, every controller's published snapshot, the update flags, the application's
// own windows and the motion of the animated views on screen. Test tools compare it before and
// after an action. Records keep their field names; dates are ISO 8601 texts, unlike the data
// files. Built on demand, on the main thread, from one moment of state; it changes nothing.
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
        // Where the motion searches start.
        QObject *contentView = nullptr;
    };

    struct Sources
    {
        MivoStore *store = nullptr;
        QPointer<MivoUpdater> updater;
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

    DevelopmentSnapshot() = delete;

    // Nothing when a value cannot be encoded (a number that is not finite anywhere, an invalid
    // date), so no reply ever carries a silently replaced value.
    static std::optional<QJsonObject> build(const Sources &sources);

    // Bumped when the layout of the object changes.
    static constexpr int ControlProtocol = 1;
    static QString noUpdaterText();
};
