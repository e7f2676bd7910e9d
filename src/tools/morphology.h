#pragma once
// Morphological cleaning of a two-class urban grid (2 urban, 1 non-urban):
// dilation, erosion, erosion, dilation with one square window less its centre
// and its four corner cells. Each pass costs O(cells) whatever the window size:
// window counts come from running column and row sums.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvo::tools {

enum class MorphologyPass { Dilation, Erosion };

// The window offsets (row, column) of an odd size a: every (dr, dc) with
// |dr|, |dc| <= (a-1)/2 except the centre and the four corners, dr ascending
// and, within it, dc ascending (a*a-5 offsets for a >= 3; none for a = 1).
std::vector<std::pair<int, int>> morphologyOffsets(int size);

// One pass from cur into work (both rows*cols, row-major). Cells equal to
// noData are copied unchanged and neither spread nor are spread into.
//  - dilation: a valid cell becomes 2 when it is 2 or a valid window neighbour
//    inside the grid is 2, else 1;
//  - erosion: a valid cell of value 1 stays 1; any other becomes 2, and a 2
//    with a window neighbour of value 1 inside the grid becomes 1.
void morphologyPass(const std::uint8_t *cur, std::uint8_t *work, std::int64_t rows,
                    std::int64_t cols, int size, MorphologyPass pass,
                    std::optional<std::uint8_t> noData);

// Dilation, erosion, erosion, dilation in place. False for an even or
// non-positive size (the grid is left untouched).
bool applyMorphology(std::vector<std::uint8_t> &grid, std::int64_t rows, std::int64_t cols,
                     int size, std::optional<std::uint8_t> noData);

}  // namespace orvo::tools
