#pragma once
// How long a test waits for something that happens asynchronously (a worker
// ending, a queued call, a posted quit) before it fails. Only a broken build
// ever waits this long; a machine under load must never reach it.

namespace orvo::test {
constexpr int kPatienceMs = 120000;

// How soon a run must end after the program is told to quit. The sanitizer
// build runs every instruction several times slower: it gets four times as
// long, so that it checks the memory of the stop, not its speed.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kQuitWithinMs = 4 * 5000;
#else
constexpr int kQuitWithinMs = 5000;
#endif
}  // namespace orvo::test
