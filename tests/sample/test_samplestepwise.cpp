// The step-wise tour on the sample county: the written project file, dropped
// on the step-wise window, runs three steps without a red line, and the window
// shows every scored iteration, three points per class curve and the last
// step map.
#include <qwt_plot_curve.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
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
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/widgetreaders.h"

class TestSampleStepwise : public QObject {
  Q_OBJECT

 private slots:
  void threeCountySteps();
};

void TestSampleStepwise::threeCountySteps() {
  QTemporaryDir tmp;
  const QString sample = orvo::test::sourceDir() + QStringLiteral("/data/sample");
  const QString models = tmp.filePath(QStringLiteral("model"));
  QString error;
  QVERIFY2(!orvo::sample::writeModelFiles(sample, models, &error).isEmpty(), qPrintable(error));
  const QString projectFile = models + QLatin1Char('/') + orvo::sample::kStepProjectFile;
  orvo::stepwise::StepProject project;
  QCOMPARE(orvo::stepwise::readStepProject(projectFile, &project),
           orvo::stepwise::StepProjectRead::Read);
  QCOMPARE(project.rounds, 3);

  orvo::test::StepWiseSession s;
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
  for (int step = 1; step <= 3; ++step)
    QVERIFY(QFileInfo::exists(orvo::stepwise::stepMapPath(project.outputPath, step)));
  QCOMPARE(s.ui.tableWidget->rowCount(), 3 * project.iterations);
  const auto curves = orvo::test::plotCurves(s.ui.plotChange);
  QCOMPARE(curves.size(), 6);
  for (QwtPlotCurve *curve : curves) QCOMPARE(int(curve->dataSize()), 3);
  // The simulated county gains built-up land (code 5).
  QVector<int> start;
  QCOMPARE(orvo::landuse::countClassCells(project.landUse, s.w.vCodes, &start),
           orvo::landuse::ClassCount::Counted);
  QCOMPARE(s.w.vCodes.indexOf(5), 4);
  QVERIFY(s.w.vStepTypeCounts.last()[4] > start[4]);

  orvo::test::snapshot(&s.w, QStringLiteral("stepwise_county"));
}

ORVO_TEST_MAIN(TestSampleStepwise)
#include "test_samplestepwise.moc"
