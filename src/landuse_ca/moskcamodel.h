#pragma once
// CMoskCAModel: the patch-generating land-use cellular automaton.
//
// One engine serves one run. The worker fills the parameters, loads the
// rasters once, then per iteration calls countRemainingGap,
// collectTypeGaps(true), calculateNeighborhood, calculateDk, calculateOP,
// allocateLandUse and evaluateAndSave. The iteration raster written by
// evaluateAndSave is the map the next iteration reads.
//
// Cells are numbered column by column (index = column * height + row). Type
// index t is the position of a code in the ascending vTypeCodes.
//
// Operations that touch files return false on failure; lastError() then holds
// the reason. Diagnostics go to console() (standard output when the program's
// console switch is on, else discarded).
//
// The passes over all cells run on several threads (setThreadCount). With a
// cell-keyed random source (the default) every draw belongs to its cell and
// iteration, so a run gives the same rasters and series on any number of
// threads; calculateOP then also decides, per cell, the type it would change
// into, and allocateLandUse settles only the per-type quotas in the visiting
// order. A sequential source is drawn in the fixed order of moskrandom.h.

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/gdalutil.h"
#include "landuse_ca/moskconsole.h"
#include "landuse_ca/moskgrids.h"

class CMoskRandom;

struct ChangedCell {
  int column = 0;
  int row = 0;
  int referenceCode = 0;
};

// Neighbourhood effect, kept as counts: entry (cell, t) is the number of the
// other window cells holding type t. value() gives the weighted effect
// (count / (n * n - 1)) * weight(t).
class MoskNeighborGrid {
 public:
  // Sizes the grid and builds the weighted values; the counts are left
  // undefined until written.
  void reset(std::int64_t cells, int types, int windowSize, const std::vector<double> &weights);
  std::int64_t rows() const { return nRows; }
  int cols() const { return nCols; }
  std::uint16_t count(std::int64_t cell, int type) const {
    return counts[size_t(cell) * size_t(nCols) + size_t(type)];
  }
  double value(std::int64_t cell, int type) const {
    return table[size_t(type) * tableStride + count(cell, type)];
  }
  std::uint16_t *cellCounts(std::int64_t cell) { return &counts[size_t(cell) * size_t(nCols)]; }
  const double *typeValues(int type) const { return &table[size_t(type) * tableStride]; }
  void clear();

 private:
  std::int64_t nRows = 0;
  int nCols = 0;
  size_t tableStride = 0;
  MoskBuffer<std::uint16_t> counts;
  std::vector<double> table;  // per type: the weighted effect of every count
};

class CMoskCAModel {
 public:
  CMoskCAModel();
  ~CMoskCAModel();
  CMoskCAModel(const CMoskCAModel &) = delete;
  CMoskCAModel &operator=(const CMoskCAModel &) = delete;

  // Largest window side whose counts fit the neighbourhood grid.
  static constexpr int kMaxNeighborSize = 255;
  // Most land-use codes one run takes.
  static constexpr int kMaxTypes = 255;
  // Codes the per-code counters hold (0 .. kCounterCodes - 1).
  static constexpr int kCounterCodes = 100;

  // ---- state ----
  QByteArray strLandUseFile;  // local 8-bit paths
  int nWidth = 0;
  int nHeight = 0;
  QByteArray strReferenceFile;
  QByteArray strCurrentFile;
  QByteArray strOutputDir;
  QByteArray strValidationFile;
  QByteArray strConstraintFile;
  int nCellArea = 0;
  int nInitialKept = 0;
  std::vector<double> vNeighborWeights;
  int nIterations = 10;
  double dPatchGenerate = 0.92;
  int nStepSize = 400;
  int nDeclineExponent = 1;
  int nNeighborSize = 3;
  MoskPgGrid mPg;              // cells x types
  MoskNeighborGrid mNeighbor;  // cells x types
  Eigen::MatrixXd mDk;         // 1 x types
  MoskCodeGrid mConstraint;    // constraint factor 0 .. 255 per cell
  MoskOpGrid mOP;              // cells x types
  Eigen::MatrixXd mTransition; // types x types, 1 allowed / 0 forbidden
  MoskCodeGrid mStartLandUse;
  MoskCodeGrid mInitialLandUse;
  MoskCodeGrid mReferenceLandUse;
  MoskCodeGrid mNextLandUse;
  MoskCodeGrid mCurrentLandUse;
  MoskCodeGrid mValidationLandUse;
  std::vector<int> vTypeCodes;
  std::vector<int> vIterationQuota;
  std::vector<int> vPreviousGap;
  std::vector<int> vCurrentGap;
  std::vector<double> vDkValues;
  std::vector<double> vSeedWeights;
  std::vector<ChangedCell> vChangedCells;
  std::vector<double> vFoMSeries;
  std::vector<double> vPASeries;
  std::vector<double> vUASeries;
  std::array<int, kCounterCodes> pGainCount{};
  std::array<int, kCounterCodes> pGapCount{};

  // ---- loading ----
  bool loadLandUseData();
  void keepInitialLandUse();
  bool loadConstraintData();
  void collectTypeGaps(bool current);
  void limitIterationChanges();

  // Checks that the grids and per-type lists agree with the codes before the
  // first iteration; false (with lastError) when they do not.
  bool checkRunState();

  // ---- one iteration ----
  bool countRemainingGap();
  bool calculateNeighborhood();
  void calculateDk(int iteration);
  bool calculateOP();
  bool allocateLandUse();
  bool evaluateAndSave(int iteration);

  // ---- not reached by the worker or a window ----
  // Scores a simulated map against a reference map with the change since a
  // start map (three single-band Byte rasters of one size, local 8-bit
  // paths), prints the counts with their meaning, FoM, PA, UA and Kappa, and
  // returns the three scores. False, with "Error Tiff Format !" printed and
  // the scores untouched, when a raster does not fit.
  bool validateResult(const QByteArray &startFile, const QByteArray &simulatedFile,
                      const QByteArray &referenceFile, double &fom, double &pa, double &ua);

  // Counts the codes of the land-use rasters (local 8-bit paths, earliest
  // first) as the land-demand projection does, estimates the Markov chain with
  // the forbidden changes (QPoint(from-code, to-code)) and writes into
  // outputFile the "Type" header of the land-demand CSV and, for i = 1 ..
  // iterations, one line of the counts projected i steps ahead. False (with
  // lastError; an existing file keeps its content) when a raster does not
  // fit, the estimate fails or the file cannot be written.
  bool exportTypeStatistics(const QList<QByteArray> &landUseFiles,
                            const QVector<QPoint> &forbidden, int iterations,
                            const QByteArray &outputFile);

  // Driving-factor values of a list of cells, one row per cell with the
  // factors in the order of their rasters.
  struct CellularData {
    std::vector<std::int64_t> cells;  // cell index (column * height + row)
    std::vector<float> values;        // cells.size() rows of `factors` values
    int factors = 0;
  };
  // Reads the driving factors (single-band Float32 rasters of the land-use
  // map's size, local 8-bit paths) at the cells of vChangedCells. A cell is
  // valid when each factor's value lies in 0 .. 1; data keeps the valid cells
  // only. Prints "元胞数： " with the number of changed cells and
  // "空间辅助变量像元有效值数量： " with the number of valid ones. False (with
  // lastError, no counts printed) when a raster does not fit.
  bool getCellularData(const QList<QByteArray> &drivingFiles, CellularData &data);
  // The same at every cell of the map, in cell order, after printing
  // "getAllCellularDada...".
  bool getAllCellularDada(const QList<QByteArray> &drivingFiles, CellularData &data);

  std::int64_t cellCount() const { return std::int64_t(nWidth) * nHeight; }
  int typeCount() const { return int(vTypeCodes.size()); }
  // Type index of a code (first match in vTypeCodes), -1 when it is no type.
  int typeIndexOf(int code) const;
  // Entry of a per-code counter; codes outside the counters read 0.
  static int counterEntry(const std::array<int, kCounterCodes> &counter, int code);

  // The source of every random draw; the default is a CMoskCounterRandom
  // seeded from the system source.
  void setRandomSource(std::shared_ptr<CMoskRandom> source);
  // Threads of the passes over all cells; 0 (the default) is one per core.
  void setThreadCount(int threads) { nThreads = threads; }
  int threadCount() const { return nThreads; }
  CMoskConsole &console() { return out; }
  const QString &lastError() const { return error; }

 private:
  bool fail(const QString &why);
  bool readCodes(const QByteArray &path, MoskCodeGrid &codes, int *width, int *height,
                 double *geoTransform = nullptr, bool *hasGeoTransform = nullptr);
  // Opens a raster and takes its geotransform; null (with lastError) when it
  // does not open.
  orvo::GdalDatasetPtr openRaster(const QByteArray &path, double *geoTransform,
                                  bool *hasGeoTransform);
  bool readRows(const QByteArray &path, MoskBuffer<std::uint8_t> &rows, int *width, int *height,
                double *geoTransform = nullptr, bool *hasGeoTransform = nullptr);
  // A raster file as the engine last read or wrote it: equal stamps (path,
  // size, change and modification times, inode) mean the bytes kept in
  // memory are still the file's, so they need not be read again.
  struct FileStamp {
    QByteArray path;
    std::int64_t size = -1, modified = 0, changed = 0, inode = 0, device = 0;
    int width = 0, height = 0;
    bool sameFile(const FileStamp &o) const;
  };
  static FileStamp stampOf(const QByteArray &path);
  bool readRowsKept(const QByteArray &path, MoskBuffer<std::uint8_t> &rows, FileStamp &kept,
                    int *width, int *height, double *geoTransform = nullptr,
                    bool *hasGeoTransform = nullptr);
  void rebuildTypeLookup();
  // Band 1 of every driving factor, row by row; false (with lastError) when
  // one is not a single-band Float32 raster of the map's size.
  bool readFactorBands(const QList<QByteArray> &files, std::vector<std::vector<float>> &bands);
  // The value of a factor band at column x, row y.
  float readProbability(const std::vector<float> &band, int x, int y) const;
  // Appends cell (x, y) to data when every factor there lies in 0 .. 1.
  void keepValidCell(const std::vector<std::vector<float>> &bands, int x, int y,
                     CellularData &data) const;
  void scoreAgainst(const MoskCodeGrid &reference);
  bool writeIterationRaster(int iteration);
  void calculateOPInOrder();
  void decideCells(bool fromGrid, double decline);
  void allocateInOrder();
  bool allocateByKeys();

  // Scratch buffers kept between iterations, so each is allocated once.
  MoskBuffer<std::uint8_t> rowScratch;
  MoskBuffer<std::uint8_t> latestRows;     // the latest map, row by row
  MoskBuffer<std::uint8_t> referenceRows;  // the reference map, row by row
  FileStamp latestStamp, referenceStamp;
  MoskCodeGrid latestScratch;
  MoskBuffer<std::uint32_t> orderScratch;

  // Cell-keyed allocation: per cell the type index + 1 it would change into
  // (0: none), per block of cells and type the number of such cells, and the
  // round and threshold base they were decided with.
  MoskBuffer<std::uint8_t> wantedType;
  std::vector<std::int64_t> wantedCounts;
  bool decisionsReady = false;
  std::uint64_t decisionRound = 0;
  double decisionDecline = 0.0;
  std::uint64_t drawRound = 0;  // calculateOP calls so far: the iteration of the draws
  int nThreads = 0;

  std::shared_ptr<CMoskRandom> random;
  CMoskConsole out;
  QString error;
  std::array<std::int16_t, 256> typeOfCode{};
};
