/*
 * morphologyOffsets lists the window's cells one by one, but morphologyPass never visits them. It
 * marks the counted cells once, keeps per-column sums over rows r-e to r+e, slides a box sum along
 * each row, and subtracts the centre and the four corners to get each window count.
 * applyMorphology runs four passes, swapping grid and work after each so that every pass reads the
 * previous result. After four swaps the final result sits in grid.
 */
#include "tools/morphology.h"

#include <algorithm>

namespace orvo::tools {

std::vector<std::pair<int, int>> morphologyOffsets(int size) {
  std::vector<std::pair<int, int>> out;
  if (size < 1 || size % 2 == 0) return out;
  // e is the half-width: size 5 gives e = 2 and 25 - 5 = 20 offsets.
  const int e = (size - 1) / 2;
  for (int dr = -e; dr <= e; ++dr)
    for (int dc = -e; dc <= e; ++dc) {
      if (dr == 0 && dc == 0) continue;
      // With size 3 only the four edge neighbours remain: up, left, right and down.
      if ((dr == e || dr == -e) && (dc == e || dc == -e)) continue;
      out.emplace_back(dr, dc);
    }
  return out;
}

void morphologyPass(const std::uint8_t *cur, std::uint8_t *work, std::int64_t rows,
                    std::int64_t cols, int size, MorphologyPass pass,
                    std::optional<std::uint8_t> noData) {
  const bool dilation = pass == MorphologyPass::Dilation;
  const auto isNoData = [&](std::uint8_t v) { return noData && v == *noData; };
  // The class whose window count decides a cell: valid 2s spread in a
  // dilation; any 1 erodes in an erosion.
  const auto counted = [&](std::uint8_t v) -> std::uint32_t {
    return dilation ? (v == 2 && !isNoData(v)) : (v == 1);
  };
  const std::int64_t e = (size - 1) / 2;
  // 1 where a cell is counted, once per pass.
  std::vector<std::uint8_t> mark(size_t(rows * cols));
  for (std::int64_t i = 0; i < rows * cols; ++i) mark[size_t(i)] = std::uint8_t(counted(cur[i]));

  // colSum[c]: counted cells of column c in rows r-e .. r+e (inside the grid).
  std::vector<std::uint32_t> colSum(size_t(cols), 0);
  const auto addRow = [&](std::int64_t r, bool add) {
    if (r < 0 || r >= rows) return;
    const std::uint8_t *row = mark.data() + r * cols;
    if (add)
      for (std::int64_t c = 0; c < cols; ++c) colSum[size_t(c)] += row[c];
    else
      for (std::int64_t c = 0; c < cols; ++c) colSum[size_t(c)] -= row[c];
  };
  // Before row 0 the column sums cover rows 0 to e; rows above the grid add nothing.
  for (std::int64_t r = 0; r <= e; ++r) addRow(r, true);

  const auto at = [&](std::int64_t r, std::int64_t c) -> std::uint32_t {
    return (r < 0 || r >= rows || c < 0 || c >= cols) ? 0 : mark[size_t(r * cols + c)];
  };

  for (std::int64_t r = 0; r < rows; ++r) {
    std::uint64_t box = 0;  // sum of colSum over columns c-e .. c+e
    // The box for column 0 holds columns 0 to e, since columns left of the grid contribute
    // nothing.
    for (std::int64_t c = 0; c <= e && c < cols; ++c) box += colSum[size_t(c)];
    for (std::int64_t c = 0; c < cols; ++c) {
      const std::int64_t i = r * cols + c;
      const std::uint8_t v = cur[i];
      if (isNoData(v)) {
        work[i] = v;
      } else {
        std::uint64_t n = 0;
        // With e = 0 the centre and all four corners are the same cell, and subtracting it five
        // times would wrap the unsigned count, so the count stays 0. Example: size 3, an interior
        // cell whose square holds nine 2s in a dilation gives 9 - 5 = 4.
        if (e > 0)
          n = box - at(r, c) - at(r - e, c - e) - at(r - e, c + e) - at(r + e, c - e) -
              at(r + e, c + e);
        if (dilation)
          work[i] = (v == 2 || n > 0) ? 2 : 1;
        else
          work[i] = v == 1 ? 1 : (v == 2 && n > 0 ? 1 : 2);
      }
      // The box slides one column: column c+e+1 enters and column c-e leaves before moving on to
      // c+1.
      if (c + e + 1 < cols) box += colSum[size_t(c + e + 1)];
      if (c - e >= 0) box -= colSum[size_t(c - e)];
    }
    // The column sums move down one row; addRow ignores rows outside the grid.
    addRow(r + e + 1, true);
    addRow(r - e, false);
  }
}

bool applyMorphology(std::vector<std::uint8_t> &grid, std::int64_t rows, std::int64_t cols,
                     int size, std::optional<std::uint8_t> noData) {
  // Every check runs before any pass, so a refused call leaves the grid untouched.
  if (size < 1 || size % 2 == 0 || rows < 0 || cols < 0 ||
      std::int64_t(grid.size()) != rows * cols)
    return false;
  std::vector<std::uint8_t> work(grid.size());
  for (MorphologyPass pass : {MorphologyPass::Dilation, MorphologyPass::Erosion,
                              MorphologyPass::Erosion, MorphologyPass::Dilation}) {
    morphologyPass(grid.data(), work.data(), rows, cols, size, pass, noData);
    grid.swap(work);
  }
  return true;
}

}  // namespace orvo::tools
