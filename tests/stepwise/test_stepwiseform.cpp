// The step-wise window as the user meets it: form defaults, pickers and their
// messages, the type list of the start raster, the launchers and the fields
// of the two parameter files.
#include <qgsmapcanvas.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>

#include <QMap>
#include <QTemporaryDir>

#include "inputs/setpgmodelparas.h"
#include "landuse_ca/landusecolorscheme.h"
#include "parameters/setcamodelparas.h"
#include "stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::topLevel;
using orvo::test::RasterLayout;
using orvo::test::StepWiseSession;

// Registers RasterLayout with Qt's meta-type system so that typeListOfTheStartRaster_data can use
// it as a QTest data column.
Q_DECLARE_METATYPE(RasterLayout)

namespace {

// Reads the Base role of the field's palette. The window changes this colour to show whether a
// parameter file has been set, so the tests compare it directly.
QColor baseColour(const QLineEdit *field) { return field->palette().color(QPalette::Base); }

}  // namespace

// Each slot builds its own StepWiseSession. Rasters written through raster() all land in the one
// temporary directory, which lives as long as the test object.
class TestStepWiseForm : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Gives each raster written through raster() its own name (r1.tif, r2.tif, ...), so two rasters
  // made in one slot never overwrite each other. It only grows across slots.
  int files = 0;

  // Writes layout to a new file in dir and returns makeRaster's result. The tests compare that
  // result with the window's stored path, so it must be the written file's path.
  QString raster(const RasterLayout &layout) {
    return orvo::test::makeRaster(dir.filePath(QStringLiteral("r%1.tif").arg(++files)), layout);
  }
  // 3 x 2 Byte raster, rows (5, 5, 2) and (0, 2, 7), no-data 0.
  QString codes527() {
    RasterLayout l;
    l.width = 3;
    l.height = 2;
    l.noData = 0;
    // One band of six cells in row order. Once the 0 cells are dropped as no-data, the codes in
    // first-seen order are 5, 2, 7.
    l.values = {{5, 5, 2, 0, 2, 7}};
    return raster(l);
  }

 private slots:
  // Editors and dialogs a test opened live on their own.
  void cleanup() {
    // Runs after every test function and every data row. Deleting the top-level editors and
    // dialogs here keeps one test's windows from being counted by topLevel in the next.
    qDeleteAll(topLevel<setCAModelParas>());
    qDeleteAll(topLevel<setPgModelParas>());
    qDeleteAll(topLevel<landuseColorScheme>());
  }

  // Checks the window as constructed, before any picker is used: title, size, spin-box ranges and
  // values, the table's four columns, where the map canvas sits, and the plots' titles and grids.
  void formAtConstruction() {
    StepWiseSession s;
    QCOMPARE(s.w.windowTitle(), QString("Step-wise Synergetic Simulation CA"));
    QCOMPARE(s.w.size(), QSize(1314, 741));
    // Closing this window does not quit the application.
    QVERIFY(!s.w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(s.w.acceptDrops());
    QCOMPARE(s.ui.spinBoxRounds->minimum(), 1);
    QCOMPARE(s.ui.spinBoxRounds->maximum(), 9999);
    QCOMPARE(s.ui.spinBoxRounds->value(), 10);
    QCOMPARE(s.ui.spinBoxInternal->minimum(), 1);
    QCOMPARE(s.ui.spinBoxInternal->maximum(), 99);
    QCOMPARE(s.ui.spinBoxInternal->value(), 10);
    QVERIFY(!s.ui.checkBoxExpansion->isChecked());
    QCOMPARE(s.ui.tableWidget->columnCount(), 4);
    QCOMPARE(s.ui.tableWidget->horizontalHeaderItem(3)->text(), QString("UA"));
    QCOMPARE(s.ui.groupChange->title(), QString("Change Curve of Various Land Parcels "));
    // The map canvas exists and sits inside the result group box, not at top level.
    QVERIFY(s.w.mapCanvas && s.w.mapCanvas->parentWidget() == s.ui.groupResult);
    QCOMPARE(s.w.mapCanvas->canvasColor(), QColor(255, 255, 255));
    QCOMPARE(s.ui.plotAccuracy->axisTitle(QwtPlot::yLeft).text(), QString("Accuracy Evaluation"));
    QCOMPARE(s.ui.plotAccuracy->axisTitle(QwtPlot::xBottom).text(), QString("Iteration"));
    QCOMPARE(s.ui.plotChange->axisTitle(QwtPlot::xBottom).text(), QString());
    // Each of the two plots carries exactly one grid item.
    for (QwtPlot *plot : {s.ui.plotChange, s.ui.plotAccuracy})
      QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);

    // The members start at the values a run falls back on.
    QCOMPARE(s.w.nNeighborSize, 3);
    QCOMPARE(s.w.nIterationRounds, 10);
    QCOMPARE(s.w.dPatchGenerate, 0.9);
    QCOMPARE(s.w.nStepSize, 400);
    QCOMPARE(s.w.nRFTrees, 80);
    QCOMPARE(s.w.nHiddenLayer, 1);
    QCOMPARE(s.w.nRunningTimes, 5);
    QCOMPARE(s.w.nCurrentStep, 0);

    // "Set Symbolic Scheme" follows the check box.
    QVERIFY(s.ui.checkBoxDefaultScheme->isChecked());
    QVERIFY(!s.ui.pushButtonScheme->isEnabled());
    // The button follows every later change of the check box in both directions, not only its
    // state at construction.
    s.ui.checkBoxDefaultScheme->setChecked(false);
    QVERIFY(s.ui.pushButtonScheme->isEnabled());
    s.ui.checkBoxDefaultScheme->setChecked(true);
    QVERIFY(!s.ui.pushButtonScheme->isEnabled());
  }

  // Both parameter fields start read-only, showing NULL on the unset colour. Setting one file
  // changes only that field's text and colour; the other keeps the unset colour.
  void parameterFieldsTurnGreenWhenAFileArrives() {
    StepWiseSession s;
    for (QLineEdit *field : {s.ui.lineEditCAParas, s.ui.lineEditPgParas}) {
      QCOMPARE(field->text(), QString("NULL"));
      QVERIFY(field->isReadOnly());
      QCOMPARE(baseColour(field), QColor(255, 99, 71));
    }
    // Called directly here. editorsHandTheirFilesBack reaches the same state through an editor's
    // sig_finished.
    s.w.getCAModelFile(QStringLiteral("/x/ca.xml"));
    QCOMPARE(s.w.qstrCAParaFile, QString("/x/ca.xml"));
    QCOMPARE(s.ui.lineEditCAParas->text(), QString("/x/ca.xml"));
    QCOMPARE(baseColour(s.ui.lineEditCAParas), QColor(34, 139, 34));
    QCOMPARE(baseColour(s.ui.lineEditPgParas), QColor(255, 99, 71));
    s.w.getPgModelFile(QStringLiteral("/x/pg.xml"));
    QCOMPARE(s.w.qstrPgParaFile, QString("/x/pg.xml"));
    QCOMPARE(s.ui.lineEditPgParas->text(), QString("/x/pg.xml"));
    QCOMPARE(baseColour(s.ui.lineEditPgParas), QColor(34, 139, 34));
  }

  // Four rasters: Byte with no-data 0, Byte with no-data 255, a two-band copy and a Float32 copy.
  // The last two yield no codes and exactly one information box each.
  void typeListOfTheStartRaster_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QStringList>("boxes");

    RasterLayout byte527;
    byte527.width = 3;
    byte527.height = 2;
    byte527.noData = 0;
    byte527.values = {{5, 5, 2, 0, 2, 7}};
    // Cells 5,5,2,0,2,7 give 5, 2, 7. Repeats keep their first position and the 0 cell is no-data,
    // so the order is first appearance, not sorted.
    QTest::newRow("first-seen order, no-data left out")
        << byte527 << QVector<int>{5, 2, 7} << QStringList{};

    RasterLayout high;
    high.width = 2;
    high.height = 2;
    high.noData = 255;
    high.values = {{200, 255, 255, 200}};
    // Cells 200,255,255,200 with no-data 255 give only 200, so the no-data value is taken from the
    // raster rather than fixed at 0.
    QTest::newRow("no-data 255, cells of 200") << high << QVector<int>{200} << QStringList{};

    RasterLayout twoBands = byte527;
    twoBands.bands = 2;
    QTest::newRow("two bands") << twoBands << QVector<int>{} << QStringList{"No single-band data"};

    RasterLayout float32 = byte527;
    float32.type = GDT_Float32;
    QTest::newRow("Float32") << float32 << QVector<int>{} << QStringList{"No land use data"};
  }
  // Picks the raster through the start button. vLandUseCodes and vCodes must both receive the
  // codes, and vNames gets one "Type <code>" per code; for example 5, 2, 7 give Type 5, Type 2,
  // Type 7.
  void typeListOfTheStartRaster() {
    QFETCH(RasterLayout, layout);
    QFETCH(QVector<int>, codes);
    QFETCH(QStringList, boxes);
    StepWiseSession s;
    const QString path = raster(layout);
    s.pick(s.ui.pushButtonLandUse, path);
    // The path is kept whatever the raster holds.
    QCOMPARE(s.w.qstrLandUseFile, path);
    QCOMPARE(s.ui.lineEditLandUse->text(), path);
    QCOMPARE(s.w.vLandUseCodes, codes);
    QCOMPARE(s.w.vCodes, codes);
    QVector<QString> names;
    for (int c : codes) names << QStringLiteral("Type %1").arg(c);
    QCOMPARE(s.w.vNames, names);
    QCOMPARE(s.messageTexts(), boxes);
    // Every box raised while picking the start raster is titled "information" and has no parent.
    for (const auto &m : s.p.messages) {
      QCOMPARE(m.title, QString("information"));
      QVERIFY(!m.hadParent);
    }
  }

  // A start raster of 200000 x 200000 cells is not scanned: one box says so.
  void startRasterTooLargeToHold() {
    StepWiseSession s;
    // makeHugeVrt builds the 200000 x 200000 VRT from codes527's file. The window keeps the path
    // but reads no codes from it.
    const QString path = orvo::test::makeHugeVrt(dir.filePath("huge.vrt"), codes527());
    s.pick(s.ui.pushButtonLandUse, path);
    QCOMPARE(s.w.qstrLandUseFile, path);
    QVERIFY(s.w.vLandUseCodes.isEmpty());
    QCOMPARE(s.messageTexts(), QStringList{"The raster is too large to be read!"});
  }

  // A file that is not a raster, picked after a valid start raster, still replaces the path, and
  // it clears the codes and names left from the first pick.
  void unopenableStartRasterKeepsItsPath() {
    StepWiseSession s;
    const QString path = orvo::test::writeText(dir.filePath("notraster.tif"), "no raster");
    s.pick(s.ui.pushButtonLandUse, codes527());
    s.pick(s.ui.pushButtonLandUse, path);
    QCOMPARE(s.w.qstrLandUseFile, path);
    QCOMPARE(s.ui.lineEditLandUse->text(), path);
    QVERIFY(s.w.vCodes.isEmpty());
    QVERIFY(s.w.vNames.isEmpty());
  }

  // Picking an empty string cancels the dialog. Start and reference then keep their earlier paths
  // and codes with no message, while cancelling the output directory raises one Yes/No box.
  void cancelledDialogsChangeNothing() {
    StepWiseSession s;
    const QString start = codes527(), reference = codes527();
    s.pick(s.ui.pushButtonLandUse, start);
    s.pick(s.ui.pushButtonReference, reference);
    // The directory queued in s.p.files is the answer the output button's dialog returns.
    s.p.files << dir.path();
    s.ui.pushButtonOutput->click();
    QCOMPARE(s.w.qstrOutputPath, dir.path());
    QCOMPARE(s.ui.lineEditOutput->text(), dir.path());

    s.pick(s.ui.pushButtonLandUse, QString());
    s.pick(s.ui.pushButtonReference, QString());
    s.ui.pushButtonOutput->click();
    // Only the output directory's cancel says something.
    QCOMPARE(s.p.messages.size(), 1);
    const auto &box = s.p.messages[0];
    QCOMPARE(box.icon, orvo::Prompt::Icon::Information);
    QCOMPARE(box.text, QString("The directory does not contain any files!"));
    QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(box.defaultButton, QMessageBox::Yes);
    QVERIFY(!box.hadParent);
    // Six captions in call order: the two raster pickers and the directory chooser, first with
    // answers and then cancelled.
    QCOMPARE(s.p.fileCaptions,
             (QStringList{"Open raster file", "Open raster file",
                          "Select a directory to store the output file", "Open raster file",
                          "Open raster file", "Select a directory to store the output file"}));

    QCOMPARE(s.w.qstrLandUseFile, start);
    QCOMPARE(s.ui.lineEditLandUse->text(), start);
    QCOMPARE(s.w.vCodes, (QVector<int>{5, 2, 7}));
    QCOMPARE(s.w.qstrReferenceFile, reference);
    QCOMPARE(s.ui.lineEditReference->text(), reference);
    QCOMPARE(s.w.qstrOutputPath, dir.path());
    QCOMPARE(s.ui.lineEditOutput->text(), dir.path());
  }

  // Only the cases lacking at least one raster are listed; with both rasters present the editors
  // open, as editorsHandTheirFilesBack shows.
  void launchersNeedTheirRasters_data() {
    QTest::addColumn<bool>("start");
    QTest::addColumn<bool>("reference");
    QTest::newRow("neither") << false << false;
    QTest::newRow("start only") << true << false;
    QTest::newRow("reference only") << false << true;
  }
  // With a raster missing, both parameter buttons refuse with the same critical box and no editor
  // opens. The scheme button also refuses, but only when the start raster is missing, so a missing
  // reference alone gives two boxes, not three.
  void launchersNeedTheirRasters() {
    QFETCH(bool, start);
    QFETCH(bool, reference);
    StepWiseSession s;
    if (start) s.pick(s.ui.pushButtonLandUse, codes527());
    if (reference) s.pick(s.ui.pushButtonReference, codes527());
    s.ui.checkBoxDefaultScheme->setChecked(false);
    s.ui.pushButtonCAParas->click();
    s.ui.pushButtonPgParas->click();
    s.ui.pushButtonScheme->click();
    QStringList expected{"Please check the land-use data!", "Please check the land-use data!"};
    if (!start) expected << "The Land-Use Data is Invalid!";
    QCOMPARE(s.messageTexts(), expected);
    for (const auto &m : s.p.messages) {
      // Unlike the pickers' information boxes, these error boxes are raised with a parent.
      QCOMPARE(m.icon, orvo::Prompt::Icon::Critical);
      QCOMPARE(m.title, QString("error"));
      QVERIFY(m.hadParent);
    }
    QVERIFY(topLevel<setCAModelParas>().isEmpty());
    QVERIFY(topLevel<setPgModelParas>().isEmpty());
  }

  // Two clicks open two separate CA editors, each visible, parentless and holding both raster
  // paths. A finish signal from the first one sets the window's CA file and colours its field.
  void editorsHandTheirFilesBack() {
    StepWiseSession s;
    const QString start = codes527(), reference = codes527();
    s.pick(s.ui.pushButtonLandUse, start);
    s.pick(s.ui.pushButtonReference, reference);
    s.ui.pushButtonCAParas->click();
    s.ui.pushButtonCAParas->click();
    const QList<setCAModelParas *> editors = topLevel<setCAModelParas>();
    QCOMPARE(editors.size(), 2);
    for (setCAModelParas *e : editors) {
      QVERIFY(e->isVisible());
      QVERIFY(!e->parent());
      QCOMPARE(e->landUsePath(), start);
      QCOMPARE(e->referencePath(), reference);
    }
    emit editors[0]->sig_finished(QStringLiteral("/x/ca.xml"));
    QCOMPARE(s.w.qstrCAParaFile, QString("/x/ca.xml"));
    QCOMPARE(baseColour(s.ui.lineEditCAParas), QColor(34, 139, 34));

    // The growth-probability editor samples the start raster only.
    s.ui.pushButtonPgParas->click();
    // Exactly one growth-probability editor is open, and it carries only the start raster's path.
    const QList<setPgModelParas *> pg = topLevel<setPgModelParas>();
    QCOMPARE(pg.size(), 1);
    QVERIFY(pg[0]->isVisible());
    QVERIFY(!pg[0]->parent());
    QCOMPARE(pg[0]->landUsePath(), start);
    emit pg[0]->sig_finished(QStringLiteral("/x/pg.xml"));
    QCOMPARE(s.w.qstrPgParaFile, QString("/x/pg.xml"));
    QCOMPARE(s.ui.lineEditPgParas->text(), QString("/x/pg.xml"));
    QCOMPARE(baseColour(s.ui.lineEditPgParas), QColor(34, 139, 34));
    // No message box arises anywhere along this path.
    QVERIFY(s.p.messages.isEmpty());
  }

  // An editor counts the files of the window that opened it among its own
  // inputs: saved over the window's other parameter file (here one that
  // reached the window after the editor opened), its reference raster or a
  // file the window read from its parameter files, it is refused after the
  // dialog with one box, the file stays whole and nothing is written (the
  // growth-probability editor's sample neither). The window's file of the
  // editor's own kind is the one its save replaces.
  void editorSavesRefuseTheWindowsFiles_data() {
    QTest::addColumn<bool>("caEditor");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    // target is a key of windowFiles in the test function; refused says whether the save must be
    // turned down.
    QTest::newRow("CA editor over the Pg file") << true << "Pg file" << true;
    QTest::newRow("CA editor over the constraint") << true << "constraint" << true;
    QTest::newRow("CA editor over a driving raster") << true << "driving raster" << true;
    // An editor may overwrite the window's file of its own kind, so this row and the last one
    // expect success.
    QTest::newRow("CA editor over the CA file") << true << "CA file" << false;
    QTest::newRow("Pg editor over the CA file") << false << "CA file" << true;
    QTest::newRow("Pg editor over the reference") << false << "reference" << true;
    QTest::newRow("Pg editor over the sample") << false << "sample" << true;
    QTest::newRow("Pg editor over the Pg file") << false << "Pg file" << false;
  }

  void editorSavesRefuseTheWindowsFiles() {
    QFETCH(bool, caEditor);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    // A fresh folder per row, so the XML and CSV files written below start from the same content
    // every time.
    const QString base = dir.filePath(QStringLiteral("editorsave%1").arg(++files));
    // The growth-probability editor draws its sample CSV into "../".
    const orvo::test::ScopedWorkingDir work(base + "/work");
    StepWiseSession s;
    const QString reference = codes527();
    s.pick(s.ui.pushButtonLandUse, codes527());
    s.pick(s.ui.pushButtonReference, reference);
    // Maps each target name to a real file. The three raster targets are valid codes527 rasters,
    // and the XML files hold a short element, so a rewrite shows as a change in bytes.
    const QMap<QString, QString> windowFiles{
        {"CA file", orvo::test::writeText(base + "/ca.xml", "<earlier/>\n")},
        {"Pg file", orvo::test::writeText(base + "/pg.xml", "<earlier/>\n")},
        {"reference", reference},
        {"constraint", codes527()},
        {"sample", orvo::test::writeText(base + "/sample.csv", "1,2\n")},
        {"driving raster", codes527()}};
    // What a run read from the parameter files.
    s.w.qstrConstraintFile = windowFiles["constraint"];
    s.w.qstrSampleFile = windowFiles["sample"];
    s.w.vDrivingData = {windowFiles["driving raster"]};
    s.w.getCAModelFile(windowFiles["CA file"]);
    (caEditor ? s.ui.pushButtonCAParas : s.ui.pushButtonPgParas)->click();
    // Set only after the click, so the "CA editor over the Pg file" row covers a file that arrives
    // late.
    s.w.getPgModelFile(windowFiles["Pg file"]);

    const QString path = windowFiles[target];
    // The bytes before the save, so a refusal can be shown to leave the file whole and a success
    // to change it.
    const QByteArray before = orvo::test::readAll(path);
    const QString driving = codes527();
    // A snapshot of the working folder and its parent, compared after a refusal to show that no
    // sample CSV was drawn.
    const QStringList folders = orvo::test::workingFolderAndParent();
    orvo::test::saveFromEditor(s.p, caEditor, path, driving);
    if (refused) {
      orvo::test::expectRefusedOverInput(s.p, path, before);
      QCOMPARE(orvo::test::workingFolderAndParent(), folders);
      // The one editor opened still exists after the refusal, and no other editor was added.
      QCOMPARE(topLevel<setCAModelParas>().size() + topLevel<setPgModelParas>().size(), 1);
    } else {
      QCOMPARE(s.messageTexts(), QStringList{caEditor ? "CA model paras set successfully!"
                                                      : "Pg model paras set successfully!"});
      QVERIFY(orvo::test::readAll(path) != before);
      // A successful save also sets the window's file of the editor's kind to the saved path.
      QCOMPARE(caEditor ? s.w.qstrCAParaFile : s.w.qstrPgParaFile, path);
    }
  }

  // The scheme dialog's signal replaces codes, names and colours together. A later start raster
  // then recomputes codes and names from its cells but leaves vColors as the dialog set them, so
  // colours and codes can differ in count (four against five).
  void schemeAndLaterStartRaster() {
    StepWiseSession s;
    s.pick(s.ui.pushButtonLandUse, codes527());
    s.ui.checkBoxDefaultScheme->setChecked(false);
    s.ui.pushButtonScheme->click();
    const QList<landuseColorScheme *> dialogs = topLevel<landuseColorScheme>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs[0]->isVisible());
    QCOMPARE(dialogs[0]->landUsePath(), s.w.qstrLandUseFile);
    const QVector<QColor> four{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    emit dialogs[0]->sig_scheme({1, 2, 3, 4}, {"a", "b", "c", "d"}, four);
    QCOMPARE(s.w.vCodes, (QVector<int>{1, 2, 3, 4}));
    QCOMPARE(s.w.vNames, (QVector<QString>{"a", "b", "c", "d"}));
    QCOMPARE(s.w.vColors, four);
    delete dialogs[0];

    // A start raster with five codes replaces codes and names, not colours.
    RasterLayout five;
    // Fifteen cells repeating 1,2,3,4,6, which give 1, 2, 3, 4, 6 in first-seen order.
    five.values = {{1, 2, 3, 4, 6, 1, 2, 3, 4, 6, 1, 2, 3, 4, 6}};
    s.pick(s.ui.pushButtonLandUse, raster(five));
    QCOMPARE(s.w.vCodes, (QVector<int>{1, 2, 3, 4, 6}));
    QCOMPARE(s.w.vNames.size(), 5);
    QCOMPARE(s.w.vNames[4], QString("Type 6"));
    QCOMPARE(s.w.vColors, four);
  }

  // A two-band start raster makes the scheme dialog refuse the file. Its one box has the same text
  // the picker gave, the dialog is never shown, and it goes away only once deferred deletions run.
  void schemeDialogThatRefusesTheRasterIsNotShown() {
    StepWiseSession s;
    RasterLayout twoBands;
    twoBands.bands = 2;
    s.pick(s.ui.pushButtonLandUse, raster(twoBands));
    // Drops the box the picker raised for the two-band raster, so only the scheme button's box is
    // counted.
    s.p.messages.clear();
    s.ui.checkBoxDefaultScheme->setChecked(false);
    s.ui.pushButtonScheme->click();
    QCOMPARE(s.messageTexts(), QStringList{"No single-band data"});
    for (landuseColorScheme *d : topLevel<landuseColorScheme>()) QVERIFY(!d->isVisible());
    // Delivers pending DeferredDelete events; until they run, the hidden dialog is still listed by
    // topLevel.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(topLevel<landuseColorScheme>().isEmpty());
  }
};

ORVO_TEST_MAIN(TestStepWiseForm)
#include "test_stepwiseform.moc"
