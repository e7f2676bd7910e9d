#pragma once
// The environment every Python peer of the benchmarks runs in.

#include <QProcessEnvironment>

namespace orvo::bench {

// glibc hands large arrays back to the system on every free and maps them
// afresh on the next allocation, so a NumPy peer that makes temporary arrays
// in every step pays page faults for each of them. Our programs keep their
// buffers; the peer gets the allocator settings that let it keep its memory
// too, so the comparison is between the computations.
inline QProcessEnvironment peerEnvironment() {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("MALLOC_MMAP_MAX_"), QStringLiteral("0"));
  env.insert(QStringLiteral("MALLOC_TRIM_THRESHOLD_"), QStringLiteral("68719476736"));
  env.insert(QStringLiteral("MALLOC_TOP_PAD_"), QStringLiteral("268435456"));
  return env;
}

}  // namespace orvo::bench
