#pragma once
// How long a test waits for something that happens asynchronously (a worker
// ending, a queued call, a posted quit) before it fails. Only a broken build
// ever waits this long; a machine under load must never reach it. A test
// never asserts how long something took: it asserts what happened.

namespace orvo::test {
constexpr int kPatienceMs = 120000;
}  // namespace orvo::test
