// CMoskCAModel, output and scoring: the accuracy of an iteration against the
// reference map and the iteration raster it writes.
#include "landuse_ca/moskcamodel.h"

#include <QFile>
#include <algorithm>
#include <vector>

#include <cpl_error.h>

#include "common/outputfiles.h"
#include "common/rasteroutput.h"
#include "common/savefailure.h"
#include "landuse_ca/moskengine.h"

using namespace moskengine;

// Sorts every scored cell by its simulated, initial and reference codes into change classes and
// agreement tallies. It then prints figure of merit, producer's and user's accuracy and a kappa. A
// cell with any code above kScoredCodeLimit is left out of every count.
void CMoskCAModel::scoreAgainst(const MoskCodeGrid &reference) {
  const std::int64_t cells = std::int64_t(mNextLandUse.size());
  const int T = typeCount();
  // Per block: A, B, C, D, right, wrong, then per type the simulated and the
  // observed counts; summed in block order.
  const size_t width = 6 + 2 * size_t(T);
  // Each block fills only its own row of partial, and the rows are summed in block order, so the
  // totals do not depend on the thread count.
  const std::int64_t blocks = moskBlockCount(cells, 8 * kCellBlock);
  std::vector<std::int64_t> partial(size_t(blocks) * width, 0);
  const std::int16_t *typeOf = typeOfCode.data();
  moskParallelBlocks(cells, 8 * kCellBlock, nThreads, [&](std::int64_t b, std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> local(width, 0);  // away from other blocks' lines
    std::int64_t *p = local.data();
    std::int64_t *simulated = p + 6, *observed = p + 6 + T;
    for (std::int64_t c = first; c < last; ++c) {
      const int S = mNextLandUse[size_t(c)], I = mInitialLandUse[size_t(c)], R = reference[size_t(c)];
      if (S > kScoredCodeLimit || I > kScoredCodeLimit || R > kScoredCodeLimit) continue;
      // When the reference changed, the cell counts as A if the simulation kept the initial code,
      // B if it reached the reference code, and C otherwise. D counts cells the reference kept but
      // the simulation changed.
      if (R != I) {
        if (S == I)
          ++p[0];
        else if (S == R)
          ++p[1];
        else
          ++p[2];
      } else if (S != I) {
        ++p[3];
      }
      if (S == R)
        ++p[4];
      else
        ++p[5];
      const int ts = typeOf[S], tr = typeOf[R];
      if (ts >= 0 && ts < T) ++simulated[ts];
      if (tr >= 0 && tr < T) ++observed[tr];
    }
    std::copy(local.begin(), local.end(), partial.begin() + std::ptrdiff_t(size_t(b) * width));
  });
  std::vector<std::int64_t> total(width, 0);
  for (std::int64_t b = 0; b < blocks; ++b)
    for (size_t i = 0; i < width; ++i) total[i] += partial[size_t(b) * width + i];
  const std::int64_t A = total[0], B = total[1], C = total[2], D = total[3], right = total[4],
                     wrong = total[5];
  const std::int64_t *simulated = &total[6], *observed = &total[6 + size_t(T)];

  // Example: A=10, B=30, C=5, D=15 gives FoM 30/60 = 0.5, PA 30/45 ≈ 0.667 and UA 30/50 = 0.6.
  // When B and a whole denominator are zero, the result is NaN.
  const double fom = double(B) / double(A + B + C + D);
  const double pa = double(B) / double(A + B + C);
  const double ua = double(B) / double(B + C + D);
  out << "A: " << A << "B: " << B << "C: " << C << "D: " << D << "\n";
  out << "FoM " << fom << "\n" << "PA " << pa << "\n" << "UA " << ua << "\n";
  // Only the reference map itself, compared by address, extends the series; a validation scoring
  // only prints.
  if (&reference == &mReferenceLandUse) {
    vFoMSeries.push_back(fom);
    vPASeries.push_back(pa);
    vUASeries.push_back(ua);
  }

  const double oa = double(right) / double(right + wrong);
  out << "各类别用地统计" << "\n";
  std::int64_t nc = 0;
  double expected = 0.0;
  for (int t = 0; t < T; ++t) {
    out << simulated[t] << "  " << observed[t] << "\n";
    nc += simulated[t];
    expected += double(simulated[t]) * double(observed[t]);
  }
  // pe sums simulated times observed per type over nc squared, where nc is the simulated total.
  // Simulated 60, 40 and observed 50, 50 give pe = 5000/10000 = 0.5, and an agreement of 0.8 then
  // gives kappa (0.8 - 0.5)/0.5 = 0.6.
  const double pe = expected / double(nc) / double(nc);
  const double kappa = (oa - pe) / (1 - pe);
  out << "N " << nc << " Right " << right << "  Sum " << expected << "\n";
  out << "Kappa : " << kappa << "\n";
}

bool CMoskCAModel::evaluateAndSave(int iteration) {
  out << "-------精度：-------" << "\n";
  rebuildTypeLookup();
  if (mInitialLandUse.size() != mNextLandUse.size() ||
      mReferenceLandUse.size() != mNextLandUse.size())
    return fail(QStringLiteral("The land-use grids differ in size"));
  scoreAgainst(mReferenceLandUse);
  // Validation is scored only when a file is named and its grid matches in size; otherwise it is
  // skipped without a message.
  if (!strValidationFile.isEmpty() && mValidationLandUse.size() == mNextLandUse.size()) {
    out << "///////////////////Validation//////////////////" << "\n";
    scoreAgainst(mValidationLandUse);
  }
  return writeIterationRaster(iteration);
}

bool CMoskCAModel::writeIterationRaster(int iteration) {
  out << "-------CA计算中：-------" << "\n";
  if (strOutputDir.isEmpty()) return fail(QStringLiteral("No output directory is set"));
  const QByteArray path = strOutputDir + "/" + QByteArray::number(iteration) + ".tif";
  strCurrentFile = path;

  // The start raster is the template for size, band count, data type, no-data value, projection
  // and geotransform, and it is closed before the new file is made.
  auto tpl = openLocal(strLandUseFile);
  if (!tpl || tpl->GetRasterCount() < 1) {
    out << "File: " << strLandUseFile.toStdString() << "不能打开！\n";
    return fail(QStringLiteral("Cannot open the raster %1").arg(pathText(strLandUseFile)));
  }
  const int W = tpl->GetRasterXSize(), H = tpl->GetRasterYSize();
  if (std::int64_t(W) * H != std::int64_t(mNextLandUse.size()))
    return fail(QStringLiteral("The start raster %1 changed size during the run").arg(pathText(strLandUseFile)));
  GDALRasterBand *tplBand = tpl->GetRasterBand(1);
  const int bands = tpl->GetRasterCount();
  const GDALDataType type = tplBand->GetRasterDataType();
  const bool hasNoData = orvo::hasNoData(tplBand);
  const double noData = orvo::noDataValue(tplBand);
  const std::string projection = tpl->GetProjectionRef() ? tpl->GetProjectionRef() : "";
  double gt[6];
  const bool hasGt = tpl->GetGeoTransform(gt) == CE_None;
  tpl.reset();

  // The rows written stay in memory with the file's stamp: the next
  // iteration reads them from there while the file is unchanged.
  latestStamp = FileStamp();
  // Because the stamp was cleared first, the rows being overwritten here match no file until the
  // write completes and is stamped below.
  latestRows.resize(mNextLandUse.size());
  std::uint8_t *rows = latestRows.data();
  // The engine stores cells column by column (x * H + y); the transpose gives the row order that
  // GDAL writes.
  transposeBlocked(mNextLandUse.data(), rows, std::int64_t(W), std::int64_t(H), nThreads);

  orvo::GdalDatasetPtr ds = orvo::createGTiff(pathText(path), W, H, bands, type);
  if (!ds)
    return fail(QStringLiteral("Cannot create the raster %1: %2")
                    .arg(pathText(path), orvo::whyNotWritten(pathText(path))));
  // Each call runs before ok is tested, so one failed step does not skip the later ones; ok only
  // remembers that a failure happened.
  bool ok = true;
  if (!projection.empty()) ok = ds->SetProjection(projection.c_str()) == CE_None && ok;
  if (hasNoData) ok = ds->GetRasterBand(1)->SetNoDataValue(noData) == CE_None && ok;
  if (hasGt) ok = ds->SetGeoTransform(gt) == CE_None && ok;
  ok = ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, W, H, rows, W, H, GDT_Byte, 0, 0) ==
           CE_None &&
       ok;
  if (!orvo::closeOutput(ds, pathText(path), ok))
    return fail(QStringLiteral("Cannot write the raster %1").arg(pathText(path)));
  // Stamped once complete under its name: the stamp is that of the file the
  // next iteration finds there.
  latestStamp = stampOf(path);
  latestStamp.width = W;
  latestStamp.height = H;

  // After the last iteration the raster is also copied to LanduseResult.tif. The old copy is
  // removed first, since QFile::copy does not overwrite an existing file.
  if (iteration == nIterations) {
    out << "刷新模拟用地tiff" << "\n";
    const QString copy = pathText(strOutputDir + "/LanduseResult" + ".tif");
    if (!orvo::removeOutputFile(copy))
      return fail(QStringLiteral("Cannot replace %1").arg(copy));
    if (!QFile::copy(pathText(path), copy))
      return fail(QStringLiteral("Cannot copy %1 to %2").arg(pathText(path), copy));
  }
  out.flush();
  return true;
}
