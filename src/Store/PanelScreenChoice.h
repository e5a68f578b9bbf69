#pragma once

// Which displays carry the notch panel. resolve() applies the display choice of the preferences
// to the screens the platform reports now and says, in one sentence, what it did. It keeps no
// state: callers pass the current screen list on every layout pass.

#include "Models/DisplaySelection.h"
#include "Platform/Displays.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

struct Preferences;

class PanelScreenChoice final
{
public:
    PanelScreenChoice() = delete;

    // One screen as the platform reports it, in the system's screen order.
    using Screen = DisplayDescription;

    // One screen that gets a panel.
    struct Entry
    {
        quint32 id = 0;
        // The screen the panel window is placed on.
        Screen screen;
        // Upper-case UUID text; none when the system gives no usable UUID.
        std::optional<QString> uuid;

        bool operator==(const Entry &) const = default;
    };

    struct Resolution
    {
        // The screens that get a panel: none, one, or every usable screen.
        QList<Entry> screens;
        DisplaySelection state;
    };

    // Reads only showOnAllDisplays, preferBuiltInDisplay and selectedDisplayUUID of the
    // preferences. mainDisplayId 0 means there is no main display. Never fails: a missing
    // display becomes a fallback with its status sentence, and the saved choice is left alone.
    static Resolution resolve(const Preferences &preferences, const QList<Screen> &screens, quint32 mainDisplayId);
    // The same over the displays as the platform reports them now.
    static Resolution resolve(const Preferences &preferences, const Displays &displays);

    // A display name cut to its first `DisplayInfo::MaximumNameLength` user-perceived
    // characters, so no character is split and no ellipsis is added.
    static QString displayName(const QString &name);
};
