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

// Large blocks (a few megabytes and more) aligned to 2 MB and marked for
// transparent huge pages before their first use; small ones from the heap.
// Touching fresh memory a 4 kB page at a time costs more than the passes over
// the grids on some systems (virtual machines above all).
void *moskAllocate(std::size_t bytes);
void moskRelease(void *block) noexcept;

// std::vector storage through moskAllocate.
template <typename T> struct MoskAllocator {
  using value_type = T;
  MoskAllocator() = default;
  template <typename U> MoskAllocator(const MoskAllocator<U> &) {}
  T *allocate(std::size_t n) { return static_cast<T *>(moskAllocate(n * sizeof(T))); }
  void deallocate(T *p, std::size_t) noexcept { moskRelease(p); }
  template <typename U> bool operator==(const MoskAllocator<U> &) const { return true; }
  template <typename U> bool operator!=(const MoskAllocator<U> &) const { return false; }
};

// Land-use codes, one byte per cell (rasters are Byte).
using MoskCodeGrid = std::vector<std::uint8_t, MoskAllocator<std::uint8_t>>;
// Growth probability: Float32 on disk, kept exactly as float.
using MoskPgGrid = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// Overall probability, cells x types.
using MoskOpGrid = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Marks a large block, before its first use, for transparent huge pages
// (Linux): grids of hundreds of megabytes then cost far fewer page faults and
// TLB misses, which dominate the random-order allocation pass.
void moskAdviseHugePages(void *data, std::size_t bytes);

// A per-cell scratch or grid buffer of trivial elements whose memory is not
// touched on allocation. Its contents are undefined after a size change.
template <typename T> class MoskBuffer {
 public:
  void resize(std::size_t n) {
    if (n == count) return;
    block.reset(n ? static_cast<T *>(moskAllocate(n * sizeof(T))) : nullptr);
    count = n;
  }
  void release() {
    block.reset();
    count = 0;
  }
  std::size_t size() const { return count; }
  T *data() { return block.get(); }
  const T *data() const { return block.get(); }
  T &operator[](std::size_t i) { return block.get()[i]; }
  const T &operator[](std::size_t i) const { return block.get()[i]; }

 private:
  struct Release {
    void operator()(T *p) const noexcept { moskRelease(p); }
  };
  std::unique_ptr<T, Release> block;
  std::size_t count = 0;
};
