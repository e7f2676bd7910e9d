#include <QPointer>
#include <QTableWidget>

#include "app/orvo.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "tools/editcsv.h"
#include "tools/rastercalculator.h"

namespace {

// The visible calculator windows opened since the test began.
QVector<rasterCalculator *> calculators() {
  QVector<rasterCalculator *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<rasterCalculator *>(w); t && t->isVisible()) out << t;
  return out;
}

QStringList firstColumn(QTableWidget *t) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, 0) ? t->item(r, 0)->text() : "-");
  return out;
}

void runExpression(rasterCalculator *w, const QString &expression) {
  w->form().expressionEdit->setText(expression);
  QTest::keyClick(w->form().expressionEdit, Qt::Key_Return);
  emit w->form().expressionTable->cellDoubleClicked(w->form().expressionTable->rowCount() - 1, 0);
}

}  // namespace

class TestCalculatorLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<rasterCalculator *>(w)) delete w;
  }

  // The preview is made with the main window, hidden and without a parent,
  // and goes with it.
  void previewLivesWithTheMainWindow() {
    QPointer<editCSV> preview;
    {
      Orvo w;
      preview = w.csvPreviewWindow();
      QVERIFY(preview);
      QVERIFY(!preview->parent());
      QVERIFY(!preview->isVisible());
      QVERIFY(preview->form().tableWidget->rowCount() == 0);
    }
    QVERIFY(preview.isNull());
  }

  // "Text Preview" on a CSV item shows that item's file in the one preview
  // window; a second file of the same name in another folder is told apart.
  void textPreviewFromTheLayerTree() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    QDir(files.dir.path()).mkdir("other");
    const QString first = orvo::test::writeText(files.path("demand.csv"),
                                                "year,built,farm\n2000,120.5,880\n2005,\"151.25\","
                                                "849\n2010,190,810.75\n");
    const QString second = orvo::test::writeText(files.path("other/demand.csv"), "7,8\n");
    Orvo w;
    w.appendCSVLayer(first);
    w.appendCSVLayer(second);
    editCSV *preview = w.csvPreviewWindow();

    QCOMPARE(orvo::test::rightClick(w, w.csvRoot()->child(0), "Text Preview"),
             (QStringList{"Text Preview", "Remove Layer"}));
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->csvFile(), first);
    QCOMPARE(firstColumn(preview->form().tableWidget),
             (QStringList{"0.00000000", "2000.00000000", "2005.00000000", "2010.00000000"}));
    QCOMPARE(preview->form().tableWidget->item(2, 1)->text(), QString("151.25000000"));
    orvo::test::snapshot(preview, "csv_preview", 800);

    orvo::test::rightClick(w, w.csvRoot()->child(1), "Text Preview");
    QCOMPARE(w.csvPreviewWindow(), preview);
    QCOMPARE(preview->csvFile(), second);
    QCOMPARE(firstColumn(preview->form().tableWidget), QStringList{"7.00000000"});
    QVERIFY(prompt.messages.isEmpty());

    // closing only hides it; the next preview shows the same window again
    preview->close();
    orvo::test::rightClick(w, w.csvRoot()->child(0), "Text Preview");
    QVERIFY(preview->isVisible());
    QCOMPARE(preview->csvFile(), first);
  }

  // The calculator gets the raster and vector layer paths and lists the
  // rasters; its result joins the layer tree and the canvas.
  void calculatorResultBecomesALayer() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    w.resize(1000, 650);
    const QString land = files.raster("land.tif", 3);
    w.appendVectorLayer(files.points());
    w.appendRasterLayer(land);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    w.form().actionSpatial_Analyst_Raster_Calculator->trigger();
    QCOMPARE(calculators().size(), 1);
    rasterCalculator *calc = calculators().first();
    QVERIFY(!calc->parent());
    QCOMPARE(calc->rasters(), QStringList{land});
    QCOMPARE(firstColumn(calc->form().bandTable),
             (QStringList{"band(00)", "band(01)", "band(02)"}));

    const QString output = files.path("twice.tif");
    prompt.files << output;
    calc->form().outputPathButton->click();
    calc->form().expressionEdit->setText("\"band(01)\" * 2");
    orvo::test::snapshot(calc, "raster_calculator", 800);
    runExpression(calc, calc->form().expressionEdit->text());
    QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.value(0).text));
    QCOMPARE(orvo::test::childTexts(w.rasterRoot()), (QStringList{"land.tif", "twice.tif"}));
    QCOMPARE(w.layerPathList().last(), output);
    QVERIFY(orvo::test::canvasFiles(w).contains("twice.tif"));
    orvo::test::snapshot(&w, "main_window_with_result", 800);

    // a failed expression adds nothing
    runExpression(calc, "\"band(01)\" * ");
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QString("Fail to calculate"));
    QCOMPARE(w.layerPathList().size(), 3);
  }

  // Each command opens a window of its own; both report to the main window,
  // with temporary result files when no output was chosen.
  void twoCalculators() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    w.appendRasterLayer(files.raster());
    w.form().actionSpatial_Analyst_Raster_Calculator->trigger();
    w.form().actionSpatial_Analyst_Raster_Calculator->trigger();
    const QVector<rasterCalculator *> windows = calculators();
    QCOMPARE(windows.size(), 2);
    runExpression(windows[0], "\"band(00)\" + 1");
    runExpression(windows[1], "\"band(00)\" - 1");
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(w.rasterRoot()->childCount(), 3);
    const QVector<QString> paths = w.layerPathList();
    QVERIFY(paths[1] != paths[2]);
    for (int k = 1; k < 3; ++k) {
      QVERIFY(paths[k].startsWith(QDir::tempPath()));
      QFile::remove(paths[k]);
    }
  }
};

ORVO_TEST_MAIN(TestCalculatorLaunchers)
#include "test_calculatorlaunchers.moc"
