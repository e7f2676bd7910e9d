#pragma once
// Random sources of the land-use CA engine. Every draw the engine takes goes
// through CMoskRandom, in a fixed order per iteration:
//   1. overall probability: one unitDraw() per cell and type, cells in index
//      order, types inside a cell;
//   2. allocation: one shuffleDraw() per cell for the visiting order, then for
//      every cell that enters the roulette one rouletteDraw(sum) followed by one
//      thresholdDeviate().
// Tests pin a source to make a run reproducible.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

class CMoskRandom {
 public:
  virtual ~CMoskRandom() = default;
  // Uniform real in [0, 1) with 53-bit precision.
  virtual double unitDraw() = 0;
  // n unit draws in a row, the same as n calls of unitDraw().
  virtual void unitDraws(double *out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = unitDraw();
  }
  // Uniform integer in [0, kShuffleMax].
  virtual std::uint32_t shuffleDraw() = 0;
  // Uniform real in [0, sum).
  virtual double rouletteDraw(double sum) = 0;
  // Normal deviate with mean 1 and standard deviation 1, redrawn until it
  // lies in [0, 2].
  virtual double thresholdDeviate() = 0;

  static constexpr std::uint32_t kShuffleMax = 1410065407u;
};

// The operating system's non-deterministic source for every draw, and a new
// MT19937 seeded from it for every threshold deviate.
class CMoskSystemRandom : public CMoskRandom {
 public:
  double unitDraw() override;
  std::uint32_t shuffleDraw() override;
  double rouletteDraw(double sum) override;
  double thresholdDeviate() override;

 private:
  std::random_device device;
};

// One long-lived 64-bit Mersenne Twister, seeded once (from the system source
// unless a seed is given), with the same distributions as CMoskSystemRandom.
// Used for production runs; a fixed seed pins a run for tests.
class CMoskFastRandom : public CMoskRandom {
 public:
  CMoskFastRandom();
  explicit CMoskFastRandom(std::uint64_t seed);
  double unitDraw() override;
  void unitDraws(double *out, std::size_t n) override;
  std::uint32_t shuffleDraw() override;
  double rouletteDraw(double sum) override;
  double thresholdDeviate() override;

 private:
  std::mt19937_64 engine;
};
