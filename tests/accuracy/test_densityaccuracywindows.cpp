/*
 * Drives the two density accuracy windows, densityAccuracyEvaluate and densityAccuracyEvaluateV2,
 * through scripted dialogs. It checks their form, mode switching, input checks and the table rows
 * they fill. The Files fixture writes a benchmark, an equal and an oracle raster, and two zone
 * shapefiles into a temporary directory, and installs a ScriptedPrompt. pick queues answers on
 * that prompt before calling setBenchmarkData and addCalculateData, so each dialog the window
 * opens takes the next queued path. Runs start through calculateAccuracy or the run button, and
 * results are read back as cell texts with three decimals or "nan".
 */
#include <QTemporaryDir>

#include "accuracy/accuracywindows.h"
#include "accuracy/densityaccuracyevaluate.h"
#include "accuracy/densityaccuracythread.h"
#include "accuracy/densityaccuracyevaluatev2.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

using Values = std::vector<double>;

// A column without a header item gives an empty string, so the list length always matches
// columnCount.
QStringList header(const QTableWidget *t) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c)
    out << (t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text() : QString());
  return out;
}

// An empty cell gives "", which lets cleared measures be compared directly.
QStringList rowTexts(const QTableWidget *t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : "");
  return out;
}

// Density fixtures on a 5 x 3 grid (origin 500000, 4000000; 30 m cells) and
// the scripted dialogs that pick them.
struct Files {
  QTemporaryDir dir;
  QString benchmark, oracle, equal, zones, multiOnly;
  test::ScriptedPrompt prompt;
  // Declared after prompt, so it is built after prompt and destroyed before it.
  test::ScopedPrompt guard{&prompt};

  // Picks the benchmark (when given) and adds the rasters to a window.
  template <typename Window>
  void pick(Window &w, const QString &bench, const QStringList &rasters) {
    // An empty bench skips the benchmark dialog, leaving the window without a benchmark.
    if (!bench.isEmpty()) {
      prompt.files << bench;
      w.setBenchmarkData();
    }
    // The whole list is queued as one answer for the multi-file dialog opened by addCalculateData.
    prompt.fileLists << rasters;
    w.addCalculateData();
  }

  Files() {
    test::RasterLayout layout;
    layout.type = GDT_Float32;
    // Two counted cells, 2 and 7, simulated as 3 and 0.
    layout.values = {{2, 0, 0, 0, 0, 0, 7, 0, -1, 0, 0, 0, 0, 0, 0}};
    benchmark = test::makeRaster(dir.filePath("bench.tif"), layout);
    // Same values as the benchmark, so every error is zero.
    equal = test::makeRaster(dir.filePath("equal.tif"), layout);
    layout.values = {{3, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1}};
    oracle = test::makeRaster(dir.filePath("oracle.tif"), layout);
    // Zone "a" holds cell (0, 0), zone "b" cell (1, 1), zone "c" no counted cell.
    auto square = [](int x, int y) {
      // The square runs from the centre of cell (x, y) to the centre of cell (x+1, y+1).
      const double x0 = 500000 + x * 30 + 15, y0 = 4000000 - y * 30 - 15;
      return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
          .arg(x0, 0, 'f', 1).arg(y0, 0, 'f', 1).arg(x0 + 30, 0, 'f', 1).arg(y0 - 30, 0, 'f', 1);
    };
    zones = test::makeShapefile(dir.filePath("zones.shp"), wkbPolygon, {{"name", OFTString, 10}},
                                {{square(0, 0), {"a"}}, {square(1, 1), {"b"}}, {square(3, 0), {"c"}}});
    // The only feature is a MultiPolygon. The first window builds no rows from it.
    multiOnly = test::makeShapefile(
        dir.filePath("multi.shp"), wkbMultiPolygon, {{"name", OFTString, 10}},
        {{"MULTIPOLYGON (((500015 3999985,500045 3999985,500045 3999955,500015 3999985)),"
          "((500075 3999985,500105 3999985,500105 3999955,500075 3999985)))",
          {"m"}}});
  }
};

}  // namespace

class TestDensityAccuracyWindows : public QObject {
  Q_OBJECT

 private slots:
  void secondWindowForm() {
    densityAccuracyEvaluateV2 w;
    QCOMPARE(w.windowTitle(), QString("Accuracy Evaluation (Density)"));
    QCOMPARE(w.size(), QSize(1000, 600));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QString("Times New Roman"));
    // No window attribute is set: the window keeps the program running.
    QVERIFY(w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(w.form().radioButton->isChecked());
    QVERIFY(!w.form().lineEdit_2->isEnabled());
    QVERIFY(!w.form().pushButton_2->isEnabled());
    QVERIFY(w.form().lineEdit->isReadOnly());
    const QTableWidget *t = w.form().tableWidget;
    QCOMPARE(header(t), (QStringList{"Path", "MSE", "RMSE", "MAE", "MAPE", "SMAPE"}));
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionMode(), QAbstractItemView::MultiSelection);
    QVERIFY(w.form().textBrowser->toHtml().contains(":/Orvo/icons/density_accuracy_note.png"));
  }

  void secondWindowModeSwitch() {
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    densityAccuracyEvaluateV2 w;
    w.form().radioButton_2->click();
    QVERIFY(w.form().lineEdit_2->isEnabled());
    QVERIFY(w.form().pushButton_2->isEnabled());
    prompt.files << "/d/zones.shp";
    // The zone picker takes the queued path while partitioned mode has it enabled.
    w.form().pushButton_2->click();
    w.form().radioButton->click();
    QVERIFY(!w.form().lineEdit_2->isEnabled());
    QVERIFY(!w.form().pushButton_2->isEnabled());
    // Switching back to Normal disables the zone widgets but keeps the chosen path.
    QCOMPARE(w.form().lineEdit_2->text(), QString("/d/zones.shp"));
    QCOMPARE(w.zoneFile(), QString("/d/zones.shp"));
  }

  void pickers_data() {
    QTest::addColumn<bool>("benchmark");
    QTest::addColumn<QString>("caption");
    QTest::newRow("benchmark") << true << "Open benchmark file";
    QTest::newRow("zones") << false << "Open administrative division file";
  }
  void pickers() {
    QFETCH(bool, benchmark);
    QFETCH(QString, caption);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    densityAccuracyEvaluateV2 second;
    densityAccuracyEvaluate first;
    // Runs the same steps against both windows. ui and path() select the current window's form and
    // getters.
    for (QWidget *w : {static_cast<QWidget *>(&second), static_cast<QWidget *>(&first)}) {
      auto &ui = w == &second ? second.form() : first.form();
      auto path = [&] {
        if (w == &second) return benchmark ? second.benchmarkFile() : second.zoneFile();
        return benchmark ? first.benchmarkFile() : first.zoneFile();
      };
      QLineEdit *edit = benchmark ? ui.lineEdit : ui.lineEdit_2;
      QPushButton *button = benchmark ? ui.pushButton : ui.pushButton_2;
      // Partitioned mode enables the zone widgets in the second window and shows them in the
      // first, so both pickers can be clicked.
      ui.radioButton_2->click();
      prompt.files << "/d/x";
      button->click();
      QCOMPARE(prompt.fileCaptions.last(), caption);
      QCOMPARE(edit->text(), QString("/d/x"));
      QCOMPARE(path(), QString("/d/x"));
      prompt.messages.clear();
      // No path is queued, so the dialog returns nothing. The window reports an error and keeps
      // the earlier path.
      button->click();  // cancelled
      QCOMPARE(prompt.messages.size(), 1);
      QCOMPARE(prompt.messages[0].title, QString("error"));
      QCOMPARE(prompt.messages[0].text, QString("The Layer is Invalid!"));
      QCOMPARE(edit->text(), QString("/d/x"));
      QCOMPARE(path(), QString("/d/x"));
    }
  }

  void calculateChecks_data() {
    QTest::addColumn<bool>("benchmark");
    QTest::addColumn<bool>("partitioned");
    QTest::addColumn<QString>("message");
    QTest::newRow("no benchmark") << false << false << "The density data is Invalid!";
    QTest::newRow("no shapefile") << true << true << "The border data is Invalid!";
  }
  void calculateChecks() {
    QFETCH(bool, benchmark);
    QFETCH(bool, partitioned);
    QFETCH(QString, message);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    densityAccuracyEvaluateV2 w;
    if (benchmark) {
      prompt.files << "/d/bench.tif";
      w.setBenchmarkData();
    }
    if (partitioned) w.form().radioButton_2->click();
    w.calculateAccuracy();
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].text, message);
    // A failed check shows one message and leaves the window enabled.
    QVERIFY(w.isEnabled());
  }

  // "Normal" and "Partitioned" runs write one row per raster; the window is
  // disabled while results arrive and enabled afterwards.
  void secondWindowRuns() {
    Files f;
    test::ScriptedPrompt &prompt = f.prompt;
    densityAccuracyEvaluateV2 w;
    const QTableWidget *t = w.form().tableWidget;
    // The repeated oracle path is dropped, leaving two rows.
    f.pick(w, f.benchmark, {f.oracle, f.equal, f.oracle});
    QCOMPARE(t->rowCount(), 2);
    QVector<bool> enabledWhileWriting;
    // Records the window's enabled state at each table write during the run.
    connect(t->model(), &QAbstractItemModel::dataChanged, this,
            [&] { enabledWhileWriting << w.isEnabled(); });
    w.form().pushButton_4->click();
    QVERIFY(w.isEnabled());
    QVERIFY(!enabledWhileWriting.isEmpty());
    QVERIFY(!enabledWhileWriting.contains(true));
    // The same worked numbers as the thread tests: MSE 25, RMSE 5, MAE 4, MAPE 75, SMAPE 120.
    QCOMPARE(rowTexts(t, 0), (QStringList{f.oracle, "25.000", "5.000", "4.000", "75.000", "120.000"}));
    QCOMPARE(rowTexts(t, 1), (QStringList{f.equal, "0.000", "0.000", "0.000", "0.000", "0.000"}));

    // Partitioned: zones a (2 -> 3), b (7 -> 0) and c (nothing counted):
    // MAPE and SMAPE are not a number, the others are taken over three zones.
    w.form().radioButton_2->click();
    prompt.files << f.zones;
    w.setAdministrationData();
    w.calculateAccuracy();
    QCOMPARE(t->rowCount(), 2);
    // Errors are +1, −7 and 0 over zones a, b and c. MSE = 50/3 = 16.667, RMSE = 4.082 and MAE =
    // 8/3 = 2.667. Zone c adds 0/0, so MAPE and SMAPE become nan.
    QCOMPARE(rowTexts(t, 0), (QStringList{f.oracle, "16.667", "4.082", "2.667", "nan", "nan"}));

    // Adding (even a cancelled add) clears the measures.
    w.addCalculateData();
    QCOMPARE(rowTexts(t, 0), (QStringList{f.oracle, "", "", "", "", ""}));
  }

  // Typed zone text passes the check, but the worker gets the picked path
  // (none): no zones, so every measure is not a number.
  void typedZonePathIsNotUsed() {
    Files f;
    densityAccuracyEvaluateV2 w;
    f.pick(w, f.benchmark, {f.oracle});
    w.form().radioButton_2->click();
    // The path is typed, not picked through the dialog.
    w.form().lineEdit_2->setText(f.zones);
    w.calculateAccuracy();
    QVERIFY(f.prompt.messages.isEmpty());
    QCOMPARE(rowTexts(w.form().tableWidget, 0), (QStringList{f.oracle, "nan", "nan", "nan", "nan", "nan"}));
  }

  void runWithoutRasters() {
    Files f;
    densityAccuracyEvaluateV2 w;
    f.pick(w, f.benchmark, {});
    w.calculateAccuracy();
    QVERIFY(w.isEnabled());
    // With no rasters the run leaves the table empty and the window enabled.
    QCOMPARE(w.form().tableWidget->rowCount(), 0);
  }

  void firstWindowForm() {
    densityAccuracyEvaluate w;
    QCOMPARE(w.windowTitle(), QString("Accuracy Evaluation (Density)"));
    QCOMPARE(w.size(), QSize(1173, 600));
    // Unlike the second window, this one does not keep the program running.
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(w.form().label_3->isHidden());
    QVERIFY(w.form().lineEdit_2->isHidden());
    QVERIFY(w.form().pushButton_2->isHidden());
    QCOMPARE(header(w.form().tableWidget).first(), QString("Path"));
  }

  // Every mode click clears the table and the shapefile path and sets a new
  // header; the raster list stays.
  void firstWindowModeSwitch() {
    Files f;
    test::ScriptedPrompt &prompt = f.prompt;
    densityAccuracyEvaluate w;
    const QTableWidget *t = w.form().tableWidget;
    f.pick(w, QString(), {f.oracle, f.equal});
    QCOMPARE(t->rowCount(), 2);
    // Even re-clicking the selected mode empties the table.
    w.form().radioButton->click();  // already selected
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(header(t), (QStringList{"File Path", "MSE", "RMSE", "MAE", "MAPE", "SMAPE"}));
    QCOMPARE(w.rasterList().size(), 2);

    w.form().radioButton_2->click();
    QVERIFY(!w.form().lineEdit_2->isHidden());
    QCOMPARE(header(t), (QStringList{"File Path", "Zone", "MSE", "RMSE", "MAE", "MAPE", "SMAPE"}));
    prompt.files << f.zones;
    w.setAdministrationData();
    QCOMPARE(t->rowCount(), 0);  // choosing the shapefile does not rebuild the rows
    // Two rasters times three zones gives six rows, grouped by raster then zone.
    w.addCalculateData();        // a cancelled add rebuilds them: raster by raster, zone by zone
    QCOMPARE(t->rowCount(), 6);
    QCOMPARE(rowTexts(t, 0).mid(0, 2), (QStringList{f.oracle, "a"}));
    QCOMPARE(rowTexts(t, 2).mid(0, 2), (QStringList{f.oracle, "c"}));
    QCOMPARE(rowTexts(t, 3).mid(0, 2), (QStringList{f.equal, "a"}));

    w.form().radioButton_2->click();
    // Re-entering partitioned mode forgets the chosen shapefile.
    QCOMPARE(w.zoneFile(), QString());
    QCOMPARE(w.form().lineEdit_2->text(), QString());
    prompt.files << f.multiOnly;
    w.setAdministrationData();
    w.addCalculateData();
    QCOMPARE(t->rowCount(), 0);  // MultiPolygon features give no row here

    // Clearing also empties the raster list, not just the rows.
    w.clearTable();
    QVERIFY(w.rasterList().isEmpty());
    QCOMPARE(t->rowCount(), 0);
  }

  void firstWindowRuns() {
    Files f;
    test::ScriptedPrompt &prompt = f.prompt;
    densityAccuracyEvaluate w;
    const QTableWidget *t = w.form().tableWidget;
    f.pick(w, f.benchmark, {f.oracle, f.equal});
    w.calculateAccuracy();
    QCOMPARE(rowTexts(t, 0), (QStringList{f.oracle, "25.000", "5.000", "4.000", "75.000", "120.000"}));
    QCOMPARE(rowTexts(t, 1).mid(1), (QStringList{"0.000", "0.000", "0.000", "0.000", "0.000"}));

    // Partitioned: each raster's result lands in its zone rows, columns 2 to 6.
    w.form().radioButton_2->click();
    prompt.files << f.zones;
    w.setAdministrationData();
    w.addCalculateData();
    w.calculateAccuracy();
    // Each zone row of the oracle raster receives the same aggregate taken over all three zones.
    for (int row = 0; row < 3; ++row)
      QCOMPARE(rowTexts(t, row).mid(2), (QStringList{"16.667", "4.082", "2.667", "nan", "nan"}));
    // Row 4 is the equal raster, zone b. Zone c contributes 0/0, so MAPE and SMAPE are nan.
    QCOMPARE(rowTexts(t, 4).mid(2), (QStringList{"0.000", "0.000", "0.000", "nan", "nan"}));
  }

  // A run returns after every result reached the window, and the worker is
  // released.
  void workerIsReleasedAfterItsRun() {
    Files f;
    densityAccuracyEvaluateV2 w;
    f.pick(w, QString(), {f.oracle, f.equal});
    auto *worker = new densityAccuracyThread;
    // QPointer becomes null once the worker object is deleted.
    QPointer<densityAccuracyThread> alive(worker);
    worker->setInputData(f.benchmark, w.simulatedFileList());
    connect(worker,
            QOverload<int, double, double, double, double, double>::of(
                &densityAccuracyThread::sig_finished),
            &w, &densityAccuracyEvaluateV2::setSigValue);
    // Returns only after the worker's results have reached the window and the worker has been
    // deleted.
    runDensityWorker(worker, &w);
    QVERIFY(alive.isNull());
    // The equal raster's row got its MSE of 0 before runDensityWorker returned.
    QCOMPARE(w.form().tableWidget->item(1, 1)->text(), QString("0.000"));
  }
};

ORVO_TEST_MAIN(TestDensityAccuracyWindows)
#include "test_densityaccuracywindows.moc"
