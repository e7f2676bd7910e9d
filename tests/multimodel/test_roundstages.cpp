// The rounds of a multi-model run driven without the multi-model window: a
// plain widget parents the workers and boxes, and the hooks receive the
// stage starts, the scores and the log.
#include <QDir>
#include <QThread>
#include <QWidget>
#include <cmath>

#include "density_ca/densitycathread.h"
#include "landuse_ca/moskrandom.h"
#include "multimodel/roundfiles.h"
#include "multimodel/roundstages.h"
#include "parameters/multicamodelparas.h"
#include "runfixture.h"
#include "support/testmain.h"

namespace mm = orvo::multimodel;
using orvo::test::RunFixture;

namespace {

// The driver of the rounds: what the hooks were handed, in order.
struct Driver {
  orvo::test::ScriptedPrompt prompt;
  orvo::test::ScopedPrompt guard{&prompt};
  QWidget parent;
  QVector<multiCAModelParas *> records;
  QStringList stages;  // "round:model" at each stage start
  QStringList lines;   // "ok|text" / "error|text"
  QStringList drivers;
  QVector<QVector<double>> fom, pa, ua, mape, rmse;

  ~Driver() { qDeleteAll(records); }

  // types: "MOSK" or "DensityCA" per model, in table order.
  mm::RoundPlan plan(const RunFixture &f, const QStringList &types, int rounds, int iterations) {
    mm::RoundPlan p;
    p.outputDir = f.out;
    p.rounds = rounds;
    p.iterations = iterations;
    for (const QString &type : types) {
      auto *record = new multiCAModelParas;
      const bool landUse = type == QLatin1String("MOSK");
      record->loadModelParas(type, landUse ? f.landUseCa : f.densityCa,
                             landUse ? f.landUsePg : f.densityPg, QString());
      record->moskParas.typeColors = {Qt::white, Qt::red, Qt::green};
      records << record;
      p.models << record;
    }
    for (auto *series : {&fom, &pa, &ua, &mape, &rmse})
      *series = QVector<QVector<double>>(types.size());
    return p;
  }

  mm::RoundHooks hooks() {
    mm::RoundHooks h;
    h.step.window = &parent;
    h.step.log = [this](const QString &text, bool ok) {
      lines << (ok ? QStringLiteral("ok|") : QStringLiteral("error|")) + text;
    };
    h.step.preparePg = [this](calculatePgThread &t) {
      drivers << t.drivingFiles().join('|');
      t.setThreadCount(1);
      t.setForestSeed([](int code) { return 7 + code; });
    };
    h.step.prepareCa = [](moskModelThread &t) {
      t.setConsoleOutput(nullptr);
      t.setThreadCount(1);
      t.setRandomSource(std::make_shared<CMoskFastRandom>(42));
    };
    h.stageStarting = [this](int round, int model) {
      stages << QStringLiteral("%1:%2").arg(round).arg(model);
    };
    h.landUseScores = [this](int model, double f, double p, double u) {
      fom[model] << f;
      pa[model] << p;
      ua[model] << u;
    };
    h.densityScores = [this](int model, QVector<double> m, QVector<double> r) {
      mape[model] += m;
      rmse[model] += r;
    };
    return h;
  }

  QStringList errors() const { return lines.filter(QRegularExpression("^error\\|")); }
  QStringList ownLines() const {
    return lines.filter(QRegularExpression("^(ok|error)\\|(Iteration \\d+ of Model|The |Cannot )"));
  }
};

}  // namespace

class TestRoundStages : public QObject {
  Q_OBJECT

 private slots:
  // A land-use model before a density model, two rounds of two iterations:
  // every stage in table order, the scores filed under their model, the
  // round-2 drivers ending with both coupling rasters, the round results.
  void landUseThenDensity() {
    RunFixture f;
    Driver d;
    const mm::RoundPlan plan = d.plan(f, {"MOSK", "DensityCA"}, 2, 2);
    QCOMPARE(mm::runRounds(plan, d.hooks()), mm::StageEnd::Done);
    QVERIFY2(d.errors().isEmpty(), qPrintable(d.errors().join('\n')));
    QCOMPARE(d.stages, (QStringList{"0:0", "0:1", "1:0", "1:1"}));
    QCOMPARE(d.ownLines(),
             (QStringList{"ok|Iteration 1 of Model 1...", "ok|Iteration 1 of Model 2...",
                          "ok|Iteration 2 of Model 1...", "ok|Iteration 2 of Model 2..."}));
    QCOMPARE(d.fom[0].size(), 4);
    QCOMPARE(d.pa[0].size(), 4);
    QCOMPARE(d.ua[0].size(), 4);
    for (double v : d.fom[0] + d.pa[0] + d.ua[0]) QVERIFY(std::isfinite(v));
    QCOMPARE(d.mape[1].size(), 4);
    QCOMPARE(d.rmse[1].size(), 4);
    QVERIFY(d.fom[1].isEmpty() && d.mape[0].isEmpty() && d.rmse[0].isEmpty());

    const QString coupling =
        '|' + f.output("Vy_1_0_normalize.tif") + '|' + f.output("Vy_1_1_normalize.tif");
    const QString own = f.drivers.join('|');
    QCOMPARE(d.drivers, (QStringList{own, own, own + coupling, own + coupling}));
    QVERIFY(d.parent.isEnabled());
    QVERIFY(d.parent.findChildren<QThread *>().isEmpty());
    for (const QString &path : mm::runFiles(f.out, 2, {true, false}, 2))
      QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QCOMPARE(mosktest::readCodes(f.output("Vy_2_0.tif")),
             mosktest::readCodes(f.output("Iteration2_Model1/2.tif")));
    QCOMPARE(orvo::test::readRaster(f.output("Vy_2_1.tif")),
             orvo::test::readRaster(f.output("Iteration2_Model2/2.tif")));
    QVERIFY(d.prompt.messages.isEmpty());
  }

  // A stage that fails ends the run after its red line; no later stage
  // starts, and no file of an earlier run is left under the run's names.
  void failedStageEndsTheRun() {
    RunFixture f;
    Driver d;
    mm::RoundPlan plan = d.plan(f, {"MOSK", "DensityCA"}, 2, 1);
    const QStringList names = mm::runFiles(f.out, 2, {true, false}, 1);
    for (const QString &path : names) {
      QDir().mkpath(QFileInfo(path).path());
      orvo::test::writeText(path, "earlier run");
    }
    d.records[0]->moskParas.learner = 2;  // trains nothing
    QCOMPARE(mm::runRounds(plan, d.hooks()), mm::StageEnd::Failed);
    QCOMPARE(d.stages, QStringList{"0:0"});
    QVERIFY(!d.errors().isEmpty());
    QCOMPARE(d.errors().last(),
             QStringLiteral("error|The growth probability of model 1 in round 1 was not written!"));
    QVERIFY(d.fom[0].isEmpty());
    QVERIFY(QFileInfo::exists(f.output("Extract_0_0.tif")));
    for (const QString &path : names)
      QVERIFY2(!QFileInfo::exists(path) || orvo::test::readAll(path) != "earlier run",
               qPrintable(path));
    QVERIFY(d.parent.isEnabled());
  }

  // A file of the run that cannot be removed stops the run before its first
  // stage.
  void staleFileThatStays() {
    RunFixture f;
    Driver d;
    const mm::RoundPlan plan = d.plan(f, {"MOSK"}, 1, 1);
    QVERIFY(QDir().mkpath(f.output("Pg_0_0.tif/inside")));
    QCOMPARE(mm::runRounds(plan, d.hooks()), mm::StageEnd::Failed);
    QVERIFY(d.stages.isEmpty());
    QCOMPARE(d.lines, QStringList{"error|Cannot remove the old file " + f.output("Pg_0_0.tif") + "!"});
  }
};

ORVO_TEST_MAIN(TestRoundStages)
#include "test_roundstages.moc"
