/*
 * Turns key events of its own X connection into key tap events and offers them to the registered
 * taps. A Tap enters itself in the owner's m_taps and leaves on destruction; updateGrabs() works
 * out from that list whether the keys must be held. Events go from readEvents() through
 * handleEvent() to deliver(), which stops at the first tap that consumes one. A tap has to be
 * attached before it can be enabled, and the owner must outlive its taps, which hold it by
 * reference.
 */
#include "Platform/Linux/X11HardwareKeys.h"

#include "Platform/Linux/X11KeyGrabs.h"
#include "X11/X11Connection.h"

#include <xcb/xcb.h>
// The extension's header names a field after a C++ keyword.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <cstdlib>

namespace {

// X's modifier bits as the key events' flags: Alt stands for Option and Super for Command, so a
// key pressed with them keeps its desktop meaning.
quint64 keyTapFlags(std::uint16_t state)
{
    // Control and Mod1 together give 0x40000 | 0x80000 = 0xC0000. Bits not tested here, such as
    // those of the mouse buttons, are dropped.
    quint64 flags = 0;
    if (state & XCB_MOD_MASK_LOCK)
        flags |= 0x10000;
    if (state & XCB_MOD_MASK_SHIFT)
        flags |= KeyTapEvent::ShiftFlag;
    if (state & XCB_MOD_MASK_CONTROL)
        flags |= 0x40000;
    if (state & XCB_MOD_MASK_1)
        flags |= 0x80000;
    if (state & XCB_MOD_MASK_4)
        flags |= 0x100000;
    return flags;
}

// Without it a held key arrives as release and press pairs; with it as repeated presses only.
void askForDetectableRepeat(xcb_connection_t *connection)
{
    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(connection, &xcb_xkb_id);
    // The extension data belongs to xcb's cache and must not be freed, unlike the replies below.
    if (!extension || !extension->present)
        return;
    // The server refuses other XKB requests until the client has announced itself with this one,
    // so it comes before the flags.
    std::free(xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    std::free(xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                 XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
        nullptr));
}

} // namespace

// One handler's place in the owner's list. Keys reach it while it is attached and enabled; the
// notice of a lost display needs only the attachment.
class X11HardwareKeys::Tap final : public ActiveKeyTap
{
public:
    Tap(X11HardwareKeys &owner, Handler handler) : m_owner(owner), m_handler(std::move(handler))
    {
        m_owner.m_taps.insert(m_owner.m_taps.begin(), this);
    }
    ~Tap() override
    {
        // Taken off the list first, so that updateGrabs() no longer counts this tap and releases
        // the keys if no other is enabled.
        std::erase(m_owner.m_taps, this);
        m_owner.updateGrabs();
    }

    bool attachToMainLoop() override
    {
        m_attached = m_owner.isConnected();
        return m_attached;
    }
    void setEnabled(bool enabled) override
    {
        // Set before updateGrabs(), which reads it through isEnabled(), and taken back when the
        // keys could not be grabbed.
        m_enabled = enabled && m_attached && m_owner.isConnected();
        if (!m_owner.updateGrabs())
            m_enabled = false;
    }
    bool isEnabled() const override { return m_enabled; }
    bool isValid() const override { return m_owner.isConnected(); }

    bool receives(bool enabledOnly) const { return m_attached && (m_enabled || !enabledOnly); }
    // Leaves the grabs alone: displayLost() uses it when the connection that held them is gone.
    void switchOff() { m_enabled = false; }
    Disposition handle(const KeyTapEvent &event) { return m_handler(event); }

private:
    X11HardwareKeys &m_owner;
    Handler m_handler;
    bool m_attached = false;
    bool m_enabled = false;
};

X11HardwareKeys::X11HardwareKeys(const QString &display) : m_display(display) { connectDisplay(); }

X11HardwareKeys::~X11HardwareKeys() { disconnectDisplay(); }

void X11HardwareKeys::connectDisplay()
{
    m_x = X11Connection::open(m_display, [this] { readEvents(); });
    if (!m_x)
        return;
    askForDetectableRepeat(m_x->get());
    m_grabs = std::make_unique<X11KeyGrabs>(m_x->get());
    m_x->readSoon();
}

void X11HardwareKeys::disconnectDisplay()
{
    if (m_grabs && isConnected())
        m_grabs->release();
    // The grabs keep a raw pointer to the connection, so they go before m_x.
    m_grabs.reset();
    m_x.reset();
    m_down.clear();
}

bool X11HardwareKeys::isConnected() const { return m_x && m_x->isConnected(); }

bool X11HardwareKeys::isGrabbing() const { return isConnected() && m_grabs->isHeld(); }

bool X11HardwareKeys::preflightListenEventAccess() const { return isConnected(); }

bool X11HardwareKeys::requestListenEventAccess()
{
    // A tap of the lost display still points at it; the next start after it went tries anew.
    if (!m_x && m_taps.empty())
        connectDisplay();
    return preflightListenEventAccess();
}

std::unique_ptr<ActiveKeyTap> X11HardwareKeys::createActiveTap(Handler handler)
{
    if (!isConnected())
        return nullptr;
    // Keys already held answer the question, and the trial's release() would take them from the
    // tap that is enabled now.
    if (!m_grabs->isHeld()) {
        const bool allowed = m_grabs->grab();
        // A new tap starts disabled and holds nothing until it is enabled.
        m_grabs->release();
        scheduleRead();
        if (!allowed)
            return nullptr;
    }
    return std::make_unique<Tap>(*this, std::move(handler));
}

bool X11HardwareKeys::updateGrabs()
{
    if (!isConnected())
        return false;
    const bool wanted = std::any_of(m_taps.cbegin(), m_taps.cend(), [](const Tap *tap) { return tap->isEnabled(); });
    // A second tap enabled beside the first finds the keys held and sends nothing to the server.
    if (wanted == m_grabs->isHeld())
        return true;
    // A release that happened while the keys were not ours is never seen.
    m_down.clear();
    // The comma expression makes the release branch yield true, as only a refused grab counts as
    // failure.
    const bool done = wanted ? m_grabs->grab() : (m_grabs->release(), true);
    scheduleRead();
    return done;
}

void X11HardwareKeys::scheduleRead()
{
    if (m_x)
        m_x->readSoon();
}

void X11HardwareKeys::readEvents()
{
    if (!m_x)
        return;
    m_x->drain([this](const xcb_generic_event_t &event) { handleEvent(&event); });
    if (!m_x->isConnected())
        displayLost();
}

void X11HardwareKeys::handleEvent(const void *event)
{
    const int type = static_cast<const xcb_generic_event_t *>(event)->response_type & ~0x80;
    if (type == XCB_MAPPING_NOTIFY) {
        m_grabs->mappingChanged(event);
        // A code may stand for another key from now on, so presses remembered under the old
        // mapping no longer count.
        m_down.clear();
        scheduleRead();
        return;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return;
    const auto &key = *static_cast<const xcb_key_press_event_t *>(event);
    const int special = m_grabs->keyFor(key.detail);
    // Also drops key events that were still queued when the grabs were released.
    if (special < 0 || !m_grabs->isHeld())
        return;
    const bool down = type == XCB_KEY_PRESS;
    // With detectable repeat a held key arrives as press, press, press, release. The first press
    // is not yet in m_down and gives repeat false, the next two give true, and the release removes
    // the code.
    const bool repeat = down && m_down.contains(key.detail);
    if (down)
        m_down.insert(key.detail);
    else
        m_down.remove(key.detail);
    deliver(KeyTapEvent::specialKey(special, down, repeat, keyTapFlags(key.state)), true);
}

void X11HardwareKeys::deliver(const KeyTapEvent &event, bool enabledOnly)
{
    // A handler may end a tap; walk a copy and skip the ones that went.
    const std::vector<Tap *> taps = m_taps;
    for (Tap *tap : taps) {
        // The search must come before receives(): a tap that an earlier handler destroyed may only
        // be compared by address, not called.
        if (std::find(m_taps.cbegin(), m_taps.cend(), tap) == m_taps.cend() || !tap->receives(enabledOnly))
            continue;
        if (tap->handle(event) == Disposition::consume)
            return;
    }
}

void X11HardwareKeys::displayLost()
{
    // Switched off and disconnected before any handler runs, so a handler that looks finds its tap
    // disabled and the display gone.
    for (Tap *tap : m_taps)
        tap->switchOff();
    disconnectDisplay();
    KeyTapEvent event;
    event.kind = KeyTapEvent::Kind::disabledByUserInput;
    // The taps are all disabled by now, so asking for enabled ones only would reach nobody.
    deliver(event, false);
}
