#pragma once

// GLib, libical and libecal for the evolution-data-server calendar. gio names a structure member
// "signals", which Qt's keyword macro would rewrite; this tree writes Q_SIGNALS, so the macro goes.
#ifdef signals
#undef signals
#endif
#include <libecal/libecal.h>
#include <memory>

// Owns one GObject reference.
struct EdsUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template<typename T> using EdsObject = std::unique_ptr<T, EdsUnref>;
