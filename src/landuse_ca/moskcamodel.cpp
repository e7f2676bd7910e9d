// CMoskCAModel: construction, the random source, the type lookup and the
// memory of its grids.
#include "landuse_ca/moskcamodel.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "landuse_ca/moskrandom.h"

#include "landuse_ca/moskengine.h"

using namespace moskengine;

// Blocks of at least 4 MiB are aligned to 2 MiB and rounded up to whole 2 MiB units, since
// aligned_alloc needs a size that is a multiple of the alignment; for example, 5 MiB becomes 6
// MiB. Smaller blocks come from malloc, which is asked for 1 byte when none are wanted. Both paths
// throw bad_alloc instead of returning null, and moskRelease frees either kind.
void *moskAllocate(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  if (bytes >= 2 * kHuge) {
    void *p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (!p) throw std::bad_alloc();
    // The hint gets the unrounded size, so blocks of 4 to 8 MiB are only aligned and never
    // advised.
    moskAdviseHugePages(p, bytes);
    return p;
  }
  void *p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void moskRelease(void *block) noexcept { std::free(block); }

void moskAdviseHugePages(void *data, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (!data || bytes < 4 * kHuge) return;
  // Start is rounded up and end rounded down to 2 MiB boundaries, so madvise covers only whole
  // huge pages inside the block. Its result is ignored, so this is a hint only.
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// ---------------------------------------------------------------------------
// MoskNeighborGrid

void MoskNeighborGrid::reset(std::int64_t cells, int types, int windowSize,
                             const std::vector<double> &weights) {
  nRows = cells;
  nCols = types;
  counts.resize(size_t(cells) * size_t(types));
  // Every count a window can hold, divided by the full window less its centre
  // and then weighted, in that order.
  const int maxCount = windowSize * windowSize - 1;
  // With windowSize 3, maxCount is 8, so counts 0 to 8 each get an entry; count 4 with weight 0.5
  // gives 4 / 8 * 0.5 = 0.25. weights needs at least types entries.
  tableStride = size_t(maxCount) + 1;
  table.assign(tableStride * size_t(types), 0.0);
  const double divisor = double(maxCount);
  for (int t = 0; t < types; ++t)
    for (int k = 0; k <= maxCount; ++k)
      table[size_t(t) * tableStride + size_t(k)] = double(k) / divisor * weights[size_t(t)];
}

void MoskNeighborGrid::clear() {
  nRows = 0;
  nCols = 0;
  tableStride = 0;
  counts.release();
  table = {};
}

// ---------------------------------------------------------------------------
// CMoskCAModel

CMoskCAModel::CMoskCAModel() : random(std::make_shared<CMoskCounterRandom>()) { typeOfCode.fill(-1); }

CMoskCAModel::~CMoskCAModel() = default;

void CMoskCAModel::setRandomSource(std::shared_ptr<CMoskRandom> source) {
  // A null source falls back to a fresh counter source, so random is never null.
  random = source ? std::move(source) : std::make_shared<CMoskCounterRandom>();
}

bool CMoskCAModel::fail(const QString &why) {
  error = why;
  // Flushing lets buffered diagnostics appear before the caller reports the failure.
  out.flush();
  return false;
}

int CMoskCAModel::counterEntry(const std::array<int, kCounterCodes> &counter, int code) {
  // A code outside 0 to 99, such as 150, reads 0 rather than indexing past the counter.
  return code >= 0 && code < kCounterCodes ? counter[size_t(code)] : 0;
}

void CMoskCAModel::rebuildTypeLookup() {
  typeOfCode.fill(-1);
  // Walking backwards lets the lowest index of a repeated code be written last, matching
  // typeIndexOf's first match. Codes outside 0 to 255 stay -1.
  for (int i = int(vTypeCodes.size()) - 1; i >= 0; --i) {
    const int code = vTypeCodes[size_t(i)];
    if (code >= 0 && code < 256 && i <= std::numeric_limits<std::int16_t>::max())
      typeOfCode[size_t(code)] = std::int16_t(i);
  }
}

int CMoskCAModel::typeIndexOf(int code) const {
  const auto it = std::find(vTypeCodes.begin(), vTypeCodes.end(), code);
  return it == vTypeCodes.end() ? -1 : int(it - vTypeCodes.begin());
}
