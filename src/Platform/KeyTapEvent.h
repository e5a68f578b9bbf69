#pragma once

#include <QtCore/QtGlobal>

// One event a key tap sees.
struct KeyTapEvent
{
    enum class Kind { disabledByTimeout, disabledByUserInput, systemDefined, other };
    Kind kind = Kind::other;
    // For system-defined events: the subtype (8: a special key) and the data word, whose bits 16
    // to 31 hold the key code, bits 8 to 15 the key state (0x0A down, 0x0B up) and bits 0 to 7
    // the repeat flag.
    int subtype = 0;
    qint64 data1 = 0;
    // The modifier keys held: Shift 0x20000, Control 0x40000, Option 0x80000, Command 0x100000,
    // Help 0x400000 (Caps Lock, Function and the numeric pad have bits of their own).
    quint64 flags = 0;

    // The special keys of system-defined events.
    enum Key : int { soundUp = 0, soundDown = 1, brightnessUp = 2, brightnessDown = 3, mute = 7 };
    static constexpr quint64 ShiftFlag = 0x20000;

    // A system-defined special-key event.
    static KeyTapEvent specialKey(int keyCode, bool keyDown, bool repeat = false, quint64 flags = 0)
    {
        KeyTapEvent event;
        event.kind = Kind::systemDefined;
        event.subtype = 8;
        event.data1 = (qint64(keyCode) << 16) | (qint64(keyDown ? 0x0A : 0x0B) << 8) | (repeat ? 1 : 0);
        event.flags = flags;
        return event;
    }
    int keyCode() const { return int((quint64(data1) & 0xFFFFFFFFu) >> 16); }
    int keyState() const { return int((quint64(data1) >> 8) & 0xFF); }
    int repeatFlag() const { return int(quint64(data1) & 0xFF); }
};
