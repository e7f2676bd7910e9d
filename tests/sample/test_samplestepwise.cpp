// The step-wise tour on the sample county: the written project file, dropped
// on the step-wise window, runs its steps (the window's default counts)
// without a red line, and the window shows every scored iteration, one point
// per step on each class curve and the last step map. Each step adds the
// step-wise CA file's demand, one step's share of the decade's gain, so the
// last step holds about as much built-up land as the 2020 map, and the
// constraint raster keeps water and the nature reserve as they were.
#include <qwt_plot_curve.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

#include "common/gdalutil.h"
#include "common/xml2document.h"
#include "inputs/calculatepgthread.h"
#include "landuse_ca/landuseschemefile.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"
#include "landuse_ca/resultdisplay.h"
#include "samplemodelfiles.h"
#include "stepwise/stepprojectfile.h"
#include "stepwise/stepresults.h"
#include "stepwise/stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/widgetreaders.h"

class TestSampleStepwise : public QObject {
  Q_OBJECT

 private slots:
  void countySteps();
};

void TestSampleStepwise::countySteps() {
  QTemporaryDir tmp;
  const QString sample = orvo::test::sourceDir() + QStringLiteral("/data/sample");
  const QString models = tmp.filePath(QStringLiteral("model"));
  QString error;
  QVERIFY2(!orvo::sample::writeModelFiles(sample, models, &error).isEmpty(), qPrintable(error));
  const QString projectFile = models + QLatin1Char('/') + orvo::sample::kStepProjectFile;
  orvo::stepwise::StepProject project;
  QCOMPARE(orvo::stepwise::readStepProject(projectFile, &project),
           orvo::stepwise::StepProjectRead::Read);

  orvo::test::StepWiseSession s;
  // The counts the window starts with.
  QCOMPARE(project.rounds, s.ui.spinBoxRounds->value());
  QCOMPARE(project.iterations, s.ui.spinBoxInternal->value());
  s.w.importParameterFile(projectFile);
  QCOMPARE(s.ui.lineEditCAParas->text(), project.caParaFile);
  // The classes named and coloured by the written scheme.
  {
    CXml2Document doc(orvo::localPath(models + QLatin1Char('/') + orvo::sample::kLandUseSchemeFile)
                          .constData());
    QVector<int> codes;
    QVector<QString> names;
    QVector<QColor> colours;
    for (const auto &e : orvo::landuse::readLandUseScheme(doc)) {
      codes << e.code;
      names << e.name;
      colours << e.colour;
    }
    s.ui.checkBoxDefaultScheme->setChecked(false);
    s.w.getScheme(codes, names, colours);
  }
  s.w.preparePgWorker = [](calculatePgThread &w) { w.setForestSeed([](int code) { return 7 + code; }); };
  s.w.prepareCaWorker = [](moskModelThread &w) {
    w.setConsoleOutput(nullptr);
    w.setRandomSource(std::make_shared<CMoskFastRandom>(42));
  };
  s.w.resize(1200, 760);  // before the run, so the map fits the final canvas
  s.ui.pushButtonRun->click();

  const QStringList red = orvo::test::redLines(s.ui.textBrowser);
  QVERIFY2(red.isEmpty(), qPrintable(red.join('\n')));
  for (int step = 1; step <= project.rounds; ++step)
    QVERIFY(QFileInfo::exists(orvo::stepwise::stepMapPath(project.outputPath, step)));
  QCOMPARE(s.ui.tableWidget->rowCount(), project.rounds * project.iterations);
  const auto curves = orvo::test::plotCurves(s.ui.plotChange);
  QCOMPARE(curves.size(), 6);
  for (QwtPlotCurve *curve : curves) QCOMPARE(int(curve->dataSize()), project.rounds);

  // Built-up land (code 5) grows step by step to within 10 % of the 2020 map.
  QVector<int> start, observed;
  QCOMPARE(orvo::landuse::countClassCells(project.landUse, s.w.vCodes, &start),
           orvo::landuse::ClassCount::Counted);
  QCOMPARE(orvo::landuse::countClassCells(project.reference, s.w.vCodes, &observed),
           orvo::landuse::ClassCount::Counted);
  const int builtUp = s.w.vCodes.indexOf(5);
  QVERIFY(builtUp >= 0);
  QCOMPARE(s.w.vStepTypeCounts.size(), project.rounds);
  int previous = start[builtUp];
  for (const QVector<int> &step : s.w.vStepTypeCounts) {
    QVERIFY(step[builtUp] > previous);
    previous = step[builtUp];
  }
  QVERIFY2(std::abs(previous - observed[builtUp]) <= observed[builtUp] / 10,
           qPrintable(QStringLiteral("built-up: %1 in 2010, %2 simulated, %3 in 2020")
                          .arg(start[builtUp])
                          .arg(previous)
                          .arg(observed[builtUp])));

  // The cells the constraint raster forbids (water, the nature reserve) keep
  // their 2010 class.
  const std::vector<double> constraint = orvo::test::readRaster(sample + "/constraint.tif");
  const std::vector<double> first = orvo::test::readRaster(project.landUse);
  const std::vector<double> last = orvo::test::readRaster(
      orvo::stepwise::stepMapPath(project.outputPath, project.rounds));
  QCOMPARE(last.size(), first.size());
  QCOMPARE(constraint.size(), first.size());
  qint64 forbidden = 0, changed = 0;
  for (size_t c = 0; c < first.size(); ++c)
    if (constraint[c] == 0) {
      ++forbidden;
      changed += last[c] != first[c];
    }
  QVERIFY(forbidden > 1000);
  QCOMPARE(changed, qint64(0));

  orvo::test::snapshot(&s.w, QStringLiteral("stepwise_county"));
}

ORVO_TEST_MAIN(TestSampleStepwise)
#include "test_samplestepwise.moc"
