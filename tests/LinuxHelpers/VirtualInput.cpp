// A mouse and a keyboard on a Wayland compositor that offers the virtual-pointer and
// virtual-keyboard protocols (sway does): what a user's hands do, for the tests of programs on
// that compositor. Commands come one a line on standard input; each is answered "ok" once the
// compositor has handled it, or "error <why>".
//
//   tessaryn-virtual-input <layout width> <layout height>
//
//   move <x> <y>     the pointer to a point of the output layout
//   click <x> <y>    moves there, then presses and releases the left button
//   rightclick <x> <y>  the same with the right button
//   key <name>       presses and releases a key: Up, Down, Left, Right, Return, Escape, a..z

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <linux/input-event-codes.h>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// Filled by global() while main waits in its first roundtrip. A member still null afterwards means
// the compositor did not advertise that interface, and main gives up.
struct Globals
{
    wl_seat *seat = nullptr;
    zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
    zwp_virtual_keyboard_manager_v1 *keyboards = nullptr;
};

// Runs once for each global the compositor advertises. The first seat wins and later ones are
// passed over. Binding version 1 limits the objects to that version's requests and events, so the
// advertised version is not needed.
void global(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    auto *g = static_cast<Globals *>(data);
    if (!g->seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
        g->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        g->pointers = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        g->keyboards = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }
    (void)version;
}

// Does nothing, but must exist: libwayland aborts when an event arrives for a null listener entry.
void globalRemoved(void *, wl_registry *, uint32_t) { }

const wl_registry_listener RegistryListener = {global, globalRemoved};

// Milliseconds of the steady clock for the event timestamps. The protocol gives them no fixed
// origin, so only the differences count, and the cut to 32 bits merely wraps after about 49 days.
uint32_t now()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The US keymap, handed to the compositor in a sealed memory file as the protocol asks.
bool sendKeymap(zwp_virtual_keyboard_v1 *keyboard)
{
    // Each step runs only if the one before it gave a result, so a failure anywhere falls through
    // to the releases below and returns false.
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap *keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char *text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    bool sent = false;
    if (text) {
        // The terminating zero is part of the size written and announced.
        const size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("tessaryn-keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) == ssize_t(size)) {
            // This only queues the request. Whether the compositor accepts the keymap shows in the
            // roundtrip main makes afterwards.
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, uint32_t(size));
            sent = true;
        }
        // libwayland duplicates a descriptor when it queues the request, so this one can be closed
        // at once.
        if (fd >= 0)
            close(fd);
        std::free(text);
    }
    if (keymap)
        xkb_keymap_unref(keymap);
    if (context)
        xkb_context_unref(context);
    return sent;
}

int keyCode(const std::string &name)
{
    // The codes are Linux input event codes, which the evdev rules of the keymap above are made
    // for.
    static const std::map<std::string, int> named = {{"Up", KEY_UP},       {"Down", KEY_DOWN},    {"Left", KEY_LEFT},
                                                     {"Right", KEY_RIGHT}, {"Return", KEY_ENTER}, {"Escape", KEY_ESC},
                                                     {"space", KEY_SPACE}};
    if (const auto found = named.find(name); found != named.end())
        return found->second;
    // The event codes follow the rows of a keyboard, not the alphabet, so KEY_A plus an offset
    // would give the wrong key. The table is indexed by letter: "c" gives index 2, KEY_C.
    static const int letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z')
        return letters[name[0] - 'a'];
    // No event code is negative, so the caller can tell an unknown name by the sign.
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <layout width> <layout height>\n", argv[0]);
        return 2;
    }
    const uint32_t width = uint32_t(std::stoul(argv[1]));
    const uint32_t height = uint32_t(std::stoul(argv[2]));
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals g;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &RegistryListener, &g);
    // The globals arrive as events, so g is filled only once this returns.
    wl_display_roundtrip(display);
    if (!g.seat || !g.pointers || !g.keyboards) {
        std::fprintf(stderr, "the compositor offers no virtual pointer or keyboard\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g.pointers, g.seat);
    zwp_virtual_keyboard_v1 *keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g.keyboards, g.seat);
    // The keymap has to go before any key: the protocol treats a key sent without one as an error.
    if (!sendKeymap(keyboard)) {
        std::fprintf(stderr, "no keymap\n");
        return 1;
    }
    // A protocol error in creating the devices or in the keymap shows up here, before the first
    // command is read.
    if (wl_display_roundtrip(display) < 0) {
        std::fprintf(stderr, "the compositor refused the devices\n");
        return 1;
    }
    // Width and height go along as the extents the point is measured against, so the arguments
    // must match the real layout or the pointer lands elsewhere. The frame marks the end of one
    // group of pointer events.
    const auto moveTo = [&](uint32_t x, uint32_t y) {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    const auto button = [&](uint32_t code, bool pressed) {
        zwlr_virtual_pointer_v1_button(pointer, now(), code,
                                       pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    std::string line;
    // The loop runs until standard input closes, which is the normal way to end the program.
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        std::string error;
        if (command == "move" || command == "click" || command == "rightclick") {
            // A number the line lacks leaves its -1 in place, so "move 5" is refused by the check
            // below.
            long x = -1;
            long y = -1;
            words >> x >> y;
            // Points run from 0 to one less than the size: on a layout 1920 wide, 1919 is accepted
            // and 1920 is not.
            if (x < 0 || y < 0 || uint32_t(x) >= width || uint32_t(y) >= height) {
                error = "no such point";
            } else {
                moveTo(uint32_t(x), uint32_t(y));
                if (command != "move") {
                    const uint32_t code = command == "click" ? BTN_LEFT : BTN_RIGHT;
                    // A hand's pace: the compositor sees the pointer arrive before the press.
                    wl_display_roundtrip(display);
                    usleep(30000);
                    button(code, true);
                    wl_display_roundtrip(display);
                    usleep(30000);
                    button(code, false);
                }
            }
        } else if (command == "key") {
            std::string name;
            words >> name;
            const int code = keyCode(name);
            if (code < 0) {
                error = "no such key";
            } else {
                zwp_virtual_keyboard_v1_key(keyboard, now(), uint32_t(code), WL_KEYBOARD_KEY_STATE_PRESSED);
                wl_display_roundtrip(display);
                // The press has been handled before this pause starts, so the key is held for a
                // real moment.
                usleep(20000);
                zwp_virtual_keyboard_v1_key(keyboard, now(), uint32_t(code), WL_KEYBOARD_KEY_STATE_RELEASED);
            }
        } else if (!command.empty()) {
            error = "unknown command";
        }
        // This roundtrip is what gives "ok" its meaning: everything queued above has been handled
        // before the answer goes out. It also runs for a rejected command and for an empty line,
        // which is answered "ok".
        if (wl_display_roundtrip(display) < 0) {
            std::cout << "error the connection failed" << std::endl;
            return 1;
        }
        // std::endl flushes, so a test waiting on a pipe gets the answer at once.
        std::cout << (error.empty() ? std::string("ok") : "error " + error) << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    // Sends the destroy requests and waits for them to be handled before the connection closes.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
