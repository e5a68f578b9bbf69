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

// Makes `context` the thread's default for the scope, so libecal's signal sources land on a
// context of ours instead of the main thread's.
class EdsContextScope final
{
public:
    explicit EdsContextScope(GMainContext *context) : m_context(context)
    {
        g_main_context_push_thread_default(context);
    }
    ~EdsContextScope() { g_main_context_pop_thread_default(m_context); }
    EdsContextScope(const EdsContextScope &) = delete;
    EdsContextScope &operator=(const EdsContextScope &) = delete;

private:
    GMainContext *m_context;
};
