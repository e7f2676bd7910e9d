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
  std::mt19937 generator(device());
  std::normal_distribution<double> normal(1.0, 1.0);
  double z;
  do {
    z = normal(generator);
  } while (z < 0.0 || z > 2.0);
  return z;
}

CMoskFastRandom::CMoskFastRandom() {
  std::random_device device;
  std::seed_seq seq{device(), device(), device(), device()};
  engine.seed(seq);
}

CMoskFastRandom::CMoskFastRandom(std::uint64_t seed) : engine(seed) {}

double CMoskFastRandom::unitDraw() {
  // The top 53 bits of one 64-bit draw: every multiple of 2^-53 in [0, 1).
  return double(engine() >> 11) * 0x1.0p-53;
}

void CMoskFastRandom::unitDraws(double *out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = double(engine() >> 11) * 0x1.0p-53;
}

std::uint32_t CMoskFastRandom::shuffleDraw() {
  return std::uniform_int_distribution<std::uint32_t>(0, kShuffleMax)(engine);
}

double CMoskFastRandom::rouletteDraw(double sum) { return unitDraw() * sum; }

double CMoskFastRandom::thresholdDeviate() {
  // Normal(1, 1) restricted to [0, 2], drawn directly: x uniform in [-1, 1]
  // is kept with probability exp(-x^2 / 2) (the normal density relative to its
  // peak), so kept values follow the restricted normal. 1 - x^2 / 2 never
  // exceeds exp(-x^2 / 2), so most candidates are kept without the exp.
  for (;;) {
    const double x = 2.0 * (double(engine() >> 11) * 0x1.0p-53) - 1.0;
    const double u = double(engine() >> 11) * 0x1.0p-53;
    const double h = 0.5 * x * x;
    if (u <= 1.0 - h || u <= std::exp(-h)) return 1.0 + x;
  }
}
