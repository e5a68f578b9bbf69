#pragma once

#include <QtCore/QList>

#include <cstdint>

struct xcb_connection_t;
struct _XCBKeySymbols;

// The passive grabs of the volume, mute and brightness keys on the root window of every screen
// of one X connection. Each key is grabbed alone and with Shift (the fine step), in every state of
// Caps Lock and Num Lock, so a press is ours whatever the lock keys say; with Control, Alt or
// Super held it is not grabbed and keeps its usual meaning. Main thread only.
class X11KeyGrabs final
{
public:
    // `connection` must outlive this.
    explicit X11KeyGrabs(xcb_connection_t *connection);
    ~X11KeyGrabs();
    X11KeyGrabs(const X11KeyGrabs &) = delete;
    X11KeyGrabs &operator=(const X11KeyGrabs &) = delete;

    // Grabs every key the keyboard has; false, holding none, when the server refused one (another
    // client holds it) or the keyboard has none of them. Waits for the server's answer.
    bool grab();
    // Releases what grab() took; waits until the server has done it, so another client can grab
    // the keys as soon as this returns.
    void release();
    bool isHeld() const { return m_held; }

    // Reads the keyboard mapping afresh after the server announced a change, grabbing the keys'
    // new codes when they were held. `mappingEvent` is the server's mapping notice.
    void mappingChanged(const void *mappingEvent);

    // The special key (KeyTapEvent::Key) that a key code stands for; -1 for any other.
    int keyFor(std::uint8_t keyCode) const;

private:
    struct Grabbed
    {
        std::uint8_t code = 0;
        int key = 0;
    };

    void resolve();
    // Sends a grab (or ungrab) for every key, root and modifier variant; true when the server
    // took every request.
    bool request(bool take);

    xcb_connection_t *m_connection;
    _XCBKeySymbols *m_symbols = nullptr;
    QList<Grabbed> m_keys;
    QList<std::uint16_t> m_modifiers;
    bool m_held = false;
};
