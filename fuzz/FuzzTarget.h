#pragma once

// A fuzz target's entry function. The clang build makes it libFuzzer's entry point, one program
// per target; the test build compiles every target into one test program, which replays each
// target's seeds from fuzz/corpus/<corpus>, so a target that stops building or a seed that starts
// crashing fails the ordinary test run too.
//
//   TESSARYN_FUZZ_TARGET("records") { ...use data and size...; return 0; }

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace FuzzTargets {

using Entry = int (*)(const uint8_t *data, size_t size);

// Registers a target for the replay; true, so it can initialise a static.
bool add(const char *corpus, Entry entry);

// Fails the run: libFuzzer keeps the input that got here as a crash.
inline void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace FuzzTargets

#define TESSARYN_FUZZ_CONCAT2(a, b) a##b
#define TESSARYN_FUZZ_CONCAT(a, b) TESSARYN_FUZZ_CONCAT2(a, b)

#if defined(TESSARYN_FUZZ_REPLAY)
#define TESSARYN_FUZZ_TARGET(corpus)                                                                                   \
    static int TESSARYN_FUZZ_CONCAT(fuzzEntry, __LINE__)(const uint8_t *data, size_t size);                            \
    [[maybe_unused]] static const bool TESSARYN_FUZZ_CONCAT(fuzzRegistered, __LINE__) = FuzzTargets::add(              \
        corpus, &TESSARYN_FUZZ_CONCAT(fuzzEntry, __LINE__));                                                           \
    static int TESSARYN_FUZZ_CONCAT(fuzzEntry, __LINE__)(const uint8_t *data, size_t size)
#else
#define TESSARYN_FUZZ_TARGET(corpus) extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
#endif
