/*
 * Implements the three random sources. CMoskSystemRandom asks the operating system's device for
 * every draw. CMoskFastRandom draws from one mt19937_64 that is seeded once. CMoskCounterRandom
 * steps a SplitMix64 counter for its sequential draws and hands out CMoskCellDraws for the
 * cell-keyed ones. Both seeded sources build their threshold deviate from their own unit draws
 * through CMoskCellDraws::truncatedNormal.
 */
#include "landuse_ca/moskrandom.h"

#include <cmath>

double CMoskSystemRandom::unitDraw() {
  // Two 32-bit draws of the device make one 53-bit real.
  return std::uniform_real_distribution<double>(0.0, 1.0)(device);
}

std::uint32_t CMoskSystemRandom::shuffleDraw() {
  return std::uniform_int_distribution<std::uint32_t>(0, kShuffleMax)(device);
}

double CMoskSystemRandom::rouletteDraw(double sum) {
  return std::uniform_real_distribution<double>(0.0, sum)(device);
}

double CMoskSystemRandom::thresholdDeviate() {
  // A fresh MT19937 is seeded with one 32-bit device value on every call. About 68% of Normal(1,
  // 1) draws lie in [0, 2], so about that share is kept on each try.
  std::mt19937 generator(device());
  std::normal_distribution<double> normal(1.0, 1.0);
  double z;
  do {
    z = normal(generator);
  } while (z < 0.0 || z > 2.0);
  return z;
}

namespace {

std::uint64_t deviceSeed() {
  std::random_device device;
  // The first device value fills the high 32 bits and the second is XORed into the low 32.
  return (std::uint64_t(device()) << 32) ^ device();
}

}  // namespace

// ---------------------------------------------------------------------------

CMoskFastRandom::CMoskFastRandom() {
  std::random_device device;
  std::seed_seq seq{device(), device(), device(), device()};
  engine.seed(seq);
}

CMoskFastRandom::CMoskFastRandom(std::uint64_t seed) : engine(seed) {}

double CMoskFastRandom::unitDraw() {
  // The top 53 bits of one 64-bit draw: every multiple of 2^-53 in [0, 1).
  return CMoskCellDraws::toUnit(engine());
}

void CMoskFastRandom::unitDraws(double *out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = CMoskCellDraws::toUnit(engine());
}

std::uint32_t CMoskFastRandom::shuffleDraw() {
  return std::uniform_int_distribution<std::uint32_t>(0, kShuffleMax)(engine);
}

double CMoskFastRandom::rouletteDraw(double sum) { return unitDraw() * sum; }

double CMoskFastRandom::thresholdDeviate() {
  return CMoskCellDraws::truncatedNormal([this] { return unitDraw(); });
}

// ---------------------------------------------------------------------------

CMoskCounterRandom::CMoskCounterRandom() : CMoskCounterRandom(deviceSeed()) {}

CMoskCounterRandom::CMoskCounterRandom(std::uint64_t seed)
    : draws(seed), state(moskMix64(seed ^ 0xbb67ae8584caa73bull)) {}

double CMoskCounterRandom::unitDraw() { return CMoskCellDraws::toUnit(next()); }

void CMoskCounterRandom::unitDraws(double *out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = CMoskCellDraws::toUnit(next());
}

std::uint32_t CMoskCounterRandom::shuffleDraw() {
  // 32 bits at a time, rejecting the top partial range, so every value of
  // [0, kShuffleMax] is equally likely.
  constexpr std::uint64_t range = std::uint64_t(kShuffleMax) + 1;
  // limit = 3 * 1410065408 = 4230196224, so values of x from there up to 2^32 - 1, about 1.5% of
  // them, are drawn again.
  constexpr std::uint64_t limit = (std::uint64_t(1) << 32) / range * range;
  for (;;) {
    const std::uint64_t x = next() >> 32;
    if (x < limit) return std::uint32_t(x % range);
  }
}

double CMoskCounterRandom::rouletteDraw(double sum) { return unitDraw() * sum; }

double CMoskCounterRandom::thresholdDeviate() {
  return CMoskCellDraws::truncatedNormal([this] { return unitDraw(); });
}
