#include "Base/ProcessExit.h"

#include <cstdio>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define TESSARYN_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TESSARYN_LEAK_CHECK 1
#endif
#endif

#ifdef TESSARYN_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

void ProcessExit::withoutStaticTeardown(int code)
{
    std::fflush(nullptr);
#ifdef TESSARYN_LEAK_CHECK
    // Honours detect_leaks, and ends the process with the sanitizer's exit code when it finds one.
    __lsan_do_leak_check();
#endif
    ::_exit(code);
}
