#pragma once
// Storage of the land-use CA grids. Cells are numbered column by column
// (index = column * height + row); grids with one column per type keep the
// types of one cell side by side (row-major cells x types), so a cell's values
// are one contiguous run.

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Land-use codes, one byte per cell (rasters are Byte).
using MoskCodeGrid = std::vector<std::uint8_t>;
// Growth probability: Float32 on disk, kept exactly as float.
using MoskPgGrid = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// Overall probability, cells x types.
using MoskOpGrid = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Marks a large block, before its first use, for transparent huge pages
// (Linux): grids of hundreds of megabytes then cost far fewer page faults and
// TLB misses, which dominate the random-order allocation pass.
void moskAdviseHugePages(void *data, std::size_t bytes);

// A per-cell scratch or grid buffer whose memory is not touched on
// allocation. Its contents are undefined after a size change.
template <typename T> class MoskBuffer {
 public:
  void resize(std::size_t n) {
    if (n == count) return;
    block.reset(n ? new T[n] : nullptr);
    count = n;
    moskAdviseHugePages(block.get(), n * sizeof(T));
  }
  void release() {
    block.reset();
    count = 0;
  }
  std::size_t size() const { return count; }
  T *data() { return block.get(); }
  const T *data() const { return block.get(); }
  T &operator[](std::size_t i) { return block[i]; }
  const T &operator[](std::size_t i) const { return block[i]; }

 private:
  std::unique_ptr<T[]> block;
  std::size_t count = 0;
};
