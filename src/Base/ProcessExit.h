#pragma once

// How the process ends once its state is saved.
namespace ProcessExit {

// Ends the process with `code` without running static destructors: a worker left behind at quit
// (a read still waiting on a peer) may be using a static of this program, of Qt or of a library,
// and exit() would destroy it under that worker. Standard streams are flushed first, and a
// sanitized build still runs its leak check, as exit() would have.
[[noreturn]] void withoutStaticTeardown(int code);

} // namespace ProcessExit
