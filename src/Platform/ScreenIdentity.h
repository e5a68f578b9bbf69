#pragma once

// How a screen that Qt reports is known to the rest of the program: a display number, a UUID
// that stays the same while the same monitor sits on the same connector (so a saved choice
// finds it again after a restart or a replug), the name shown to people, and whether it is a
// panel built into the machine.

#include <QtCore/QString>
#include <QtCore/QStringView>

class QScreen;

struct ScreenIdentity
{
    // Never 0. Derived from the UUID, so it is stable as well; two screens may in rare cases
    // share one, and the later of them is then left out by the display selection.
    quint32 id = 0;
    // Upper-case UUID text.
    QString uuid;
    // Manufacturer and model, else the connector name, else "Display".
    QString name;
    // Internal panel connectors (eDP, LVDS, DSI) carry the built-in display.
    bool isBuiltIn = false;

    bool operator==(const ScreenIdentity &) const = default;

    // From what a screen reports: its connector name (QScreen::name), manufacturer, model and
    // serial number.
    static ScreenIdentity fromReport(QStringView connector, QStringView manufacturer, QStringView model,
                                     QStringView serialNumber);
    static ScreenIdentity of(const QScreen &screen);
};
