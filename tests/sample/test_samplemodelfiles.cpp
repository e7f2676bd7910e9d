// The sample county's model files: written into a fresh folder, every file
// reads back through the program's own readers with the county's paths,
// classes and training cells; a second run gives the same files.
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "inputs/pgsampling.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/classtables.h"
#include "landuse_ca/landuseschemefile.h"
#include "multimodel/modelvalidation.h"
#include "parameters/densityparameterfile.h"
#include "parameters/densityschemefile.h"
#include "multimodel/multimodelprojectfile.h"
#include "stepwise/stepprojectfile.h"
#include "samplemodelfiles.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo::sample;

namespace {

QString sampleDir() { return orvo::test::sourceDir() + QStringLiteral("/data/sample"); }

QString in(const char *name) {
  return QDir(sampleDir()).absolutePath() + QLatin1Char('/') + QLatin1String(name);
}

// The sample CSV names existing cells of the county grid, as many as the
// evenly spread draw of the land-use raster gives.
void checkSample(const QString &csv, const QString &raster) {
  qint64 skipped = -1;
  const std::vector<orvo::pg::SampleCell> cells = orvo::pg::readSampleCsv(csv, 320, 240, &skipped);
  QCOMPARE(skipped, qint64(0));
  auto ds = orvo::openRaster(raster);
  QVERIFY(ds);
  std::vector<std::uint8_t> band;
  QVERIFY(orvo::readBand(ds->GetRasterBand(1), band));
  const auto expected =
      orvo::pg::uniformSample(band, orvo::noDataValue(ds->GetRasterBand(1)), kSamplingRate);
  QVERIFY(expected.size() > 1000);
  QCOMPARE(cells.size(), expected.size());
}

}  // namespace

class TestSampleModelFiles : public QObject {
  Q_OBJECT

 private slots:
  void filesReadBack();
  void multiModelChecksPass();
};

void TestSampleModelFiles::filesReadBack() {
  QTemporaryDir tmp;
  const QString out = tmp.path() + QStringLiteral("/model files");  // made by the writer
  QString error;
  const QStringList written = writeModelFiles(sampleDir(), out, &error);
  QVERIFY2(!written.isEmpty(), qPrintable(error));
  QCOMPARE(written.size(), 14);
  const auto path = [&out](const char *name) { return out + QLatin1Char('/') + name; };
  // Only the fourteen files and the step folder: no scratch folder or
  // clock-named CSV is left.
  const auto entries = [&out] {
    return QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
  };
  QCOMPARE(entries(), 15);

  {  // land-use CA parameters: the county's rasters, its classes and CSV files
    CXml2Document doc(orvo::localPath(path(kLandUseCaFile)).constData());
    QVERIFY(doc.isValid());
    const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(doc);
    QCOMPARE(r.values.landUse, in("landuse_2010.tif"));
    QCOMPARE(r.values.reference, in("landuse_2020.tif"));
    QCOMPARE(r.values.constraint, in("constraint.tif"));
    QCOMPARE(r.values.pg, in("growth_probability.tif"));
    QCOMPARE(r.runValuesRead, 4);
    QCOMPARE(r.values.codes, orvo::landuse::scanLandUseCodes(in("landuse_2010.tif")));
    QCOMPARE(r.values.demand, (QVector<int>{0, 350, 350, 0, 2870, 0}));
    QCOMPARE(r.values.neighborWeights, QVector<double>(6, 1.0));
    QCOMPARE(r.values.dkWeights, QVector<double>(6, 1.0));
    // One forbidden transition per "False" of the restriction CSV.
    QCOMPARE(r.values.limits.size(), 14);
    QVERIFY(r.values.limits.contains(QPoint(0, 3)));  // cropland never turns to water
    QVERIFY(r.values.limits.contains(QPoint(4, 0)));  // built-up stays built-up
  }
  {  // step-wise CA parameters: the same model, one step's share of the gain
    CXml2Document period(orvo::localPath(path(kLandUseCaFile)).constData());
    CXml2Document step(orvo::localPath(path(kStepCaFile)).constData());
    QVERIFY(step.isValid());
    const orvo::landuse::LandUseCaReading p = orvo::landuse::readLandUseCaParameters(period);
    const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(step);
    QCOMPARE(r.values.demand, (QVector<int>{0, 35, 35, 0, 287, 0}));
    QCOMPARE(r.values.constraint, p.values.constraint);
    QCOMPARE(r.values.codes, p.values.codes);
    QCOMPARE(r.values.limits, p.values.limits);
    QCOMPARE(r.values.neighborWeights, p.values.neighborWeights);
  }
  {  // land-use growth probability
    const orvo::pg::PgParameterReading r = orvo::pg::readPgParameters(path(kLandUsePgFile));
    QVERIFY(r.loaded);
    QCOMPARE(r.values.drivingFiles,
             (QStringList{path("normalize_distance_to_centre.tif"),
                          path("normalize_distance_to_roads.tif"),
                          path("normalize_elevation.tif")}));
    QCOMPARE(r.values.sampleFile, path(kLandUseSampleFile));
    QCOMPARE(r.learnerValuesRead, 4);
    checkSample(r.values.sampleFile, in("landuse_2010.tif"));
  }
  {  // land-use colour scheme
    CXml2Document doc(orvo::localPath(path(kLandUseSchemeFile)).constData());
    const QVector<orvo::landuse::LandUseSchemeEntry> scheme = orvo::landuse::readLandUseScheme(doc);
    QCOMPARE(scheme.size(), 6);
    for (int k = 0; k < 6; ++k) {
      QCOMPARE(scheme[k].code, k + 1);
      QVERIFY(scheme[k].colour.isValid());
    }
    QCOMPARE(scheme[4].name, QStringLiteral("built-up"));
  }
  {  // density CA parameters
    CXml2Document doc(orvo::localPath(path(kDensityCaFile)).constData());
    QVERIFY(doc.isValid());
    const orvo::parameters::DensityCaReading r = orvo::parameters::readDensityCaParameters(doc);
    QCOMPARE(r.values.original, in("density/density_2010.tif"));
    QCOMPARE(r.values.reference, in("density/density_2020.tif"));
    QCOMPARE(r.values.state, in("density/density_state.tif"));
    QCOMPARE(r.values.border, in("density/districts.shp"));
    QCOMPARE(r.values.pg, in("density/density_pg.tif"));
    QVERIFY(r.values.constraint.isEmpty());
    QCOMPARE(r.valuesRead, 5);
    QVERIFY(r.values.demand > 0);
  }
  {  // density growth probability, trained on the state raster
    const orvo::pg::PgParameterReading r = orvo::pg::readPgParameters(path(kDensityPgFile));
    QVERIFY(r.loaded);
    QCOMPARE(r.values.drivingFiles.size(), 3);
    QVERIFY(r.values.drivingFiles.first().endsWith("normalize_distance_to_centre.tif"));
    QCOMPARE(r.values.sampleFile, path(kDensitySampleFile));
    checkSample(r.values.sampleFile, in("density/density_state.tif"));
  }
  {  // density colour scheme with the districts as zones
    CXml2Document doc(orvo::localPath(path(kDensitySchemeFile)).constData());
    const orvo::parameters::DensityScheme s = orvo::parameters::readDensityScheme(doc);
    QCOMPARE(s.values, (QVector<double>{0, 100, 1000, 2500, 4500}));
    QCOMPARE(s.colours.size(), 5);
    QCOMPARE(s.zones.partsRead, 4);
    QCOMPARE(s.zones.file, in("density/districts.shp"));
    QCOMPARE(s.zones.fieldName, QStringLiteral("NAME"));
    QCOMPARE(s.zones.fieldIndex, 0);
    QCOMPARE(s.zones.values, (QVector<QString>{"North-West", "North-East", "South-West",
                                                "South-East"}));
    QCOMPARE(s.zones.colours.size(), 4);
  }
  {  // step-wise project on the land-use model
    orvo::stepwise::StepProject p;
    QCOMPARE(orvo::stepwise::readStepProject(path(kStepProjectFile), &p),
             orvo::stepwise::StepProjectRead::Read);
    QCOMPARE(p.landUse, in("landuse_2010.tif"));
    QCOMPARE(p.reference, in("landuse_2020.tif"));
    QCOMPARE(p.caParaFile, path(kStepCaFile));
    QCOMPARE(p.pgParaFile, path(kLandUsePgFile));
    QCOMPARE(p.outputPath, path(kStepOutputFolder));
    QVERIFY(QFileInfo(p.outputPath).isDir());
    QCOMPARE(p.rounds, kStepRounds);
    QCOMPARE(p.iterations, kStepIterations);
  }
  {  // multi-model project: the land-use model, then the density model
    CXml2Document doc(orvo::localPath(path(kMultiModelProjectFile)).constData());
    QVERIFY(doc.isValid());
    orvo::multimodel::ProjectSettings p;
    QCOMPARE(orvo::multimodel::readProjectFile(doc, &p), orvo::multimodel::ProjectReadStatus::Ok);
    QCOMPARE(p.rounds, kMultiModelRounds);
    QCOMPARE(p.iterations, kMultiModelIterations);
    QCOMPARE(p.rows,
             (QVector<QStringList>{{"MOSK", path(kLandUseCaFile), path(kLandUsePgFile),
                                    path(kLandUseSchemeFile)},
                                   {"DensityCA", path(kDensityCaFile), path(kDensityPgFile),
                                    path(kDensitySchemeFile)}}));
  }

  // Written again into the same folder: the same files, nothing added.
  QVector<QByteArray> first;
  for (const QString &f : written) first << orvo::test::readAll(f);
  QCOMPARE(writeModelFiles(sampleDir(), out, &error), written);
  for (int i = 0; i < written.size(); ++i) QCOMPARE(orvo::test::readAll(written[i]), first[i]);
  QCOMPARE(entries(), 15);
}

// A "MOSK" row and a "DensityCA" row of the multi-model table on the written
// files pass every check of a multi-model run (driving rasters within 0 to 1
// among them).
void TestSampleModelFiles::multiModelChecksPass() {
  QTemporaryDir tmp;
  QString error;
  QVERIFY2(!writeModelFiles(sampleDir(), tmp.path(), &error).isEmpty(), qPrintable(error));
  const auto path = [&tmp](const char *name) { return tmp.filePath(QLatin1String(name)); };
  const QVector<QStringList> rows{
      {"MOSK", path(kLandUseCaFile), path(kLandUsePgFile), path(kLandUseSchemeFile)},
      {"DensityCA", path(kDensityCaFile), path(kDensityPgFile), path(kDensitySchemeFile)}};
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome =
      orvo::multimodel::validateModels(3, 5, rows, path(kStepOutputFolder), &parent);
  QVERIFY2(outcome.passed(), qPrintable(outcome.message));
}

ORVO_TEST_MAIN(TestSampleModelFiles)
#include "test_samplemodelfiles.moc"
