#pragma once
// Evaluators of the trained growth-probability models over many cells at once.
// They read the model's own arrays out of the ALGLIB object once and then
// evaluate without the per-call set-up of the library's wrappers, in the same
// floating-point operations in the same order, so every probability is the
// one dfprocess / mlpprocess gives for the same inputs, bit for bit.
//
// Inputs are given by variable: x[k][i] is the value of variable k at cell i
// of the batch. Outputs are the model's second output (the probability of
// label 1), one per cell.

#include <cstdint>
#include <functional>
#include <vector>

namespace alglib {
class decisionforest;
class multilayerperceptron;
}  // namespace alglib

namespace orvo::pg {

// A node of a flattened tree: a leaf has var -1 and its class in right; an
// inner node sends an input below split to its left child, the next node,
// and any other input to right.
struct ForestNode {
  double split;
  std::int32_t var;
  std::int32_t right;
};

// The trees of a two-class forest in the library's plain tree format, as
// nodes: roots[t] is the first node of tree t. False when the forest is not
// such a forest.
bool flattenForest(const alglib::decisionforest &forest, std::vector<ForestNode> &nodes,
                   std::vector<std::int32_t> &roots);

// Permutation variable importance of a two-class forest, the numbers the
// library reports when its builder is told dfbuildersetimportancepermutation,
// bit for bit. The forest must have been built from rows training rows of
// variables values (row-major) with 0/1 labels, with subsampleRatio and a
// positive seed set on the builder (dfbuildersetseed): the seed fixes which
// rows each tree trained on and how the values are shuffled. For every row
// and every tree that did not train on it, the tree votes with the row's
// values, with every value taken from a shuffled row, and with each variable
// in turn taken from it; a variable is the more important the more its
// shuffle adds to the squared error of the votes. Rows are handled on
// threads (0: the machine's), and their errors added up in row order, so
// the result does not depend on the thread count. Empty when the forest is
// not a two-class forest of variables variables in the plain format, and
// when stop, asked between chunks of rows, says so.
std::vector<double> permutationImportance(const alglib::decisionforest &forest,
                                          const double *values, const std::uint8_t *labels,
                                          std::int64_t rows, int variables,
                                          double subsampleRatio, int seed, int threads = 0,
                                          const std::function<bool()> &stop = {});

// A trained two-class decision forest, flattened.
class ForestEvaluator {
 public:
  // How cells are walked through the trees: Auto takes the vector unit when
  // the processor has one that fits (AVX-512) and the inputs are floats;
  // Scalar walks one cell at a time. Both give the same bits.
  enum class Kernel { Auto, Scalar };

  explicit ForestEvaluator(const alglib::decisionforest &forest);

  // False when the forest is not a two-class forest in the library's plain
  // tree format; evaluate must not be called then.
  bool usable() const { return usable_; }
  int variables() const { return variables_; }
  int trees() const { return int(roots_.size()); }

  // y[1] of dfprocess for count cells. The vector walk compares each input's
  // rank among the splits, or (float inputs, forests too large for ranks)
  // the float input with the split rounded up to the next float; both decide
  // every comparison as the library's double comparison does.
  void evaluate(const double *const *x, int count, double *out, Kernel kernel = Kernel::Auto) const;
  void evaluate(const float *const *x, int count, double *out, Kernel kernel = Kernel::Auto) const;

  // Whether Kernel::Auto takes the vector unit for these inputs.
  enum class Inputs { Floats, Doubles };
  bool vectorKernel(Inputs inputs = Inputs::Floats) const;

 private:
  void evaluateScalar(const double *const *x, int count, double *out) const;
  template <typename T>
  void evaluateVector(const T *const *x, int count, double *out) const;

  bool usable_ = false;
  int variables_ = 0;
  std::vector<ForestNode> nodes_;  // the scalar walk's
  std::vector<std::int32_t> roots_;
  // Vector walk: per node the split rounded up to a float (low half) and
  // right << 5 | var (high half); a leaf loops to itself (split -infinity,
  // right itself) and its class is in leafClass_.
  std::vector<std::uint64_t> packed_;
  std::vector<std::int32_t> leafClass_;
  bool packedFits_ = false;
  // Ranked vector walk: per variable the distinct splits, sorted; per
  // node position + 1 of its split among them (0 in a leaf), its variable
  // and its right child (itself in a leaf) in one word. Empty when a node
  // does not fit one word or there are more variables than registers.
  std::vector<std::vector<double>> thresholds_;
  std::vector<std::uint32_t> ranked_;
  int rankBits_ = 0, varBits_ = 0;
};

// A trained ALGLIB network (any layer layout of summators, tanh or linear
// activations, bias and zero neurons), evaluated for a batch of cells neuron by neuron.
class NetworkEvaluator {
 public:
  explicit NetworkEvaluator(const alglib::multilayerperceptron &network);

  // False when the network holds a neuron kind this evaluator does not know;
  // evaluate must not be called then.
  bool usable() const { return usable_; }
  int inputs() const { return inputs_; }

  // y[1] of mlpprocess for count cells; scratch is resized as needed and may
  // be reused between calls (one per thread).
  void evaluate(const double *const *x, int count, double *out,
                std::vector<double> &scratch) const;

 private:
  bool usable_ = false;
  int inputs_ = 0;
  int outputs_ = 0;
  int total_ = 0;
  int start_ = 0;
  bool softmax_ = false;
  std::vector<std::int64_t> structure_;
  std::vector<double> weights_, means_, sigmas_;
};

}  // namespace orvo::pg
