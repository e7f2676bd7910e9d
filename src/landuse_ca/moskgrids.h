#pragma once
// Storage of the land-use CA grids. Cells are numbered column by column
// (index = column * height + row); grids with one column per type keep the
// types of one cell side by side (row-major cells x types), so a cell's values
// are one contiguous run.

#include <Eigen/Dense>
#include <cstdint>
#include <vector>

// Land-use codes, one byte per cell (rasters are Byte).
using MoskCodeGrid = std::vector<std::uint8_t>;
// Growth probability: Float32 on disk, kept exactly as float.
using MoskPgGrid = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
// Overall probability, cells x types.
using MoskOpGrid = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
