#include "inputs/pgevaluators.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include <alglibmisc.h>
#include <dataanalysis.h>

#include "common/parallellines.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORVO_PG_VECTOR_KERNEL 1
#endif

namespace orvo::pg {

namespace {

// The library rounds node fields stored as doubles (floor(x + 0.5)).
std::int64_t roundField(double v) { return std::int64_t(std::floor(v + 0.5)); }

// Cells per group of the vector walk: four vectors of 16 lanes walk side by
// side, so that their gathers overlap.
constexpr int kVectors = 4;
constexpr int kGroup = 16 * kVectors;
constexpr int kGroupBits = 6;  // kGroup == 1 << kGroupBits
static_assert(kGroup == 1 << kGroupBits, "group size");
constexpr int kVarBits = 5;  // variables per node field of the vector walk
constexpr int kMaxVectorVariables = 1 << kVarBits;
// Variables held in registers; with more, each step gathers its input.
constexpr int kRegisterVariables = 8;

// The smallest float not below v: for every float x, x < roundUp(v) exactly
// when double(x) < v.
float roundUp(double v) {
  float f = float(v);
  if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  return f;
}

// Bits to hold every value 0..n.
int bitsFor(std::uint64_t n) {
  int bits = 0;
  while (bits < 64 && (n >> bits) != 0) ++bits;
  return bits;
}

// The number of the sorted thresholds not above x, without branches; a NaN
// is above all of them (no comparison with it is true).
std::int32_t rankOf(const double *thresholds, std::int32_t count, double x) {
  if (x != x) return std::numeric_limits<std::int32_t>::max();
  if (count == 0) return 0;
  const double *base = thresholds;
  std::int32_t n = count;
  while (n > 1) {
    const std::int32_t half = n / 2;
    base = base[half] <= x ? base + half : base;
    n -= half;
  }
  return std::int32_t(base - thresholds) + (*base <= x ? 1 : 0);
}

#ifdef ORVO_PG_VECTOR_KERNEL
bool cpuHasVectorUnit() {
  static const bool has = __builtin_cpu_supports("avx512f");
  return has;
}

// GCC 12 takes the intrinsics' undefined start values for uninitialised use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC push_options
#pragma GCC target("avx512f")
// Both walks take one group of 64 cells through one tree in lockstep and add
// each cell's leaf class to its vote: a cell at a leaf stays there (leaves
// loop to themselves), and the walk is done when no cell of the group moved.
// step(g, idx) gives the next node of every lane of vector g; each of its
// comparisons decides as the scalar walk's does, lane by lane.
template <typename Step>
inline __attribute__((always_inline)) void lockstepWalk(std::int32_t root,
                                                        const std::int32_t *leafClass,
                                                        std::int32_t *votes, Step step) {
  __m512i idx[kVectors];
  bool moving[kVectors];
  for (int g = 0; g < kVectors; ++g) {
    idx[g] = _mm512_set1_epi32(root);
    moving[g] = true;
  }
  for (int active = kVectors; active > 0;) {
    active = 0;
    for (int g = 0; g < kVectors; ++g) {
      if (!moving[g]) continue;
      const __m512i next = step(g, idx[g]);
      moving[g] = _mm512_cmpneq_epi32_mask(next, idx[g]) != 0;
      active += moving[g] ? 1 : 0;
      idx[g] = next;
    }
  }
  for (int g = 0; g < kVectors; ++g) {
    __m512i *v = reinterpret_cast<__m512i *>(votes + 16 * g);
    _mm512_storeu_si512(v, _mm512_add_epi32(_mm512_loadu_si512(v),
                                            _mm512_i32gather_epi32(idx[g], leafClass, 4)));
  }
}

// The packed walk compares the float inputs with the splits; each step
// gathers a node's split and field (right << 5 | var).
void packedWalk(const std::uint64_t *nodes, const std::int32_t *leafClass, std::int32_t root,
                const float *inputs, int variables, std::int32_t *votes) {
  // inputs: kGroup values per variable, variable after variable.
  const __m512i varMask = _mm512_set1_epi32(kMaxVectorVariables - 1);
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const bool inRegisters = variables <= kRegisterVariables;
  __m512 xv[kVectors][kRegisterVariables];
  if (inRegisters)
    for (int g = 0; g < kVectors; ++g)
      for (int k = 0; k < variables; ++k) xv[g][k] = _mm512_loadu_ps(inputs + k * kGroup + 16 * g);
  lockstepWalk(root, leafClass, votes, [&](int g, __m512i idx) {
    const __m512i lo = _mm512_i32gather_epi64(_mm512_castsi512_si256(idx), nodes, 8);
    const __m512i hi = _mm512_i32gather_epi64(_mm512_extracti64x4_epi64(idx, 1), nodes, 8);
    const __m512 split = _mm512_castsi512_ps(_mm512_inserti64x4(
        _mm512_castsi256_si512(_mm512_cvtepi64_epi32(lo)), _mm512_cvtepi64_epi32(hi), 1));
    const __m512i field = _mm512_inserti64x4(
        _mm512_castsi256_si512(_mm512_cvtepi64_epi32(_mm512_srli_epi64(lo, 32))),
        _mm512_cvtepi64_epi32(_mm512_srli_epi64(hi, 32)), 1);
    const __m512i var = _mm512_and_si512(field, varMask);
    const __m512i right = _mm512_srli_epi32(field, kVarBits);
    __m512 x;
    if (inRegisters) {
      x = xv[g][0];
      for (int k = 1; k < variables; ++k)
        x = _mm512_mask_blend_ps(_mm512_cmpeq_epi32_mask(var, _mm512_set1_epi32(k)), x, xv[g][k]);
    } else {
      const __m512i at = _mm512_add_epi32(_mm512_slli_epi32(var, kGroupBits),
                                          _mm512_add_epi32(lanes, _mm512_set1_epi32(16 * g)));
      x = _mm512_i32gather_ps(at, inputs, 4);
    }
    const __mmask16 left = _mm512_cmp_ps_mask(x, split, _CMP_LT_OQ);
    return _mm512_mask_blend_epi32(left, right, _mm512_add_epi32(idx, one));
  });
}

// The ranked walk compares ranks instead: a cell's input of variable k is
// replaced by the number of the forest's distinct splits of k not above it,
// and a node holds its split's position among them plus one (0 in a leaf),
// so "input < split" is "rank < position + 1". A node is one 32-bit word
// (position, variable, right child), half the gathering of the packed walk.
void rankedWalk(const std::uint32_t *nodes, const std::int32_t *leafClass, std::int32_t root,
                const std::int32_t *ranks, int variables, int rankBits, int varBits,
                std::int32_t *votes) {
  // ranks: kGroup values per variable, variable after variable.
  const __m512i rankMask = _mm512_set1_epi32((1 << rankBits) - 1);
  const __m512i varMask = _mm512_set1_epi32((1 << varBits) - 1);
  const __m512i one = _mm512_set1_epi32(1);
  __m512i rv[kVectors][kRegisterVariables];
  for (int g = 0; g < kVectors; ++g)
    for (int k = 0; k < variables; ++k) rv[g][k] = _mm512_loadu_si512(ranks + k * kGroup + 16 * g);
  lockstepWalk(root, leafClass, votes, [&](int g, __m512i idx) {
    const __m512i field = _mm512_i32gather_epi32(idx, nodes, 4);
    const __m512i bound = _mm512_and_si512(field, rankMask);
    const __m512i var = _mm512_and_si512(_mm512_srli_epi32(field, unsigned(rankBits)), varMask);
    const __m512i right = _mm512_srli_epi32(field, unsigned(rankBits + varBits));
    __m512i r = rv[g][0];
    for (int k = 1; k < variables; ++k)
      r = _mm512_mask_blend_epi32(_mm512_cmpeq_epi32_mask(var, _mm512_set1_epi32(k)), r, rv[g][k]);
    const __mmask16 left = _mm512_cmplt_epi32_mask(r, bound);
    return _mm512_mask_blend_epi32(left, right, _mm512_add_epi32(idx, one));
  });
}
#pragma GCC pop_options
#pragma GCC diagnostic pop
#endif

}  // namespace

// ---------------------------------------------------------------- forest

bool flattenForest(const alglib::decisionforest &forest, std::vector<ForestNode> &nodes,
                   std::vector<std::int32_t> &roots) {
  nodes.clear();
  roots.clear();
  const alglib_impl::decisionforest *df = forest.c_ptr();
  // Plain tree format (0) only: each tree is its size, then its nodes in
  // preorder, an inner node as (variable, split, offset of the right child
  // from the tree's start) with the left child right after it, a leaf as
  // (-1, class).
  if (!df || df->forestformat != 0 || df->nclasses != 2 || df->nvars < 1 || df->ntrees < 1)
    return false;
  const double *t = df->trees.ptr.p_double;
  const std::int64_t length = df->trees.cnt;
  std::int64_t offset = 0;
  for (std::int64_t tree = 0; tree < df->ntrees; ++tree) {
    if (offset >= length) return false;
    const std::int64_t size = roundField(t[offset]);
    if (size < 3 || offset + size > length) return false;
    // Node index of every array position of the tree.
    std::vector<std::int32_t> index(size_t(size), -1);
    const std::int32_t base = std::int32_t(nodes.size());
    std::vector<std::int64_t> positions;
    for (std::int64_t p = offset + 1; p < offset + size;) {
      index[size_t(p - offset)] = base + std::int32_t(positions.size());
      positions.push_back(p);
      p += t[p] == -1.0 ? 2 : 3;
      if (p > offset + size) return false;
    }
    roots.push_back(base);
    for (const std::int64_t p : positions) {
      ForestNode node{};
      if (t[p] == -1.0) {
        const std::int64_t cls = roundField(t[p + 1]);
        if (cls < 0 || cls > 1) return false;
        node = {0.0, -1, std::int32_t(cls)};
      } else {
        const std::int64_t var = roundField(t[p]);
        const std::int64_t right = roundField(t[p + 2]);
        if (var < 0 || var >= df->nvars || right < 1 || right >= size) return false;
        const std::int32_t target = index[size_t(right)];
        if (target < 0 || t[p + 1] != t[p + 1]) return false;
        node = {t[p + 1], std::int32_t(var), target};
      }
      nodes.push_back(node);
    }
    offset += size;
  }
  return true;
}

ForestEvaluator::ForestEvaluator(const alglib::decisionforest &forest) {
  if (!flattenForest(forest, nodes_, roots_)) return;
  variables_ = int(forest.c_ptr()->nvars);
  usable_ = true;

  packedFits_ = variables_ <= kMaxVectorVariables &&
                nodes_.size() < (size_t(1) << (32 - kVarBits - 1));
  if (!packedFits_) return;
  packed_.resize(nodes_.size());
  leafClass_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const ForestNode &n = nodes_[i];
    const bool leaf = n.var < 0;
    const float split = leaf ? -std::numeric_limits<float>::infinity() : roundUp(n.split);
    const std::uint32_t field =
        leaf ? std::uint32_t(i) << kVarBits : (std::uint32_t(n.right) << kVarBits) | std::uint32_t(n.var);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &split, sizeof bits);
    packed_[i] = std::uint64_t(bits) | (std::uint64_t(field) << 32);
    leafClass_[i] = leaf ? n.right : 0;
  }

  // The ranked form, when every node fits one 32-bit word and the ranks of
  // a group fit in registers.
  if (variables_ > kRegisterVariables) return;
  thresholds_.assign(size_t(variables_), {});
  for (const ForestNode &n : nodes_)
    if (n.var >= 0) thresholds_[size_t(n.var)].push_back(n.split);
  std::uint64_t most = 0;
  for (std::vector<double> &t : thresholds_) {
    std::sort(t.begin(), t.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    most = std::max<std::uint64_t>(most, t.size());
  }
  rankBits_ = bitsFor(most);
  varBits_ = bitsFor(std::uint64_t(variables_ - 1));
  if (rankBits_ + varBits_ + bitsFor(nodes_.size()) > 31) {
    thresholds_.clear();
    return;
  }
  ranked_.resize(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const ForestNode &n = nodes_[i];
    std::uint32_t bound = 0, var = 0, right = std::uint32_t(i);
    if (n.var >= 0) {
      const std::vector<double> &t = thresholds_[size_t(n.var)];
      bound = std::uint32_t(std::lower_bound(t.begin(), t.end(), n.split) - t.begin()) + 1;
      var = std::uint32_t(n.var);
      right = std::uint32_t(n.right);
    }
    ranked_[i] = bound | (var << rankBits_) | (right << (rankBits_ + varBits_));
  }
}

bool ForestEvaluator::vectorKernel(Inputs inputs) const {
#ifdef ORVO_PG_VECTOR_KERNEL
  const bool fits = !ranked_.empty() || (inputs == Inputs::Floats && packedFits_);
  return usable_ && fits && cpuHasVectorUnit();
#else
  (void)inputs;
  return false;
#endif
}

void ForestEvaluator::evaluateScalar(const double *const *x, int count, double *out) const {
  const ForestNode *nodes = nodes_.data();
  // dfprocess adds 1 per tree to the class of the leaf reached, then scales
  // by 1 / trees: the count is exact, and so is the product.
  const double scale = 1.0 / double(roots_.size());
  double cell[kMaxVectorVariables];
  std::vector<double> wide;
  double *v = cell;
  if (variables_ > kMaxVectorVariables) {
    wide.resize(size_t(variables_));
    v = wide.data();
  }
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < variables_; ++k) v[k] = x[k][i];
    int votes = 0;
    for (const std::int32_t root : roots_) {
      std::int32_t n = root;
      while (nodes[n].var >= 0) {
        const ForestNode &node = nodes[n];
        n = v[node.var] < node.split ? n + 1 : node.right;
      }
      votes += nodes[n].right;
    }
    out[i] = double(votes) * scale;
  }
}

void ForestEvaluator::evaluate(const double *const *x, int count, double *out,
                               Kernel kernel) const {
  if (kernel == Kernel::Auto && vectorKernel(Inputs::Doubles)) {
    evaluateVector(x, count, out);
    return;
  }
  evaluateScalar(x, count, out);
}

void ForestEvaluator::evaluate(const float *const *x, int count, double *out,
                               Kernel kernel) const {
  if (kernel == Kernel::Auto && vectorKernel(Inputs::Floats)) {
    evaluateVector(x, count, out);
    return;
  }
  // The scalar walk compares in double, as the library does.
  std::vector<double> values(size_t(variables_) * size_t(count));
  std::vector<const double *> columns(static_cast<size_t>(variables_));
  for (int k = 0; k < variables_; ++k) {
    double *column = values.data() + size_t(k) * size_t(count);
    for (int i = 0; i < count; ++i) column[i] = double(x[k][i]);
    columns[size_t(k)] = column;
  }
  evaluateScalar(columns.data(), count, out);
}

template <typename T>
void ForestEvaluator::evaluateVector(const T *const *x, int count, double *out) const {
#ifdef ORVO_PG_VECTOR_KERNEL
  const double scale = 1.0 / double(roots_.size());
  const bool ranked = !ranked_.empty();
  // A block of groups goes through one tree after the other, so that the
  // tree's nodes stay in the cache while every group of the block walks it.
  // Votes are whole counts: the order they are added in does not matter.
  constexpr int kBlockGroups = 64;
  const int stride = kGroup * variables_;
  std::vector<float> inputs(ranked ? 0 : size_t(stride) * kBlockGroups);
  std::vector<std::int32_t> ranks(ranked ? size_t(stride) * kBlockGroups : 0);
  std::vector<std::int32_t> votes(size_t(kGroup) * kBlockGroups);
  for (int first = 0; first < count; first += kGroup * kBlockGroups) {
    const int n = std::min(kGroup * kBlockGroups, count - first);
    const int groups = (n + kGroup - 1) / kGroup;
    for (int g = 0; g < groups; ++g) {
      const int at = first + g * kGroup;
      const int m = std::min(kGroup, count - at);
      for (int k = 0; k < variables_; ++k) {
        const size_t offset = size_t(g) * size_t(stride) + size_t(k) * kGroup;
        if (ranked) {
          const std::vector<double> &t = thresholds_[size_t(k)];
          std::int32_t *column = ranks.data() + offset;
          for (int i = 0; i < m; ++i)
            column[i] = rankOf(t.data(), std::int32_t(t.size()), double(x[k][at + i]));
          std::fill(column + m, column + kGroup, 0);
        } else if constexpr (std::is_same_v<T, float>) {
          float *column = inputs.data() + offset;
          std::copy(x[k] + at, x[k] + at + m, column);
          std::fill(column + m, column + kGroup, 0.0f);
        }
      }
    }
    std::fill(votes.begin(), votes.begin() + groups * kGroup, 0);
    for (const std::int32_t root : roots_)
      for (int g = 0; g < groups; ++g) {
        const size_t offset = size_t(g) * size_t(stride);
        std::int32_t *v = votes.data() + size_t(g) * kGroup;
        if (ranked)
          rankedWalk(ranked_.data(), leafClass_.data(), root, ranks.data() + offset, variables_,
                     rankBits_, varBits_, v);
        else
          packedWalk(packed_.data(), leafClass_.data(), root, inputs.data() + offset, variables_, v);
      }
    for (int i = 0; i < n; ++i) out[first + i] = double(votes[size_t(i)]) * scale;
  }
#else
  (void)x;
  (void)count;
  (void)out;
#endif
}

// ---------------------------------------------------------------- importance

namespace {

// Rows per chunk of the importance walk: a chunk goes through one tree after
// the other, so that the tree's nodes stay in the cache.
constexpr std::int64_t kImportanceChunk = 1024;

// What the library's builder drew from its seed, and the forest flattened.
struct ImportanceSetup {
  std::vector<ForestNode> nodes;
  std::vector<std::int32_t> roots;
  std::int64_t rows = 0;
  int variables = 0;
  // Bit r of bags[t * words + r / 64]: tree t trained on row r.
  std::vector<std::uint64_t> bags;
  std::int64_t words = 0;
  // The shared shuffle: row r takes variable k from row
  // shuffle[(r + shift[k]) % rows].
  std::vector<std::int64_t> shuffle, shift;

  bool trainedOn(std::size_t tree, std::int64_t row) const {
    return (bags[tree * std::size_t(words) + std::size_t(row / 64)] >> (row % 64)) & 1u;
  }
};

// The class a tree gives row x, with x's value of variable swapped for
// other (swapped < 0: none), from node on.
inline std::int32_t leafOf(const ForestNode *nodes, std::int32_t node, const double *x,
                           std::int32_t swapped, double other) {
  while (nodes[node].var >= 0) {
    const ForestNode &n = nodes[node];
    const double v = n.var == swapped ? other : x[n.var];
    node = v < n.split ? node + 1 : n.right;
  }
  return nodes[node].right;
}

// The squared errors of rows [first, last), variables + 2 per row: each
// variable shuffled, all of them shuffled, none; as the library forms them
// (the out-of-bag votes of each version divided by the out-of-bag count,
// or by 1 without one, against the row's label as a class vector).
void importanceLosses(const ImportanceSetup &s, const double *values, const std::uint8_t *labels,
                      std::int64_t first, std::int64_t last, double *out) {
  const int n = s.variables, versions = n + 2;
  const std::int64_t count = last - first;
  std::vector<double> shuffled(std::size_t(count) * std::size_t(n));
  for (std::int64_t i = 0; i < count; ++i)
    for (int k = 0; k < n; ++k) {
      const std::int64_t from =
          s.shuffle[std::size_t((first + i + s.shift[std::size_t(k)]) % s.rows)];
      shuffled[std::size_t(i * n + k)] = values[std::size_t(from * n + k)];
    }
  // Votes for class 1 of each version, and the out-of-bag count.
  std::vector<std::int32_t> votes(std::size_t(count) * std::size_t(versions), 0);
  std::vector<std::int32_t> outOfBag(std::size_t(count), 0);
  std::vector<std::int32_t> firstSplit(static_cast<std::size_t>(n));
  const ForestNode *nodes = s.nodes.data();
  for (std::size_t t = 0; t < s.roots.size(); ++t) {
    const std::int32_t root = s.roots[t];
    for (std::int64_t i = 0; i < count; ++i) {
      if (s.trainedOn(t, first + i)) continue;
      ++outOfBag[std::size_t(i)];
      const double *x = values + std::size_t((first + i) * n);
      const double *other = shuffled.data() + std::size_t(i * n);
      std::int32_t *v = votes.data() + std::size_t(i * versions);
      // The row as it is, noting the first split of each variable on its
      // path: a variable without one cannot change the leaf.
      std::fill(firstSplit.begin(), firstSplit.end(), -1);
      std::int32_t node = root;
      while (nodes[node].var >= 0) {
        const ForestNode &nd = nodes[node];
        if (firstSplit[std::size_t(nd.var)] < 0) firstSplit[std::size_t(nd.var)] = node;
        node = x[nd.var] < nd.split ? node + 1 : nd.right;
      }
      const std::int32_t plain = nodes[node].right;
      v[n + 1] += plain;
      v[n] += leafOf(nodes, root, other, -1, 0.0);
      for (int k = 0; k < n; ++k) {
        const std::int32_t from = firstSplit[std::size_t(k)];
        v[k] += from < 0 ? plain : leafOf(nodes, from, x, k, other[k]);
      }
    }
  }
  for (std::int64_t i = 0; i < count; ++i) {
    const double oob = outOfBag[std::size_t(i)] != 0 ? double(outOfBag[std::size_t(i)]) : 1.0;
    const double target1 = labels[first + i] ? 1.0 : 0.0, target0 = 1.0 - target1;
    for (int j = 0; j < versions; ++j) {
      const std::int32_t ones = votes[std::size_t(i * versions + j)];
      const double y0 = double(outOfBag[std::size_t(i)] - ones) / oob;
      const double y1 = double(ones) / oob;
      const double d0 = y0 - target0, d1 = y1 - target1;
      const double e0 = d0 * d0, e1 = d1 * d1;
      double e = 0.0;
      e = e + e0;
      e = e + e1;
      out[std::size_t(i * versions + j)] = e;
    }
  }
}

}  // namespace

std::vector<double> permutationImportance(const alglib::decisionforest &forest,
                                          const double *values, const std::uint8_t *labels,
                                          std::int64_t rows, int variables,
                                          double subsampleRatio, int seed, int threads,
                                          const std::function<bool()> &stop) {
  ImportanceSetup s;
  if (rows < 1 || variables < 1 || seed < 1 || !flattenForest(forest, s.nodes, s.roots) ||
      forest.c_ptr()->nvars != variables)
    return {};
  s.rows = rows;
  s.variables = variables;
  const std::size_t trees = s.roots.size();

  // The rows each tree trained on: the builder seeds tree t's generator with
  // (seed, t + 1) and draws the training rows first, a partial shuffle of
  // all rows, round(rows * ratio) of them (at least one, at most all).
  const double ratio = std::max(subsampleRatio, 5e-16);
  const std::int64_t trained =
      std::min<std::int64_t>(rows, std::max<std::int64_t>(1, roundField(double(rows) * ratio)));
  s.words = (rows + 63) / 64;
  s.bags.assign(trees * std::size_t(s.words), 0);
  orvo::forEachLineChunk(
      std::int64_t(trees), threads,
      [&]() {
        return [&, order = std::vector<std::int64_t>()](std::int64_t t0, std::int64_t t1) mutable {
          order.resize(std::size_t(rows));
          for (std::int64_t t = t0; t < t1; ++t) {
            for (std::int64_t r = 0; r < rows; ++r) order[std::size_t(r)] = r;
            alglib::hqrndstate generator;
            alglib::hqrndseed(seed, 1 + t, generator);
            std::uint64_t *bag = s.bags.data() + std::size_t(t) * std::size_t(s.words);
            for (std::int64_t i = 0; i < trained; ++i) {
              const std::int64_t j = alglib::hqrnduniformi(generator, rows - i);
              std::swap(order[std::size_t(i)], order[std::size_t(i + j)]);
              const std::int64_t r = order[std::size_t(i)];
              bag[r / 64] |= std::uint64_t(1) << (r % 64);
            }
          }
        };
      },
      1);

  // The shuffle shared by all variables, from (seed, 1117): a full shuffle of
  // the rows, then one circular shift per variable.
  s.shuffle.resize(std::size_t(rows));
  for (std::int64_t r = 0; r < rows; ++r) s.shuffle[std::size_t(r)] = r;
  alglib::hqrndstate generator;
  alglib::hqrndseed(seed, 1117, generator);
  for (std::int64_t i = 0; i + 1 < rows; ++i)
    std::swap(s.shuffle[std::size_t(i)],
              s.shuffle[std::size_t(i + alglib::hqrnduniformi(generator, rows - i))]);
  s.shift.resize(std::size_t(variables));
  for (int k = 0; k < variables; ++k) s.shift[std::size_t(k)] = alglib::hqrnduniformi(generator, rows);

  const int versions = variables + 2;
  std::vector<double> losses(std::size_t(rows) * std::size_t(versions));
  const std::int64_t chunks = (rows + kImportanceChunk - 1) / kImportanceChunk;
  std::atomic<bool> stopped{false};
  orvo::forEachLineChunk(
      chunks, threads,
      [&]() {
        return [&](std::int64_t c0, std::int64_t c1) {
          if (stopped.load(std::memory_order_relaxed) || (stop && stop())) {
            stopped = true;
            return;
          }
          for (std::int64_t c = c0; c < c1; ++c) {
            const std::int64_t first = c * kImportanceChunk;
            const std::int64_t last = std::min(rows, first + kImportanceChunk);
            importanceLosses(s, values, labels, first, last,
                             losses.data() + std::size_t(first) * std::size_t(versions));
          }
        };
      },
      1);
  if (stopped) return {};

  // The library adds the rows' errors in row order, then adds that sum to
  // 1e-20.
  std::vector<double> total(std::size_t(versions), 0.0);
  for (std::int64_t r = 0; r < rows; ++r)
    for (int j = 0; j < versions; ++j)
      total[std::size_t(j)] = total[std::size_t(j)] + losses[std::size_t(r * versions + j)];
  for (double &t : total) t = 1.0e-20 + t;
  const double unshuffled = total[std::size_t(variables) + 1];
  const double allShuffled = total[std::size_t(variables)];
  std::vector<double> importance(static_cast<std::size_t>(variables));
  for (int k = 0; k < variables; ++k) {
    const double v = 1.0 - unshuffled / allShuffled - (1.0 - total[std::size_t(k)] / allShuffled);
    importance[std::size_t(k)] = v <= 0.0 ? 0.0 : (v >= 1.0 ? 1.0 : v);
  }
  return importance;
}

// ---------------------------------------------------------------- network

namespace {
// Fields per neuron in the network's structure array: kind, inputs, first
// input neuron, first weight.
constexpr int kFieldWidth = 4;
}  // namespace

NetworkEvaluator::NetworkEvaluator(const alglib::multilayerperceptron &network) {
  const alglib_impl::multilayerperceptron *net = network.c_ptr();
  if (!net || net->structinfo.cnt < 7) return;
  const alglib_impl::ae_int_t *s = net->structinfo.ptr.p_int;
  structure_.assign(s, s + net->structinfo.cnt);
  inputs_ = int(s[1]);
  outputs_ = int(s[2]);
  total_ = int(s[3]);
  start_ = int(s[5]);
  softmax_ = s[6] == 1;
  if (s[6] != 0 && s[6] != 1) return;
  if (inputs_ < 1 || outputs_ < 2 || total_ < inputs_ + outputs_ ||
      std::int64_t(start_) + std::int64_t(total_) * kFieldWidth > net->structinfo.cnt)
    return;
  weights_.assign(net->weights.ptr.p_double, net->weights.ptr.p_double + net->weights.cnt);
  means_.assign(net->columnmeans.ptr.p_double, net->columnmeans.ptr.p_double + net->columnmeans.cnt);
  sigmas_.assign(net->columnsigmas.ptr.p_double,
                 net->columnsigmas.ptr.p_double + net->columnsigmas.cnt);
  if (int(means_.size()) < inputs_ || int(sigmas_.size()) < inputs_) return;
  if (!softmax_ && (int(means_.size()) < inputs_ + outputs_ || int(sigmas_.size()) < inputs_ + outputs_))
    return;
  for (int i = 0; i < total_; ++i) {
    const std::int64_t *f = structure_.data() + start_ + std::int64_t(i) * kFieldWidth;
    if (f[0] > 0 || f[0] == -5) {
      // Activation of an earlier neuron: the hyperbolic tangent (kind 1) or
      // the identity (-5, linear outputs); no other kind.
      if ((f[0] != 1 && f[0] != -5) || f[2] < 0 || f[2] >= total_) return;
    } else if (f[0] == 0) {
      if (f[1] < 0 || f[2] < 0 || f[2] + f[1] > total_ || f[3] < 0 ||
          f[3] + f[1] > std::int64_t(weights_.size()))
        return;
    } else if (f[0] != -2 && f[0] != -3 && f[0] != -4) {
      return;
    }
  }
  usable_ = true;
}

void NetworkEvaluator::evaluate(const double *const *x, int count, double *out,
                                std::vector<double> &scratch) const {
  if (count <= 0) return;
  const size_t c = size_t(count);
  if (scratch.size() < size_t(total_) * c) scratch.resize(size_t(total_) * c);
  double *neurons = scratch.data();
  auto neuron = [&](std::int64_t i) { return neurons + size_t(i) * c; };

  // Inputs, standardised: (x - mean) / sigma, or x - mean for a zero sigma.
  for (int k = 0; k < inputs_; ++k) {
    double *n = neuron(k);
    const double mean = means_[size_t(k)], sigma = sigmas_[size_t(k)];
    if (sigma != 0.0)
      for (size_t j = 0; j < c; ++j) n[j] = (x[k][j] - mean) / sigma;
    else
      for (size_t j = 0; j < c; ++j) n[j] = x[k][j] - mean;
  }

  for (int i = 0; i < total_; ++i) {
    const std::int64_t *f = structure_.data() + start_ + std::int64_t(i) * kFieldWidth;
    double *n = neuron(i);
    if (f[0] == -5) {
      std::copy(neuron(f[2]), neuron(f[2]) + c, n);
    } else if (f[0] > 0) {
      const double *in = neuron(f[2]);
      for (size_t j = 0; j < c; ++j) {
        const double net = in[j];
        n[j] = std::fabs(net) < 100.0 ? std::tanh(net) : (net > 0 ? 1.0 : (net < 0 ? -1.0 : 0.0));
      }
    } else if (f[0] == 0) {
      // The library's dot product: blocks of four summed left to right, each
      // block added to the running sum, then the remaining terms one by one.
      const std::int64_t terms = f[1], blocks = terms / 4;
      const double *w = weights_.data() + f[3];
      const double *in = neuron(f[2]);
      for (size_t j = 0; j < c; ++j) n[j] = 0.0;
      for (std::int64_t b = 0; b < blocks; ++b) {
        const double w0 = w[4 * b], w1 = w[4 * b + 1], w2 = w[4 * b + 2], w3 = w[4 * b + 3];
        const double *i0 = in + size_t(4 * b) * c, *i1 = i0 + c, *i2 = i1 + c, *i3 = i2 + c;
        for (size_t j = 0; j < c; ++j) n[j] += w0 * i0[j] + w1 * i1[j] + w2 * i2[j] + w3 * i3[j];
      }
      for (std::int64_t k = 4 * blocks; k < terms; ++k) {
        const double wk = w[k];
        const double *ik = in + size_t(k) * c;
        for (size_t j = 0; j < c; ++j) n[j] += wk * ik[j];
      }
    } else if (f[0] == -3) {
      std::fill(n, n + c, -1.0);
    } else if (f[0] == -4) {
      std::fill(n, n + c, 0.0);
    }
    // -2: an input neuron, already set.
  }

  const double *y0 = neuron(total_ - outputs_);
  if (softmax_) {
    for (size_t j = 0; j < c; ++j) {
      double mx = y0[j];
      for (int o = 1; o < outputs_; ++o) {
        const double v = y0[size_t(o) * c + j];
        mx = mx > v ? mx : v;
      }
      double sum = 0.0, second = 0.0;
      for (int o = 0; o < outputs_; ++o) {
        const double e = std::exp(y0[size_t(o) * c + j] - mx);
        sum = sum + e;
        if (o == 1) second = e;
      }
      out[j] = second / sum;
    }
  } else {
    const double *y1 = y0 + c;
    for (size_t j = 0; j < c; ++j)
      out[j] = y1[j] * sigmas_[size_t(inputs_) + 1] + means_[size_t(inputs_) + 1];
  }
}

}  // namespace orvo::pg
