#pragma once
// Random sources of the land-use CA engine.
//
// A sequential source hands out one stream of draws. The engine takes them in
// a fixed order per iteration:
//   1. overall probability: one unitDraw() per cell and type, cells in index
//      order, types inside a cell;
//   2. allocation: one shuffleDraw() per cell for the visiting order, then for
//      every cell that enters the roulette one rouletteDraw(sum) followed by one
//      thresholdDeviate().
// Tests pin a sequential source to make a run reproducible in that order.
//
// A cell-keyed source (CMoskCounterRandom, the default) also offers draws that
// belong to a cell and an iteration (CMoskCellDraws): the same cell, iteration
// and purpose always give the same value, so the engine takes them in any order
// and on any number of threads, and a run does not depend on the thread count.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>

class CMoskCellDraws;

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
  // The draws keyed by cell and iteration, when the source has them.
  virtual const CMoskCellDraws *cellDraws() const { return nullptr; }

  static constexpr std::uint32_t kShuffleMax = 1410065407u;
};

// Stafford's 64-bit mixer (the output function of SplitMix64): a bijection
// with full avalanche.
inline std::uint64_t moskMix64(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// Counter-based draws: draw (round, cell, slot) is SplitMix64 output number
// cell of the stream that starts at slot * 2^40 of the round's own stream. For
// one slot the cells in index order therefore read consecutive SplitMix64
// outputs. Rounds are the engine's iterations (1, 2, ...).
//
// Slots: 0 .. 255 the overall-probability factor of each type, 256 the
// roulette, 257 the visiting key, 258 onwards the threshold deviate (two per
// attempt). Cells must stay below 2^40.
class CMoskCellDraws {
 public:
  explicit CMoskCellDraws(std::uint64_t seed = 0) : seedKey(moskMix64(seed ^ 0x6a09e667f3bcc909ull)) {}

  static constexpr int kMaxTypes = 256;
  static constexpr std::int64_t kMaxCells = std::int64_t(1) << 40;

  // The stream base of one round; pass it to the draws below.
  std::uint64_t roundKey(std::uint64_t round) const {
    return moskMix64(seedKey + 0xd1b54a32d192ed03ull * (round + 1));
  }
  static std::uint64_t raw(std::uint64_t key, std::int64_t cell, std::uint64_t slot) {
    return moskMix64(key + kGamma * (std::uint64_t(cell) + (slot << 40)));
  }
  static double toUnit(std::uint64_t bits) { return double(bits >> 11) * 0x1.0p-53; }

  // Uniform in [0, 1): the overall-probability factor of a cell and type.
  static double unit(std::uint64_t key, std::int64_t cell, int type) {
    return toUnit(raw(key, cell, std::uint64_t(type)));
  }
  // Uniform in [0, sum).
  static double roulette(std::uint64_t key, std::int64_t cell, double sum) {
    return toUnit(raw(key, cell, 256)) * sum;
  }
  // The cell's place in the visiting order: cells are visited by ascending
  // key, ties by ascending cell index.
  static std::uint64_t visitKey(std::uint64_t key, std::int64_t cell) { return raw(key, cell, 257); }
  // Normal(1, 1) restricted to [0, 2].
  static double thresholdDeviate(std::uint64_t key, std::int64_t cell) {
    std::uint64_t slot = 258;
    return truncatedNormal([&] { return toUnit(raw(key, cell, slot++)); });
  }

  // The truncated normal from a stream of unit draws: x uniform in [-1, 1] is
  // kept with probability exp(-x^2 / 2) (the normal density relative to its
  // peak), so kept values follow the restricted normal. 1 - x^2 / 2 never
  // exceeds exp(-x^2 / 2), so most candidates are kept without the exp.
  template <typename UnitSource> static double truncatedNormal(UnitSource &&unitDraw);

  static constexpr std::uint64_t kGamma = 0x9e3779b97f4a7c15ull;

 private:
  std::uint64_t seedKey;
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
// Sequential: a fixed seed pins a run in the fixed draw order.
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

// The default source of a run: counter-based draws keyed by cell and
// iteration (CMoskCellDraws), seeded once per run from the system source
// unless a seed is given. Its sequential draws (one SplitMix64 stream) follow
// the same distributions, for callers that draw in order.
class CMoskCounterRandom : public CMoskRandom {
 public:
  CMoskCounterRandom();
  explicit CMoskCounterRandom(std::uint64_t seed);
  double unitDraw() override;
  void unitDraws(double *out, std::size_t n) override;
  std::uint32_t shuffleDraw() override;
  double rouletteDraw(double sum) override;
  double thresholdDeviate() override;
  const CMoskCellDraws *cellDraws() const override { return &draws; }

 private:
  std::uint64_t next() { return moskMix64(state += CMoskCellDraws::kGamma); }

  CMoskCellDraws draws;
  std::uint64_t state;
};

template <typename UnitSource> double CMoskCellDraws::truncatedNormal(UnitSource &&unitDraw) {
  for (;;) {
    const double x = 2.0 * unitDraw() - 1.0;
    const double u = unitDraw();
    const double h = 0.5 * x * x;
    if (u <= 1.0 - h || u <= std::exp(-h)) return 1.0 + x;
  }
}
