// The multi-model window: model table, tab pairs, editors, log, drops and the
// project file behind Export and drops.
#include <QAbstractButton>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>

#include "density_ca/densitycolorscheme.h"
#include "inputs/setpgmodelparas.h"
#include "landuse_ca/landusecolorscheme.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "parameters/setcamodelparas.h"
#include "parameters/setdensitymodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/widgetreaders.h"

using orvo::test::rowTexts;

namespace {

const QColor kGreen(34, 139, 34);

// Holds the scripted prompt, which records every message box and hands out queued file names, next
// to the window under test. The guard is constructed after p and before w and destroyed in reverse
// order, so it covers the window's whole life.
struct Session {
  orvo::test::ScriptedPrompt p;
  orvo::test::ScopedPrompt guard{&p};
  multiMoskByStepWiseModel w;
  Ui::multiMoskByStepWiseModel &ui = w.form();

  void addRows(int n) {
    for (int i = 0; i < n; ++i) ui.pushButton_5->click();
  }
  QVector<QStringList> rows() const {
    QVector<QStringList> out;
    for (int r = 0; r < ui.tableWidget->rowCount(); ++r) out << rowTexts(ui.tableWidget, r);
    return out;
  }
  // Background of a cell; invalid when it has no brush of its own.
  QColor colour(int row, int column) const {
    // A cell without a brush of its own has no solid pattern, and its colour would mean nothing,
    // so an invalid QColor is returned for it.
    const QBrush b = ui.tableWidget->item(row, column)->background();
    return b.style() == Qt::SolidPattern ? b.color() : QColor();
  }
  // The tab labels of the Result and Accuracy widgets, after checking each
  // tab shows the page of its model.
  QStringList tabs() const {
    QStringList out;
    // Tab i must show page i of these fixed lists, so removing and adding models reuses the pages
    // by position. The lists hold five entries because at most five models exist.
    const QWidget *results[5] = {ui.tab_2, ui.tab_4, ui.tab_5, ui.tab_6, ui.tab_7};
    const QWidget *accuracies[5] = {ui.tab_3, ui.tab_8, ui.tab_9, ui.tab_10, ui.tab_11};
    for (int i = 0; i < ui.tabWidget_2->count(); ++i) {
      out << ui.tabWidget_2->tabText(i);
      if (ui.tabWidget_2->widget(i) != results[i]) out << "<wrong page>";
    }
    for (int i = 0; i < ui.tabWidget_3->count(); ++i) {
      out << ui.tabWidget_3->tabText(i);
      if (ui.tabWidget_3->widget(i) != accuracies[i]) out << "<wrong page>";
    }
    return out;
  }
  // Selects whole rows through the selection model after clearing the old selection; an empty list
  // leaves nothing selected, which is the "none selected" case of deletesSelectedRows.
  void selectRows(const QList<int> &rows) {
    ui.tableWidget->clearSelection();
    for (int r : rows)
      ui.tableWidget->selectionModel()->select(
          ui.tableWidget->model()->index(r, 0),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  QStringList messageTexts() const {
    QStringList out;
    for (const auto &m : p.messages) out << m.text;
    return out;
  }
  // Rounds, iterations and rows: what a project file stores.
  QString state() const {
    // With rounds 5, iterations 6 and one fresh row this gives "5;6;MOSK|NULL|NULL|Default;Result
    // 1,Accuracy 1", so one comparison covers the counts, every row and the tab labels.
    QStringList out{QString::number(ui.spinBox_3->value()), QString::number(ui.spinBox_2->value())};
    for (const QStringList &r : rows()) out << r.join('|');
    return out.join(';') + ";" + tabs().join(',');
  }
};

// All Result labels come first, then all Accuracy labels, matching the order in which tabs() reads
// the two widgets: pairs(2) is Result 1, Result 2, Accuracy 1, Accuracy 2.
QStringList pairs(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out << QString("Result %1").arg(i);
  for (int i = 1; i <= n; ++i) out << QString("Accuracy %1").arg(i);
  return out;
}

// The texts of a row as Add creates it: a land-use type with no files and the default scheme.
const QStringList kNewRow{"MOSK", "NULL", "NULL", "Default"};

// The top-level widgets that are not in before.
QList<QWidget *> newWindows(const QWidgetList &before) {
  // Hidden top-level widgets are skipped, so only an editor that the window actually showed is
  // counted.
  QList<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (!before.contains(w) && w->isVisible()) out << w;
  return out;
}

QByteArray projectXml(const QByteArray &paras, int models) {
  QByteArray list;
  for (int i = 0; i < models; ++i)
    list += "<CA><Type>DensityCA</Type><CA_Paras>/d/ca" + QByteArray::number(i) +
            ".xml</CA_Paras><Pg_Paras>NULL</Pg_Paras><Symbol>Default</Symbol></CA>";
  return "<?xml version=\"1.0\"?><Multi_Step_CA_Model_Parameters>" + paras + "<CA_Paras>" + list +
         "</CA_Paras></Multi_Step_CA_Model_Parameters>";
}

}  // namespace

class TestMultiModelWindow : public QObject {
  Q_OBJECT

 private slots:
  // The run's services go through the window: the land expansion (with the
  // empty-projection origin rule; refusals as boxes over the window) and the
  // round result copies.
  void landExpansionAndCopiesThroughTheWindow() {
    Session s;
    QTemporaryDir dir;
    // 300 cells of class 1, nodata 0, a geotransform with 30-unit cells and no projection, which
    // exercises the empty-projection origin rule.
    orvo::test::RasterLayout current{3, 100, 1, GDT_Byte, {std::vector<double>(300, 1)}};
    current.projection.clear();
    current.geoTransform = {{0, 30, 0, 7, 0, -30}};
    current.noData = 0;
    orvo::test::RasterLayout reference = current;
    // The reference differs from the current raster in cell 5 only, so cell 5 alone should carry
    // the new class in the expansion.
    reference.values[0][5] = 2;
    const QString cur = orvo::test::makeRaster(dir.filePath("cur.tif"), current);
    const QString ref = orvo::test::makeRaster(dir.filePath("ref.tif"), reference);
    const QString out = dir.filePath("Extract_0_0.tif");
    s.w.extractLandExpansion(cur, ref, out);
    QVERIFY(s.p.messages.isEmpty());
    // The changed cell keeps its new class; class 1 gained nothing and keeps its extent.
    QVector<double> expected(300, 1.0);
    expected[5] = 2.0;
    const std::vector<double> cells = orvo::test::readRaster(out);
    QCOMPARE(QVector<double>(cells.begin(), cells.end()), expected);

    // A raster of 200 cells whose width does not match the reference is refused with an error box,
    // and no output file is created.
    orvo::test::RasterLayout narrow = current;
    narrow.width = 2;
    narrow.values = {std::vector<double>(200, 1)};
    const QString other = orvo::test::makeRaster(dir.filePath("narrow.tif"), narrow);
    const QString refused = dir.filePath("Extract_1_0.tif");
    s.w.extractLandExpansion(other, ref, refused);
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages.last().title, QString("error"));
    QVERIFY(!QFile::exists(refused));

    s.w.copyLandUseData(ref, dir.filePath("Vy_1_0.tif"));
    QCOMPARE(orvo::test::readRaster(dir.filePath("Vy_1_0.tif")), orvo::test::readRaster(ref));
    // Cell values include the nodata value -1; the copy must match the source cell for cell,
    // nodata included.
    orvo::test::RasterLayout density{2, 2, 1, GDT_Float64, {{0.5, 1.5, -1, 2}}};
    density.noData = -1;
    const QString dens = orvo::test::makeRaster(dir.filePath("3.tif"), density);
    s.w.copyDensityData(dens, dir.filePath("Vy_1_1.tif"));
    QCOMPARE(orvo::test::readRaster(dir.filePath("Vy_1_1.tif")), orvo::test::readRaster(dens));
    // The same values stored as 16-bit integers are not accepted as density data, and no copy is
    // written.
    density.type = GDT_Int16;
    const QString wrong = orvo::test::makeRaster(dir.filePath("int16.tif"), density);
    s.w.copyDensityData(wrong, dir.filePath("Vy_2_1.tif"));
    QVERIFY(!QFile::exists(dir.filePath("Vy_2_1.tif")));
  }

  // The window hands its table, counts and output path to the model checks:
  // an unset cell opens the box and logs nothing; a model whose parameter
  // files cannot be read is refused with one red line.
  void checkModelParasReportsTheFirstProblem() {
    Session s;
    // The fresh window's NULL cells fail the check before anything is read, so only the box is
    // shown and the log stays empty.
    QVERIFY(!s.w.checkModelParas());
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages.last().title, QString("error"));
    QCOMPARE(s.p.messages.last().text, QString("Please check the CA paras file!"));
    QVERIFY(orvo::test::logLines(s.ui.textBrowser).isEmpty());

    QTemporaryDir dir;
    // Files that do not exist and a set output directory get the check past the table cells to the
    // reading, where it stops with one red "open failed!" line and no further box.
    s.ui.tableWidget->item(0, 1)->setText(dir.filePath("missing_ca.xml"));
    s.ui.tableWidget->item(0, 2)->setText(dir.filePath("missing_pg.xml"));
    s.ui.lineEdit_4->setText(dir.path());
    QVERIFY(!s.w.checkModelParas());
    QCOMPARE(s.p.messages.size(), 1);
    const QStringList red = orvo::test::redLines(s.ui.textBrowser);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red.first().contains("open failed!"), qPrintable(red.first()));
    QCOMPARE(orvo::test::logLines(s.ui.textBrowser).size(), 1);
  }

  void newWindowHasOneUnsetModel() {
    Session s;
    QCOMPARE(s.w.windowTitle(), QString("Step-wise Synergetic Simulation CA (Multi-factor)"));
    QCOMPARE(orvo::test::headerTexts(s.ui.tableWidget),
             (QStringList{"Type", "CA Params", "Pg Params", "Symbolization"}));
    QCOMPARE(s.rows(), QVector<QStringList>{kNewRow});
    QVERIFY(!s.colour(0, 0).isValid());
    for (int c = 1; c < 4; ++c) QCOMPARE(s.colour(0, c), QColor(Qt::red));
    QCOMPARE(s.tabs(), pairs(1));
    QCOMPARE(s.w.mapCanvases.size(), 5);
    QCOMPARE(s.w.mapCanvases[0]->parentWidget(), s.ui.tab_2);
    QCOMPARE(s.w.mapCanvases[4]->parentWidget(), s.ui.tab_7);
    // Closing this window must not quit the application.
    QVERIFY(!s.w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(s.w.currentRow, 0);
    QCOMPARE(s.w.currentModel, 0);
    QVERIFY(s.w.outputDir.isEmpty());
  }

  void addsUpToFiveModels() {
    Session s;
    // The window starts with one row, so four clicks reach the limit of five rows and five tab
    // pairs.
    s.addRows(4);
    QCOMPARE(s.rows(), QVector<QStringList>(5, kNewRow));
    QCOMPARE(s.tabs(), pairs(5));
    QVERIFY(s.p.messages.isEmpty());
    // A sixth click changes nothing but shows one information box with Yes and No buttons, Yes as
    // default, and no parent window.
    s.addRows(1);
    QCOMPARE(s.rows().size(), 5);
    QCOMPARE(s.tabs(), pairs(5));
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QCOMPARE(s.p.messages[0].text,
             QString("For the sake of software efficiency, only up to five models can be added at this "
                     "time!"));
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    QVERIFY(!s.p.messages[0].hadParent);
  }

  void deletesSelectedRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<bool>("key");
    QTest::addColumn<int>("left");
    QTest::addColumn<QStringList>("messages");
    // The last two rows show that a single row is never deleted, whether or not it is selected,
    // and that one box explains why.
    QTest::newRow("rows 2 and 3 of four") << 4 << QList<int>{1, 2} << false << 2 << QStringList();
    QTest::newRow("by the Delete key") << 4 << QList<int>{1, 2} << true << 2 << QStringList();
    QTest::newRow("all of three") << 3 << QList<int>{0, 1, 2} << false << 0 << QStringList();
    QTest::newRow("none selected") << 3 << QList<int>{} << false << 3 << QStringList();
    QTest::newRow("the only row") << 1 << QList<int>{} << false << 1
                                  << QStringList{"There is only one model left!"};
    QTest::newRow("the only row, selected") << 1 << QList<int>{0} << true << 1
                                            << QStringList{"There is only one model left!"};
  }
  void deletesSelectedRows() {
    QFETCH(int, rows);
    QFETCH(QList<int>, selected);
    QFETCH(bool, key);
    QFETCH(int, left);
    QFETCH(QStringList, messages);
    Session s;
    // The window already has one row, so rows - 1 clicks give the wanted count.
    s.addRows(rows - 1);
    // Tell the rows apart by their CA file.
    for (int r = 0; r < rows; ++r) {
      // getCAModelFile writes to currentRow, so each row is tagged with its own CA file, and the
      // kept rows can then be told apart after a deletion.
      s.w.currentRow = r;
      s.w.getCAModelFile(QString("/d/ca%1.xml").arg(r));
    }
    s.selectRows(selected);
    if (key) {
      // A Backspace release must delete nothing; only the Delete key deletes the selection.
      QKeyEvent other(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
      QApplication::sendEvent(&s.w, &other);
      QCOMPARE(s.rows().size(), rows);
      QKeyEvent del(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
      QApplication::sendEvent(&s.w, &del);
    } else {
      s.ui.pushButton_7->click();
    }
    QCOMPARE(s.messageTexts(), messages);
    QStringList kept;
    for (int r = 0; r < rows; ++r)
      if (!selected.contains(r) || rows == 1) kept << QString("/d/ca%1.xml").arg(r);
    QStringList files;
    for (const QStringList &r : s.rows()) files << r[1];
    QCOMPARE(files, kept);
    QCOMPARE(s.rows().size(), left);
    // Even with no rows left, one tab pair stays.
    QCOMPARE(s.tabs(), pairs(qMax(left, 1)));
    if (left == 0) {
      // The next Add starts again with row 1.
      s.addRows(1);
      QCOMPARE(s.rows(), QVector<QStringList>{kNewRow});
      QCOMPARE(s.tabs(), pairs(1));
    }
  }

  void toggleResetsTheFiles() {
    Session s;
    s.addRows(1);
    // Fills all three file cells of row 1; each cell turns green.
    s.w.currentRow = 1;
    s.w.getCAModelFile("/d/ca.xml");
    s.w.getPgModelFile("/d/pg.xml");
    s.w.getSymbolModelFile("/d/s.xml");
    QCOMPARE(rowTexts(s.ui.tableWidget, 1), (QStringList{"MOSK", "/d/ca.xml", "/d/pg.xml", "/d/s.xml"}));
    for (int c = 1; c < 4; ++c) QCOMPARE(s.colour(1, c), kGreen);
    // currentRow is set to 0 first to show that the double-click on row 1 moves it to 1.
    s.w.currentRow = 0;
    // Column 0 switches the type between land use and density and resets the row's files to NULL
    // and Default on red.
    s.w.setModelParas(1, 0);
    QCOMPARE(s.w.currentRow, 1);
    QCOMPARE(rowTexts(s.ui.tableWidget, 1), (QStringList{"DensityCA", "NULL", "NULL", "Default"}));
    for (int c = 1; c < 4; ++c) QCOMPARE(s.colour(1, c), QColor(Qt::red));
    // A second switch goes back to the land-use type, again with empty files; row 0 is never
    // touched.
    s.w.setModelParas(1, 0);
    QCOMPARE(rowTexts(s.ui.tableWidget, 1), kNewRow);
    QCOMPARE(rowTexts(s.ui.tableWidget, 0), kNewRow);
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.tabs(), pairs(2));
  }

  void opensTheEditorOfColumnAndType_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("editor");
    QTest::newRow("land-use CA") << "MOSK" << 1 << "setCAModelParas";
    QTest::newRow("density CA") << "DensityCA" << 1 << "setDensityModelParas";
    QTest::newRow("Pg, land use") << "MOSK" << 2 << "setPgModelParas";
    QTest::newRow("Pg, density") << "DensityCA" << 2 << "setPgModelParas";
    QTest::newRow("land-use scheme") << "MOSK" << 3 << "landuseColorScheme";
    QTest::newRow("density scheme") << "DensityCA" << 3 << "densityColorScheme";
  }
  void opensTheEditorOfColumnAndType() {
    QFETCH(QString, type);
    QFETCH(int, column);
    QFETCH(QString, editor);
    Session s;
    s.w.show();
    s.addRows(2);
    // One switch makes row 1 a density model, so the density editors are opened for it.
    if (type != "MOSK") s.w.setModelParas(1, 0);
    const QWidgetList before = QApplication::topLevelWidgets();
    // Exactly one new top-level window must appear, of the class named in the data and without a
    // parent.
    s.w.setModelParas(1, column);
    const QList<QWidget *> opened = newWindows(before);
    QCOMPARE(opened.size(), 1);
    QPointer<QWidget> e = opened[0];
    QCOMPARE(QString(e->metaObject()->className()), editor);
    QVERIFY(!e->parent());
    // Only the cast that matches the editor's class succeeds, so exactly one sig_finished is
    // emitted.
    if (auto *ca = qobject_cast<setCAModelParas *>(e)) emit ca->sig_finished("/d/返回.xml");
    if (auto *d = qobject_cast<setDensityModelParas *>(e)) emit d->sig_finished("/d/返回.xml");
    if (auto *pg = qobject_cast<setPgModelParas *>(e)) emit pg->sig_finished("/d/返回.xml");
    if (auto *l = qobject_cast<landuseColorScheme *>(e)) emit l->sig_finished("/d/返回.xml");
    if (auto *d = qobject_cast<densityColorScheme *>(e)) emit d->sig_finished("/d/返回.xml");
    QStringList expected{type, "NULL", "NULL", "Default"};
    // Only the cell of the editor's column changes, and it turns green; the rows above and below
    // keep their fresh texts.
    expected[column] = "/d/返回.xml";
    QCOMPARE(rowTexts(s.ui.tableWidget, 1), expected);
    QCOMPARE(s.colour(1, column), kGreen);
    QCOMPARE(rowTexts(s.ui.tableWidget, 0), kNewRow);
    QCOMPARE(rowTexts(s.ui.tableWidget, 2), kNewRow);
    // The editor has no parent, so the test deletes it itself.
    delete e.data();
  }

  // Every editor the table opens counts the files the table names among its
  // own inputs, but for the cell its saved file goes to: saved over another
  // cell's file it is refused after the dialog with one box and the file
  // stays whole; saved over its own cell's file it replaces it.
  void editorSavesRefuseTheTablesFiles_data() {
    QTest::addColumn<QString>("type");
    // targetRow and targetColumn name the cell whose file the editor's save goes over; only the
    // editor's own cell (row 1, its column) may be replaced.
    QTest::addColumn<int>("column");  // of the editor, on the second row
    QTest::addColumn<int>("targetRow");
    QTest::addColumn<int>("targetColumn");
    QTest::addColumn<QString>("saved");  // the box of a save; empty: refused
    QTest::newRow("land-use CA editor over another model's Pg file")
        << "MOSK" << 1 << 0 << 2 << QString();
    QTest::newRow("density CA editor over another model's CA file")
        << "DensityCA" << 1 << 0 << 1 << QString();
    QTest::newRow("Pg editor over another model's scheme") << "MOSK" << 2 << 0 << 3 << QString();
    QTest::newRow("land-use scheme over another model's CA file")
        << "MOSK" << 3 << 0 << 1 << QString();
    QTest::newRow("density scheme over its model's Pg file")
        << "DensityCA" << 3 << 1 << 2 << QString();
    QTest::newRow("land-use CA editor over its own cell's file")
        << "MOSK" << 1 << 1 << 1 << "CA model paras set successfully!";
    QTest::newRow("Pg editor over its own cell's file")
        << "MOSK" << 2 << 1 << 2 << "Pg model paras set successfully!";
  }

  void editorSavesRefuseTheTablesFiles() {
    QFETCH(QString, type);
    QFETCH(int, column);
    QFETCH(int, targetRow);
    QFETCH(int, targetColumn);
    QFETCH(QString, saved);
    QTemporaryDir dir;
    // The growth-probability editor draws its sample CSV into "../".
    const orvo::test::ScopedWorkingDir work(dir.filePath("work"));
    orvo::test::RasterLayout codes;
    // Fifteen cells of classes 1 to 3, densities 0 to 14, and a two-valued state map: just enough
    // for each editor to accept its inputs.
    codes.values = {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}};
    const QString landUse = orvo::test::makeRaster(dir.filePath("landuse.tif"), codes);
    orvo::test::RasterLayout density;
    density.type = GDT_Float32;
    density.values = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}};
    const QString densityMap = orvo::test::makeRaster(dir.filePath("density.tif"), density);
    orvo::test::RasterLayout state;
    state.values = {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1}};
    const QString stateMap = orvo::test::makeRaster(dir.filePath("state.tif"), state);

    Session s;
    s.addRows(1);
    if (type != "MOSK") s.w.setModelParas(1, 0);
    // Every file cell of both models names an existing file.
    QMap<QPair<int, int>, QString> files;
    // Every file cell of both rows gets its own existing file, named cellRC.xml after its row and
    // column, all holding "<earlier/>".
    for (int r = 0; r < 2; ++r)
      for (int c = 1; c <= 3; ++c) {
        files[{r, c}] = orvo::test::writeText(dir.filePath(QString("cell%1%2.xml").arg(r).arg(c)),
                                              "<earlier/>\n");
        s.w.currentRow = r;
        if (c == 1) s.w.getCAModelFile(files[{r, c}]);
        if (c == 2) s.w.getPgModelFile(files[{r, c}]);
        if (c == 3) s.w.getSymbolModelFile(files[{r, c}]);
      }
    const QWidgetList windows = QApplication::topLevelWidgets();
    s.w.setModelParas(1, column);
    const QList<QWidget *> opened = newWindows(windows);
    QCOMPARE(opened.size(), 1);
    const QPointer<QWidget> editor = opened[0];
    // Deletes the editor however the test ends, including on a failed QCOMPARE that returns early.
    const auto closeEditor = qScopeGuard([&] { delete editor.data(); });

    const QString path = files[{targetRow, targetColumn}];
    const QByteArray before = orvo::test::readAll(path);
    // Queues the file that the next file dialog returns, then clicks the button that opens the
    // dialog.
    const auto pick = [&](QAbstractButton *button, const QString &file) {
      s.p.files << file;
      button->click();
    };
    // What each editor needs before its OK saves.
    QAbstractButton *ok = nullptr;
    if (auto *ca = qobject_cast<setCAModelParas *>(editor.data())) {
      ca->setLandUseData(landUse, landUse);
      ok = ca->form().pushButton;
    } else if (auto *d = qobject_cast<setDensityModelParas *>(editor.data())) {
      pick(d->form().pushButton, densityMap);
      pick(d->form().pushButton_2, densityMap);
      pick(d->form().pushButton_3, stateMap);
      ok = d->form().pushButton_6;
    } else if (auto *pg = qobject_cast<setPgModelParas *>(editor.data())) {
      pg->setLandUseData(landUse);
      // The driving-factor button takes a list of files, so a list is queued for it instead of a
      // single file.
      s.p.fileLists << QStringList{landUse};
      pg->form().drivingButton->click();
      ok = pg->form().ok;
    } else if (auto *l = qobject_cast<landuseColorScheme *>(editor.data())) {
      pick(l->form().pushButton_4, landUse);
      ok = l->form().pushButton;
    } else if (auto *ds = qobject_cast<densityColorScheme *>(editor.data())) {
      pick(ds->form().densityPathButton, densityMap);
      ok = ds->form().okButton;
    }
    QVERIFY(ok);
    // Setting up the editor must not show any box; afterwards, every box comes from the save.
    QVERIFY(s.p.messages.isEmpty());
    // Records the working folder and its parent, so a refused save can be shown to write no sample
    // there.
    const QStringList folders = orvo::test::workingFolderAndParent();
    // The save dialog returns the file of the target cell.
    pick(ok, path);
    if (saved.isEmpty()) {
      // Nothing is written, the growth-probability editor's sample neither.
      orvo::test::expectRefusedOverInput(s.p, path, before);
      QCOMPARE(orvo::test::workingFolderAndParent(), folders);
      return;
    }
    QCOMPARE(s.messageTexts(), QStringList{saved});
    // An accepted save replaces the file's content, and the cell keeps the same path.
    QVERIFY(orvo::test::readAll(path) != before);
    QCOMPARE(s.ui.tableWidget->item(1, column)->text(), path);
  }

  // An editor's file goes to the cell it was opened for, whatever was
  // double-clicked since and wherever deletions above moved its row; once
  // its row is deleted, its file changes nothing.
  void returnedFileGoesToTheCellItWasOpenedFor() {
    Session s;
    s.addRows(2);
    const QWidgetList before = QApplication::topLevelWidgets();
    const auto cleanUp = qScopeGuard([&] {
      for (QWidget *w : newWindows(before)) delete w;
    });
    // Opens a Pg editor for row 1, then one for row 2; newWindows does not return them in a fixed
    // order, so the second editor is the window that is not the first.
    s.w.setModelParas(1, 2);
    const QList<QWidget *> first = newWindows(before);
    QCOMPARE(first.size(), 1);
    auto *forRow1 = qobject_cast<setPgModelParas *>(first[0]);
    QVERIFY(forRow1);
    s.w.setModelParas(2, 2);
    const QWidgetList opened = newWindows(before);
    QCOMPARE(opened.size(), 2);
    auto *forRow2 = qobject_cast<setPgModelParas *>(opened[0] == forRow1 ? opened[1] : opened[0]);
    QVERIFY(forRow2);
    s.selectRows({0});
    // After deleting row 0 the first editor's file must land on row 0, the row that used to be row
    // 1.
    s.ui.pushButton_7->click();  // row 1 becomes row 0, row 2 row 1
    QCOMPARE(s.rows().size(), 2);
    emit forRow1->sig_finished("/d/pg.xml");
    QCOMPARE(rowTexts(s.ui.tableWidget, 0), (QStringList{"MOSK", "NULL", "/d/pg.xml", "Default"}));
    QCOMPARE(rowTexts(s.ui.tableWidget, 1), kNewRow);

    // Deleting the second editor's row makes its later file change nothing in the table.
    s.selectRows({1});
    s.ui.pushButton_7->click();
    const QVector<QStringList> rows = s.rows();
    QCOMPARE(rows.size(), 1);
    emit forRow2->sig_finished("/d/late.xml");
    QCOMPARE(s.rows(), rows);
  }

  // An editor's file goes only to the model it was opened for: once that
  // row's type was switched (even back again), the row was deleted or a
  // project replaced the table, the file is set nowhere and one box says
  // why.
  void fileOfAnEditorWhoseModelIsGoneIsSetNowhere_data() {
    QTest::addColumn<int>("column");     // of the editor, opened on the second row
    QTest::addColumn<QString>("change");  // what happens while it is open
    QTest::addColumn<QString>("why");
    const QString switched("the type of model 2 was switched after its editor was opened");
    QTest::newRow("CA editor, its row switched to density") << 1 << "switch" << switched;
    QTest::newRow("Pg editor, its row switched to density") << 2 << "switch" << switched;
    // Switching the type and back again still counts as a change of model, so an editor is tied to
    // the model it was opened for, not only to the row's current type.
    QTest::newRow("scheme editor, its row switched there and back")
        << 3 << "switch twice" << switched;
    QTest::newRow("CA editor, its row deleted")
        << 1 << "delete" << "model 2, which its editor was opened for, was deleted";
    QTest::newRow("CA editor, a project loaded")
        << 1 << "load" << "a project was loaded after its editor was opened";
    QTest::newRow("Pg editor, a project loaded")
        << 2 << "load" << "a project was loaded after its editor was opened";
  }
  void fileOfAnEditorWhoseModelIsGoneIsSetNowhere() {
    QFETCH(int, column);
    QFETCH(QString, change);
    QFETCH(QString, why);
    QTemporaryDir dir;
    Session s;
    s.addRows(2);
    const QWidgetList before = QApplication::topLevelWidgets();
    const auto cleanUp = qScopeGuard([&] {
      for (QWidget *w : newWindows(before)) delete w;
    });
    s.w.setModelParas(1, column);
    const QList<QWidget *> opened = newWindows(before);
    QCOMPARE(opened.size(), 1);
    // Both switch cases switch once, and the "switch twice" case switches back.
    if (change.startsWith("switch")) s.w.setModelParas(1, 0);
    if (change == "switch twice") s.w.setModelParas(1, 0);
    if (change == "delete") {
      s.selectRows({1});
      s.ui.pushButton_7->click();
    }
    // Loading replaces the table with three density rows, so row 1 still exists but belongs to
    // another model.
    if (change == "load")
      s.w.importParameterFile(orvo::test::writeText(dir.filePath("p.xml"), projectXml({}, 3)));
    const QVector<QStringList> rows = s.rows();
    // The change itself shows no box; the single warning comes from the editor's file.
    QVERIFY(s.p.messages.isEmpty());

    const QString saved("/d/saved.xml");
    // The scheme editor of a land-use row is a landuseColorScheme, so these three casts cover
    // every column in the data.
    if (auto *ca = qobject_cast<setCAModelParas *>(opened[0])) emit ca->sig_finished(saved);
    if (auto *pg = qobject_cast<setPgModelParas *>(opened[0])) emit pg->sig_finished(saved);
    if (auto *l = qobject_cast<landuseColorScheme *>(opened[0])) emit l->sig_finished(saved);
    QCOMPARE(s.rows(), rows);
    QCOMPARE(s.messageTexts(),
             QStringList{"The file /d/saved.xml was saved but not set in the model table: " + why +
                         "!"});
    QCOMPARE(s.p.messages[0].title, QString("warning"));
  }

  void outputDirectory() {
    Session s;
    // The queued name is returned by the folder dialog; the second click finds the queue empty and
    // counts as cancelled, which shows a box and keeps the earlier directory in both the field and
    // the member.
    s.p.files << "/d/out";
    s.ui.pushButton_6->click();
    QCOMPARE(s.w.outputDir, QString("/d/out"));
    QCOMPARE(s.ui.lineEdit_4->text(), QString("/d/out"));
    s.ui.pushButton_6->click();  // cancelled
    QCOMPARE(s.messageTexts(), QStringList{"The directory does not contain any files!"});
    QCOMPARE(s.w.outputDir, QString("/d/out"));
    QCOMPARE(s.ui.lineEdit_4->text(), QString("/d/out"));
  }

  void logLines() {
    Session s;
    // The second argument decides the colour: false gives a red line, true a line in another
    // colour; each line gets a time stamp and a full stop.
    s.w.outputLog("x", false);
    s.w.outputLog("y", true);
    const QVector<orvo::test::LogLine> lines = orvo::test::logLines(s.ui.textBrowser);
    QCOMPARE(lines.size(), 2);
    // The red line keeps the blank that follows its closing font tag.
    const QString stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d >> ");
    QVERIFY2(QRegularExpression(stamp + "x\\. $").match(lines[0].text).hasMatch(), qPrintable(lines[0].text));
    QCOMPARE(lines[0].colour, QColor(0xFF, 0, 0));
    QVERIFY2(QRegularExpression(stamp + "y\\.$").match(lines[1].text).hasMatch(), qPrintable(lines[1].text));
    QVERIFY(lines[1].colour != QColor(0xFF, 0, 0));
  }

  void accuracySeriesGrowUnderTheCurrentModel() {
    Session s;
    // The window fills the lists of currentModel only, so each list has two entries and model 0
    // must stay empty.
    s.w.modelFoMs.resize(2);
    s.w.modelPAs.resize(2);
    s.w.modelUAs.resize(2);
    s.w.modelMAPEs.resize(2);
    s.w.modelRMSEs.resize(2);
    s.w.currentModel = 1;
    // Calls with three lists add to the FoM, PA and UA series, and a call with two lists adds to
    // MAPE and RMSE; each call appends, so 0.7 follows 0.1 and 0.2.
    s.w.getAccuracys(QVector<double>{0.1, 0.2}, QVector<double>{0.3, 0.4}, QVector<double>{0.5, 0.6});
    s.w.getAccuracys(QVector<double>{0.7}, QVector<double>{0.8}, QVector<double>{0.9});
    s.w.getAccuracys(QVector<double>{1.5}, QVector<double>{2.5});
    QCOMPARE(s.w.modelFoMs, (QVector<QVector<double>>{{}, {0.1, 0.2, 0.7}}));
    QCOMPARE(s.w.modelPAs, (QVector<QVector<double>>{{}, {0.3, 0.4, 0.8}}));
    QCOMPARE(s.w.modelUAs, (QVector<QVector<double>>{{}, {0.5, 0.6, 0.9}}));
    QCOMPARE(s.w.modelMAPEs, (QVector<QVector<double>>{{}, {1.5}}));
    QCOMPARE(s.w.modelRMSEs, (QVector<QVector<double>>{{}, {2.5}}));
  }

  void dropsOneProjectFile() {
    QTemporaryDir dir;
    Session s;
    s.w.show();
    // Two files give one error box over the window and change nothing; an empty drop shows
    // nothing; one project file loads its two rows without a box.
    orvo::test::dropFiles(s.w, {dir.filePath("a.xml"), dir.filePath("b.xml")});
    QCOMPARE(s.messageTexts(), QStringList{"Only drag one project file is supported!"});
    QCOMPARE(s.p.messages[0].title, QString("error"));
    QVERIFY(s.p.messages[0].hadParent);
    orvo::test::dropFiles(s.w, {});
    QCOMPARE(s.p.messages.size(), 1);
    const QString path = orvo::test::writeText(dir.filePath("p.xml"), projectXml(QByteArray(), 2));
    orvo::test::dropFiles(s.w, {path});
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.rows().size(), 2);
  }

  // ------------------------------------------------------- project file

  void freshExportMatchesGolden() {
    QTemporaryDir dir;
    Session s;
    // The save dialog returns "fresh", and the window adds ".xml" to it.
    s.p.files << dir.filePath("fresh");  // ".xml" is added
    s.ui.pushButton_4->click();
    QCOMPARE(s.p.fileCaptions, QStringList{"Select Project Save Path"});
    QCOMPARE(s.messageTexts(), QStringList{"Project saved successfully!"});
    QCOMPARE(orvo::test::readAll(dir.filePath("fresh.xml")),
             orvo::test::readAll(orvo::test::sourceDir() + "/tests/multimodel/data/fresh_project.xml"));
    // Cancelled: nothing written, nothing shown.
    s.ui.pushButton_4->click();
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"fresh.xml"});
  }

  // A project path that is a parameter file the table names is refused
  // after the dialog; that file stays.
  void exportOverANamedFile() {
    QTemporaryDir dir;
    const QString ca = orvo::test::writeText(dir.filePath("ca.xml"), "<CA/>");
    Session s;
    s.w.currentRow = 0;
    s.w.getCAModelFile(ca);
    // The path reaches the CA file through "sub/..", so the refusal must compare the resolved
    // paths; the folder is created so that the path resolves.
    s.p.files << dir.filePath("sub/../ca.xml");
    QDir(dir.path()).mkpath("sub");
    s.ui.pushButton_4->click();
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].title, QString("error"));
    QVERIFY2(s.p.messages[0].text.contains("would replace the input " + ca),
             qPrintable(s.p.messages[0].text));
    QCOMPARE(orvo::test::readAll(ca), QByteArray("<CA/>"));
  }

  void fiveRowsRoundTrip() {
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("工程"));
    const QString path = dir.filePath("工程/项目.xml");
    Session a;
    a.addRows(4);
    a.ui.spinBox_3->setValue(3);
    a.ui.spinBox_2->setValue(7);
    // Rows 1 and 3 become density models; the switch of row 3 also makes it the current row, so
    // the symbol file goes there.
    a.w.setModelParas(1, 0);
    a.w.setModelParas(3, 0);
    a.w.getSymbolModelFile("/d/密度.xml");  // row 3
    a.w.currentRow = 0;
    // A path with "&" and "<" checks that the project file escapes XML text both ways.
    a.w.getCAModelFile("/d/R&D <x>/ca.xml");
    a.w.getPgModelFile("/d/pg.xml");
    a.w.currentRow = 4;
    a.w.getPgModelFile("/d/pg5.xml");
    a.p.files << path;
    a.ui.pushButton_4->click();
    QCOMPARE(a.messageTexts(), QStringList{"Project saved successfully!"});

    Session b;
    // Values that a project does not store; the drop must keep the output directory and need not
    // start from row 0.
    b.w.outputDir = "/keep";
    b.w.currentRow = 0;
    orvo::test::dropFiles(b.w, {path});
    QVERIFY(b.p.messages.isEmpty());
    QCOMPARE(b.state(), a.state());
    QCOMPARE(b.tabs(), pairs(5));
    for (int r = 0; r < 5; ++r) {
      // Colours follow the texts: a named file gives green, and NULL or Default gives red, as the
      // checks of rows 0 and 3 show.
      QCOMPARE(b.colour(r, 0), a.colour(r, 0));
      for (int c = 1; c < 4; ++c) QCOMPARE(b.colour(r, c), a.colour(r, c));
    }
    QCOMPARE(b.colour(0, 1), kGreen);
    QCOMPARE(b.colour(3, 3), kGreen);
    QCOMPARE(b.colour(3, 1), QColor(Qt::red));
    QCOMPARE(b.w.outputDir, QString("/keep"));
  }

  void importSetsCountsAndRows_data() {
    QTest::addColumn<QByteArray>("paras");
    QTest::addColumn<int>("models");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("iterations");
    // Counts within range are taken as written, and two of the four rows that were there before
    // are replaced.
    QTest::newRow("two models on four rows")
        << QByteArray("<Paras><Iteration_Rounds>4</Iteration_Rounds>"
                      "<Step_Iteration_Rounds>5</Step_Iteration_Rounds></Paras>")
        << 2 << 4 << 5;
    // The reader gives 0 for "abc" and 150 for the step count; the spin boxes show 1 and 99.
    QTest::newRow("not a number, above the range")
        << QByteArray("<Paras><Iteration_Rounds>abc</Iteration_Rounds>"
                      "<Step_Iteration_Rounds>150</Step_Iteration_Rounds></Paras>")
        << 1 << 1 << 99;
    // 20000 shows as 9999, and a missing step count shows as 1.
    QTest::newRow("above the range")
        << QByteArray("<Paras><Iteration_Rounds>20000</Iteration_Rounds></Paras>") << 5 << 9999 << 1;
    // With no models the table is empty, yet one tab pair stays.
    QTest::newRow("no counts, no models") << QByteArray() << 0 << 1 << 1;
  }
  void importSetsCountsAndRows() {
    QFETCH(QByteArray, paras);
    QFETCH(int, models);
    QFETCH(int, rounds);
    QFETCH(int, iterations);
    QTemporaryDir dir;
    Session s;
    // Four rows before the import show that the import replaces the whole table.
    s.addRows(3);
    s.w.importParameterFile(orvo::test::writeText(dir.filePath("p.xml"), projectXml(paras, models)));
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.ui.spinBox_3->value(), rounds);
    QCOMPARE(s.ui.spinBox_2->value(), iterations);
    QCOMPARE(s.rows().size(), models);
    for (int r = 0; r < models; ++r) {
      QCOMPARE(rowTexts(s.ui.tableWidget, r),
               (QStringList{"DensityCA", QString("/d/ca%1.xml").arg(r), "NULL", "Default"}));
      // Each imported CA file turns green, while the NULL Pg cell and the Default scheme cell stay
      // red.
      QCOMPARE(s.colour(r, 1), kGreen);
      QCOMPARE(s.colour(r, 2), QColor(Qt::red));
      QCOMPARE(s.colour(r, 3), QColor(Qt::red));
    }
    QCOMPARE(s.tabs(), pairs(qMax(models, 1)));
  }

  void refusedFilesLeaveTheWindowAlone_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // "<path>": the file's
    const QByteArray paras("<Paras><Iteration_Rounds>2</Iteration_Rounds>"
                           "<Step_Iteration_Rounds>2</Step_Iteration_Rounds></Paras>");
    // The suffix check is case sensitive, so "p.XML" is refused although its content is valid.
    QTest::newRow("capital suffix") << "p.XML" << projectXml(paras, 2) << "The project file is Invalid!";
    // The only dot is in the folder name "d.xml", which is created below; the file name "p" has
    // none.
    QTest::newRow("no dot in the name") << "d.xml/p" << projectXml(paras, 2)
                                        << "The project file is Invalid!";
    // Empty content means the file is never written, so the path does not exist.
    QTest::newRow("missing file") << "absent.xml" << QByteArray()
                                  << "Error reading project file! The file <path> could not be opened!";
    QTest::newRow("land-use CA parameter file")
        << "ca.xml"
        << QByteArray("<?xml version=\"1.0\"?><CA_Model_Parameters><Paras><Iteration_Rounds>2"
                      "</Iteration_Rounds></Paras><CA_Paras><CA><Type>MOSK</Type></CA></CA_Paras>"
                      "</CA_Model_Parameters>")
        << "Error reading project file!";
    // Removing the Pg element leaves each model with three children.
    QByteArray three = projectXml(paras, 2);
    three.replace("<Pg_Paras>NULL</Pg_Paras>", "");
    QTest::newRow("CA with three children") << "p.xml" << three << "Error reading project file!";
    QTest::newRow("six models") << "p.xml" << projectXml(paras, 6) << "The project file is Invalid!";
    QTest::newRow("not xml") << "p.xml" << QByteArray("<a><b></a>")
                             << "Error reading project file! The file <path> is not a well-formed XML file!";
  }
  void refusedFilesLeaveTheWindowAlone() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("d.xml"));
    const QString path = dir.filePath(name);
    if (!content.isEmpty()) orvo::test::writeText(path, content);
    Session s;
    s.addRows(3);
    s.ui.spinBox_3->setValue(5);
    s.ui.spinBox_2->setValue(6);
    s.w.currentRow = 2;
    s.w.getCAModelFile("/d/ca.xml");
    // Records the counts, rows and tabs before the drop; a refused file must leave all of them and
    // the green cell of row 2 as they were.
    const QString before = s.state();
    orvo::test::dropFiles(s.w, {path});
    QCOMPARE(s.messageTexts(), QStringList{message.replace("<path>", path)});
    QCOMPARE(s.p.messages[0].title, QString("error"));
    QCOMPARE(s.p.messages[0].icon, orvo::Prompt::Icon::Critical);
    QVERIFY(s.p.messages[0].hadParent);
    QCOMPARE(s.state(), before);
    QCOMPARE(s.colour(2, 1), kGreen);
  }

  void failedSaveShowsTheErrorBox_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("missing folder") << "absent/p.xml";
    QTest::newRow("read-only folder") << "ro/p.xml";
  }
  void failedSaveShowsTheErrorBox() {
    QFETCH(QString, target);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath("ro"));
    // Read and execute without write, so creating a file there should fail.
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
    const QString path = dir.filePath(target);
    if (target.startsWith("ro/")) {
      // Some users can still write into such a folder; the probe finds out, and the test is
      // skipped then.
      QFile probe(path);
      const bool writable = probe.open(QIODevice::WriteOnly);
      probe.remove();
      if (writable) QSKIP("read-only folders are writable for this user");
    }
    Session s;
    s.p.files << path;
    s.ui.pushButton_4->click();
    QCOMPARE(s.messageTexts(), QStringList{"The project file could not be written!"});
    QCOMPARE(s.p.messages[0].title, QString("error"));
    QCOMPARE(s.p.messages[0].icon, orvo::Prompt::Icon::Critical);
    QVERIFY(!QFile::exists(path));
    // Gives write permission back so that the temporary directory can be removed.
    QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }

  // What the picture shows: a land-use model with both files, a density
  // model with its CA file, an untouched row, their tab pairs and the log.
  void pictureWithThreeModels() {
    Session s;
    s.addRows(2);
    s.w.currentRow = 0;
    s.w.getCAModelFile("/data/models/landuse_ca.xml");
    s.w.getPgModelFile("/data/models/landuse_pg.xml");
    // Row 1 becomes a density model and the current row, then gets its CA file; row 2 stays as Add
    // created it.
    s.w.setModelParas(1, 0);
    s.w.currentRow = 1;
    s.w.getCAModelFile("/data/models/density_ca.xml");
    s.w.outputLog("Three models listed", true);
    QCOMPARE(s.rows(),
             (QVector<QStringList>{
                 {"MOSK", "/data/models/landuse_ca.xml", "/data/models/landuse_pg.xml", "Default"},
                 {"DensityCA", "/data/models/density_ca.xml", "NULL", "Default"},
                 kNewRow}));
    // a chosen file on green, everything else on red
    const QVector<QColor> red(3, QColor(Qt::red));
    const QVector<QVector<QColor>> colours{
        {kGreen, kGreen, QColor(Qt::red)}, {kGreen, QColor(Qt::red), QColor(Qt::red)}, red};
    for (int r = 0; r < 3; ++r)
      for (int c = 1; c < 4; ++c) QCOMPARE(s.colour(r, c), colours[r][c - 1]);
    QCOMPARE(s.tabs(), pairs(3));
    const QVector<orvo::test::LogLine> lines = orvo::test::logLines(s.ui.textBrowser);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].text.endsWith(">> Three models listed."), qPrintable(lines[0].text));
    QVERIFY(lines[0].colour != QColor(0xFF, 0, 0));
    // A fixed size makes the snapshot comparable from run to run.
    s.w.resize(1500, 800);
    orvo::test::snapshot(&s.w, "multimodel_three_models");
  }
};

ORVO_TEST_MAIN(TestMultiModelWindow)
#include "test_multimodelwindow.moc"
