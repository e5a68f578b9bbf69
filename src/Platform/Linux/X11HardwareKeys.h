#pragma once

#include "Platform/HardwareKeys.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <memory>
#include <vector>

class X11Connection;
class X11KeyGrabs;

// The volume, mute and brightness keys of an X11 session (XWayland included) through passive key
// grabs, on an X connection of its own that a socket notifier watches on the main thread, so Qt's
// own event stream is never touched. A pure Wayland session has no way to grab keys: without a
// display nothing is offered.
//
// How the key tap maps onto grabs:
// - Input Monitoring counts as granted while an X display is reachable: X asks no permission to
//   grab keys, the display is what can be missing. Accessibility is not needed.
// - Creating a tap grabs the keys once to learn whether the server lets us: it refuses while
//   another client (a desktop's media-key daemon) holds one of them, and then no tap is made.
// - An enabled tap holds the grabs; disabling or destroying the last one releases them.
// - A grabbed key is delivered to us alone, so a handler's pass cannot hand it back to the
//   desktop: pass means only that we do not act on it.
// - When the display goes away the taps are switched off as for the user's input.
class X11HardwareKeys final : public HardwareKeys
{
public:
    // `display` is the X display name (the session's DISPLAY); empty for none.
    explicit X11HardwareKeys(const QString &display);
    ~X11HardwareKeys() override;

    bool tapNeedsAccessibility() const override { return false; }
    bool preflightListenEventAccess() const override;
    // Tries the display again when it was missing; answers at once.
    bool requestListenEventAccess() override;
    std::unique_ptr<ActiveKeyTap> createActiveTap(Handler handler) override;

    const QString &display() const { return m_display; }
    bool isConnected() const;
    // The keys are grabbed now.
    bool isGrabbing() const;

private:
    class Tap;
    friend class Tap;

    void connectDisplay();
    void disconnectDisplay();
    // Events read during a round trip wait in the connection's queue, where the socket notifier
    // does not see them.
    void scheduleRead();
    void readEvents();
    // One 32-byte event of the connection.
    void handleEvent(const void *event);
    void deliver(const KeyTapEvent &event, bool enabledOnly);
    void displayLost();
    // Holds the grabs while an enabled tap exists; false when they could not be taken.
    bool updateGrabs();

    QString m_display;
    std::unique_ptr<X11Connection> m_x;
    std::unique_ptr<X11KeyGrabs> m_grabs;
    // Newest first: the newest tap sees a key first.
    std::vector<Tap *> m_taps;
    // Key codes pressed and not yet released: another press of one is the keyboard's repeat.
    QSet<quint8> m_down;
};
