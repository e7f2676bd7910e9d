#pragma once
// A 30 x 30 step-wise fixture: start and reference maps of three classes,
// two driving rasters, a sample CSV and an output directory.

#include <QDir>
#include <QTemporaryDir>

#include "common/xml2document.h"
#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/moskfixtures.h"
#include "stepwise/steprun.h"
#include "support/fixtures.h"
#include "support/seededworkers.h"

namespace orvo::test {

using orvo::stepwise::StepRun;

constexpr int kSide = 30;

// Start: class 1 with a block of 2 (top left) and of 3 (bottom right);
// reference: both blocks grown.
inline int startCode(int r, int c) {
  if (r < 8 && c < 8) return 2;
  if (r >= 22 && c >= 22) return 3;
  return 1;
}
inline int referenceCode(int r, int c) {
  if (r < 12 && c < 12) return 2;
  if (r >= 18 && c >= 18) return 3;
  return 1;
}

// The block a constraint raster of the fixture forbids: rows 8 to 13 of
// columns 0 to 13, below class 2's start block, where the reference has
// grown it.
inline bool forbiddenCell(int r, int c) { return r >= 8 && r < 14 && c < 14; }

struct StepFixture {
  QTemporaryDir dir;
  QString landUse, reference, sample, out;
  QStringList drivers;

  StepFixture() {
    std::vector<int> s, ref;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        s.push_back(startCode(r, c));
        ref.push_back(referenceCode(r, c));
      }
    landUse = mosktest::writeCodes(dir.filePath("start.tif"), kSide, kSide, s);
    reference = mosktest::writeCodes(dir.filePath("reference.tif"), kSide, kSide, ref);
    // Distance to the top-left and to the bottom-right corner.
    for (int k = 0; k < 2; ++k) {
      orvo::test::RasterLayout d;
      d.width = d.height = kSide;
      d.type = GDT_Float32;
      d.values.resize(1);
      for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
          d.values[0].push_back(k == 0 ? (r + c) / 60.0 : (2 * kSide - 2 - r - c) / 60.0);
      drivers << orvo::test::makeRaster(dir.filePath(QStringLiteral("d%1.tif").arg(k)), d);
    }
    QByteArray lines;
    for (int r = 0; r < kSide; r += 2)
      for (int c = (r / 2) % 2; c < kSide; c += 2) lines += QByteArray::number(r) + ',' + QByteArray::number(c) + '\n';
    sample = orvo::test::writeText(dir.filePath("samples.csv"), lines);
    out = dir.filePath("out");
    QDir().mkpath(out);
  }

  StepRun step(int index, bool extract, int iterations = 2) const {
    StepRun s;
    s.index = index;
    s.landUse = landUse;
    s.reference = reference;
    s.outputDir = out;
    s.extract = extract;
    s.pg.drivingData = drivers;
    s.pg.learner = 0;
    s.pg.sampleFile = sample;
    s.pg.decisionTrees = 5;
    s.ca.neighborSize = 3;
    s.ca.neighborWeights = {1, 1, 1};
    s.ca.dkWeights = {1, 1, 1};
    s.ca.seedWeights = {0.1, 0.1, 0.1};
    s.ca.iterations = iterations;
    s.ca.patchGenerate = 0.9;
    s.ca.stepSize = 400;
    s.ca.codes = {1, 2, 3};
    s.ca.names = {"Type 1", "Type 2", "Type 3"};
    s.ca.colors = {Qt::red, Qt::green, Qt::blue};
    s.ca.demand = {0, 0, 0};
    return s;
  }

  // A Byte constraint raster at path: 0 on the forbidden block, 1 elsewhere.
  QString writeConstraint(const QString &path) const {
    std::vector<int> cells;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) cells.push_back(forbiddenCell(r, c) ? 0 : 1);
    return mosktest::writeCodes(path, kSide, kSide, cells);
  }
  // The cells of the forbidden block whose code in the map at path differs
  // from the start map's.
  static int forbiddenCellsChanged(const QString &path) {
    const std::vector<int> codes = mosktest::readCodes(path);
    if (codes.size() != size_t(kSide * kSide)) return -1;
    int changed = 0;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c)
        changed += forbiddenCell(r, c) && codes[size_t(r * kSide + c)] != startCode(r, c);
    return changed;
  }

  // A land-use CA parameter file for the three classes, naming constraint
  // (none when empty); its growth probability and iteration count take no
  // part in a step-wise run.
  QString writeCaFile(const QString &name, const QString &constraint = QString()) const {
    orvo::landuse::LandUseCaParameters ca;
    ca.landUse = landUse;
    ca.reference = reference;
    ca.constraint = constraint;
    ca.pg = dir.filePath("nowhere/pg.tif");
    ca.iterations = 50;
    ca.codes = {1, 2, 3};
    ca.demand = {0, 0, 0};
    ca.neighborWeights = {1, 1, 1};
    ca.dkWeights = {1, 1, 1};
    CXml2Document doc;
    buildLandUseCaParameters(doc, ca);
    const QString path = dir.filePath(name);
    doc.save(path.toLocal8Bit().constData());
    return path;
  }
  // A growth-probability parameter file: both drivers, a random forest of
  // five trees, the given sample CSV.
  QString writePgFile(const QString &name, const QString &sampleCsv) const {
    orvo::pg::PgParameters pg;
    pg.landUse = landUse;
    pg.drivingFiles = drivers;
    pg.sampleFile = sampleCsv;
    pg.decisionTrees = 5;
    const QString path = dir.filePath(name);
    orvo::pg::savePgParameters(path, pg);
    return path;
  }

  QString file(const QString &name) const { return out + QLatin1Char('/') + name; }
};

// Both parameter files of the fixture, written into its folder.
struct RunSetup {
  StepFixture f;
  QString caFile, pgFile;
  RunSetup() : caFile(f.writeCaFile("ca.xml")), pgFile(f.writePgFile("pg.xml", f.sample)) {}

  // A step-wise window session (WindowSession) with every input chosen and
  // seeded workers.
  template <typename Session>
  void fill(Session &s) {
    s.pick(s.ui.pushButtonLandUse, f.landUse);
    s.pick(s.ui.pushButtonReference, f.reference);
    s.pick(s.ui.pushButtonOutput, f.out);
    s.w.getCAModelFile(caFile);
    s.w.getPgModelFile(pgFile);
    orvo::test::seedWorkers(s.w);
  }
};

}  // namespace orvo::test
