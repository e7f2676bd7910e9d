#include "landuse_ca/moskrandom.h"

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

std::uint32_t CMoskFastRandom::shuffleDraw() {
  return std::uniform_int_distribution<std::uint32_t>(0, kShuffleMax)(engine);
}

double CMoskFastRandom::rouletteDraw(double sum) { return unitDraw() * sum; }

double CMoskFastRandom::thresholdDeviate() {
  double z;
  do {
    z = normal(engine);
  } while (z < 0.0 || z > 2.0);
  return z;
}
