/*
 * Translates the served keysyms into key codes of the present keyboard and grabs or ungrabs them
 * as one set. resolve() fills m_keys and m_modifiers, request() sends their combinations for every
 * root window, and grab() and release() keep m_held in step. An ungrab has to name the same codes
 * and modifiers as the grab did, so the two lists must not change while the keys are held;
 * mappingChanged() therefore releases, resolves and grabs in that order.
 */
#include "Platform/Linux/X11KeyGrabs.h"

#include "Platform/KeyTapEvent.h"
#include "X11/X11Connection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// The keysyms of the keys served, with the special key each stands for.
const std::array<std::pair<xcb_keysym_t, int>, 5> GrabbedKeysyms{{
    {0x1008FF13, KeyTapEvent::soundUp},        // XF86AudioRaiseVolume
    {0x1008FF11, KeyTapEvent::soundDown},      // XF86AudioLowerVolume
    {0x1008FF12, KeyTapEvent::mute},           // XF86AudioMute
    {0x1008FF02, KeyTapEvent::brightnessUp},   // XF86MonBrightnessUp
    {0x1008FF03, KeyTapEvent::brightnessDown}, // XF86MonBrightnessDown
}};
constexpr xcb_keysym_t NumLockKeysym = 0xFF7F;

// The modifier bit Num Lock is bound to; 0 when the keyboard has none.
std::uint16_t numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    const auto numLock = x11Reply(xcb_key_symbols_get_keycode(symbols, NumLockKeysym));
    const auto mapping = x11Reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    if (!numLock || !mapping)
        return 0;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    // The mapping is a table of 8 rows, Shift, Lock, Control and Mod1 to Mod5, each perModifier
    // codes long. With 4 codes a row, index 17 lies in row 4, so Num Lock found there gives 1 << 4
    // = 0x10, which is Mod2.
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = codes[modifier * perModifier + i];
            // Unused slots of the table hold 0 and are skipped; the list of Num Lock codes ends
            // with XCB_NO_SYMBOL.
            for (const xcb_keycode_t *n = numLock.get(); code != 0 && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return std::uint16_t(1u << modifier);
            }
        }
    }
    return 0;
}

} // namespace

X11KeyGrabs::X11KeyGrabs(xcb_connection_t *connection)
    : m_connection(connection),
      m_symbols(xcb_key_symbols_alloc(connection))
{
    resolve();
}

X11KeyGrabs::~X11KeyGrabs()
{
    if (m_symbols)
        xcb_key_symbols_free(m_symbols);
}

void X11KeyGrabs::resolve()
{
    m_keys.clear();
    m_modifiers.clear();
    if (!m_symbols)
        return;
    for (const auto &[keysym, key] : GrabbedKeysyms) {
        // One keysym can sit on several key codes, and all of them are taken. The result is null
        // when the keyboard lacks the keysym.
        const auto codes = x11Reply(xcb_key_symbols_get_keycode(m_symbols, keysym));
        for (const xcb_keycode_t *code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
            // A code found under two keysyms keeps the first, so it is grabbed once and keyFor()
            // has one answer.
            const bool known = std::any_of(m_keys.cbegin(), m_keys.cend(),
                                           [&](const Grabbed &grabbed) { return grabbed.code == *code; });
            if (!known)
                m_keys.append({*code, key});
        }
    }
    const std::uint16_t numLock = numLockMask(m_connection, m_symbols);
    // A grab matches only its exact modifier state, hence a variant for each. With Num Lock on
    // 0x10 these are 0, 2, 0x10 and 0x12, then 1, 3, 0x11 and 0x13 with Shift. Without Num Lock
    // its mask is 0, the duplicates drop out and 4 remain.
    for (const std::uint16_t base : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_SHIFT)}) {
        for (const std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock,
                                          std::uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
            if (!m_modifiers.contains(base | locks))
                m_modifiers.append(base | locks);
        }
    }
}

bool X11KeyGrabs::request(bool take)
{
    QList<xcb_void_cookie_t> cookies;
    for (xcb_screen_iterator_t screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screen.rem;
         xcb_screen_next(&screen)) {
        const xcb_window_t root = screen.data->root;
        for (const Grabbed &key : std::as_const(m_keys)) {
            for (const std::uint16_t modifiers : std::as_const(m_modifiers)) {
                // The checked forms keep an error with its cookie instead of putting it among the
                // events. Five key codes with 8 variants on one screen make 40 requests.
                cookies.append(take ? xcb_grab_key_checked(m_connection, 0, root, modifiers, key.code,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)
                                    : xcb_ungrab_key_checked(m_connection, key.code, root, modifiers));
            }
        }
    }
    bool accepted = true;
    // One round trip: the first check flushes and waits, the rest are answered by then.
    for (const xcb_void_cookie_t cookie : std::as_const(cookies)) {
        // The loop goes on after an error, so that every cookie is checked and every error freed.
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            accepted = false;
            std::free(error);
        }
    }
    return accepted;
}

bool X11KeyGrabs::grab()
{
    if (m_held)
        return true;
    // With no keys request() would send nothing and report success, so this case is caught before
    // it.
    if (m_keys.isEmpty())
        return false;
    // Ungrabbing a combination that this client does not hold changes nothing, so undoing a
    // partial grab can name the whole set.
    if (!request(true)) {
        // A key another client holds would stay dead to it while the others were ours: all or none.
        request(false);
        return false;
    }
    m_held = true;
    return true;
}

void X11KeyGrabs::release()
{
    if (!m_held)
        return;
    request(false);
    m_held = false;
}

void X11KeyGrabs::mappingChanged(const void *mappingEvent)
{
    auto *event = static_cast<xcb_mapping_notify_event_t *>(const_cast<void *>(mappingEvent));
    // A change of the pointer's buttons leaves key codes and modifiers as they were, so the grabs
    // stay.
    if (event->request != XCB_MAPPING_KEYBOARD && event->request != XCB_MAPPING_MODIFIER)
        return;
    // Remembered here because release() clears m_held.
    const bool held = m_held;
    release();
    if (m_symbols)
        xcb_refresh_keyboard_mapping(m_symbols, event);
    resolve();
    // When the new codes are refused or the keyboard has none of the keys, isHeld() stays false
    // after this.
    if (held)
        grab();
}

int X11KeyGrabs::keyFor(std::uint8_t keyCode) const
{
    for (const Grabbed &key : m_keys) {
        if (key.code == keyCode)
            return key.key;
    }
    return -1;
}
