/*
 * Drives the rasterCalculator window without a user. A class-wide temporary folder holds a
 * three-band and a one-band Float32 raster, made once in initTestCase. Each test lists rasters
 * through setLayerList, which fills the band table with references such as "band(01)": the raster
 * index and the zero-based band index joined with no separator. setLayerList also fixes the output
 * extent, size and CRS. An expression is added by typing it and pressing Return, and a run starts
 * when its row is double-clicked. Success emits sig_finish with the output path; failure shows one
 * "Fail to calculate" prompt and leaves no file. TempFolder redirects TMPDIR so that temporary
 * outputs can be counted.
 */
#include <QCompleter>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStringListModel>
#include <QTemporaryDir>

#include <qgsrasterlayer.h>

#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "tools/rastercalculator.h"

using namespace orvo;

// QFETCH of the expected cell values needs this type registered with Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// Empty cells read as "-", so the list keeps one entry per row and row indices still line up.
QStringList column(QTableWidget *t, int c) {
  QStringList out;
  for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, c) ? t->item(r, c)->text() : "-");
  return out;
}

// Expected cells for "x * f + add". v is taken by value so the fixture vectors stay intact; for
// example, scaled({1, 2}, 2, 1) gives {3, 5}.
std::vector<double> scaled(std::vector<double> v, double f, double add = 0) {
  for (double &x : v) x = x * f + add;
  return v;
}

// Files in the folder QTemporaryFile uses, for the duration of a test.
class TempFolder {
 public:
  // Records whether TMPDIR was set, and its value, before pointing it at the private folder. On
  // Unix, QDir::tempPath, and so QTemporaryFile, follows TMPDIR.
  TempFolder() : hadValue(qEnvironmentVariableIsSet("TMPDIR")), saved(qgetenv("TMPDIR")) {
    qputenv("TMPDIR", dir.path().toLocal8Bit());
  }
  // An unset variable is unset again rather than set to empty. Members are destroyed after this
  // body, so the folder goes only after TMPDIR is restored.
  ~TempFolder() {
    if (hadValue)
      qputenv("TMPDIR", saved);
    else
      qunsetenv("TMPDIR");
  }
  // Regular files only, so an empty list means no temporary output was left behind.
  QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
  QString path() const { return dir.path(); }

 private:
  QTemporaryDir dir;
  bool hadValue;
  QByteArray saved;
};

}  // namespace

class TestRasterCalculator : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Paths made once in initTestCase and shared by every test.
  QString threeBands, oneBand;
  // The cell values written per band, kept to build expected results.
  std::vector<std::vector<double>> threeBandValues;
  std::vector<double> oneBandValues;

  // Files live in the class folder for the whole run, so tests that reuse a name remove or
  // overwrite it first.
  QString raster(const QString &name, test::RasterLayout fixture) {
    return test::makeRaster(dir.filePath(name), fixture);
  }

  // A raster of side cells of the given size whose top-left corner is (x, y).
  QString square(const QString &name, double x, double y, int side, double cell,
                 const QString &projection = "EPSG:32650") {
    test::RasterLayout fixture;
    fixture.width = fixture.height = side;
    // The y step is negative, so rows run downward from y; square(..., 0, 100, 10, 10) spans x
    // 0..100 and y 0..100.
    fixture.geoTransform = {{x, cell, 0.0, y, 0.0, -cell}};
    fixture.projection = projection;
    return raster(name, fixture);
  }

  // Adds the expression through the line and Return, as the user does.
  static void addExpression(rasterCalculator &w, const QString &text) {
    w.form().expressionEdit->setText(text);
    // Return is the key that commits the line as a new expression row, as returnAddsTheLine shows.
    QTest::keyClick(w.form().expressionEdit, Qt::Key_Return);
  }

  // Gives -1 when the table is empty.
  static int lastRow(rasterCalculator &w) { return w.form().expressionTable->rowCount() - 1; }

 private slots:
  void initTestCase() {
    test::RasterLayout fixture;
    fixture.type = GDT_Float32;
    fixture.bands = 3;
    for (int b = 0; b < 3; ++b) {
      std::vector<double> v;
      // Cell k of band b holds k + 100 * b, so every band differs.
      for (int k = 0; k < fixture.width * fixture.height; ++k) v.push_back(k + 100 * b);
      threeBandValues.push_back(v);
    }
    fixture.values = threeBandValues;
    threeBands = raster("a.tif", fixture);
    fixture.bands = 1;
    oneBandValues.clear();
    // 7k mod 11 gives values from 0 to 10, out of order, so a mix-up of cells or bands changes
    // results.
    for (int k = 0; k < fixture.width * fixture.height; ++k) oneBandValues.push_back(7 * k % 11);
    fixture.values = {oneBandValues};
    oneBand = raster("b.tif", fixture);
    QVERIFY(!threeBands.isEmpty() && !oneBand.isEmpty());
  }

  void windowSettings() {
    // Allocated on the heap because WA_DeleteOnClose makes close delete it; the QPointer detects
    // that deletion.
    auto *w = new rasterCalculator();
    QPointer<rasterCalculator> alive(w);
    QCOMPARE(w->windowTitle(), QString("Raster Calculator"));
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(w->size(), QSize(600, 600));
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
    auto &ui = w->form();
    QCOMPARE(ui.expressionTable->horizontalHeaderItem(0)->text(), QString("Expression"));
    QCOMPARE(ui.bandTable->horizontalHeaderItem(0)->text(), QString("Band Number"));
    QCOMPARE(ui.bandTable->horizontalHeaderItem(1)->text(), QString("Band"));
    QCOMPARE(ui.bandTable->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    QCOMPARE(ui.expressionTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(ui.bandTable->selectionMode(), QAbstractItemView::NoSelection);
    QVERIFY(ui.outputPathEdit->isReadOnly());
    w->show();
    w->close();
    // Deferred deletion happens only when posted DeferredDelete events are delivered, so the
    // pointer is checked after sending them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive.isNull());
  }

  // Shapefiles by their ".shp" ending, every other path by whether GDAL opens
  // it as a raster; the index of a raster is its place among those kept.
  void rasterList_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("tif, shp, img") << QStringList{"a.tif", "roads.shp", "c.img"}
                                   << QStringList{"a.tif", "c.img"};
    QTest::newRow("upper-case SHP is no shapefile suffix") << QStringList{"upper.SHP", "a.tif"}
                                                          << QStringList{"upper.SHP", "a.tif"};
    QTest::newRow("GeoJSON before a raster") << QStringList{"zones.geojson", "b.tif"}
                                             << QStringList{"b.tif"};
    QTest::newRow("missing file and text file") << QStringList{"gone.tif", "notes.tif", "b.tif"}
                                                << QStringList{"b.tif"};
    QTest::newRow("nothing") << QStringList{} << QStringList{};
  }
  void rasterList() {
    QFETCH(QStringList, names);
    QFETCH(QStringList, kept);
    test::RasterLayout fixture;
    // The fixtures are rebuilt for each data row. "upper.SHP" is a raster under an upper-case
    // name, kept because the ".shp" test is case-sensitive.
    raster("c.img", fixture);
    raster("upper.SHP", fixture);
    test::makeShapefile(dir.filePath("roads.shp"), wkbLineString, {{"name", OFTString, 8}},
                        {{"LINESTRING (500000 4000000,500100 3999950)", {"r"}}});
    test::writeText(dir.filePath("zones.geojson"),
                    R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                    R"("geometry":{"type":"Point","coordinates":[500010,3999990]}}]})");
    // A file named like a raster that GDAL cannot open, so it is dropped.
    test::writeText(dir.filePath("notes.tif"), "not a raster");
    QVector<QString> paths;
    for (const QString &n : names) paths << dir.filePath(n);
    rasterCalculator w;
    w.setLayerList(paths);
    QStringList listed;
    // Compared by file name only, since the list holds full paths.
    for (const QString &p : w.rasters()) listed << p.section('/', -1);
    QCOMPARE(listed, kept);
    // the first band of each kept raster, by its index among them
    for (int i = 0; i < kept.size(); ++i) {
      // For example, the second kept raster's first band is "band(10)".
      const QString reference = QString("band(%1%2)").arg(i).arg(0);
      const int row = column(w.form().bandTable, 0).indexOf(reference);
      QVERIFY2(row >= 0, qPrintable(reference));
      QCOMPARE(w.form().bandTable->item(row, 1)->text(), QString("\"%1\" Band: 0").arg(kept[i]));
    }
  }

  void bandReferences() {
    rasterCalculator w;
    w.setLayerList({threeBands, oneBand});
    QTableWidget *t = w.form().bandTable;
    // Rasters and bands both count from 0: a.tif band 2 is "band(02)" and b.tif band 0 is
    // "band(10)".
    QCOMPARE(column(t, 0), (QStringList{"band(00)", "band(01)", "band(02)", "band(10)"}));
    QCOMPARE(column(t, 1), (QStringList{"\"a.tif\" Band: 0", "\"a.tif\" Band: 1",
                                        "\"a.tif\" Band: 2", "\"b.tif\" Band: 0"}));
    // Band cells can be neither edited nor selected.
    QCOMPARE(t->item(2, 0)->flags() & (Qt::ItemIsEditable | Qt::ItemIsSelectable),
             Qt::ItemFlags());
    const auto &entries = w.entries();
    QCOMPARE(entries.size(), 4);
    // Entries hold 1-based band numbers, one above the digit in the reference.
    const int bands[] = {1, 2, 3, 1};
    const QString files[] = {threeBands, threeBands, threeBands, oneBand};
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(entries[k].ref, t->item(k, 0)->text());
      QCOMPARE(entries[k].bandNumber, bands[k]);
      QVERIFY(entries[k].raster && entries[k].raster->isValid());
      QCOMPARE(entries[k].raster->source(), files[k]);
    }
    // The layer name is the file's base name without its suffix.
    QCOMPARE(entries[0].raster->name(), QString("a"));
    // Both fixtures give an output of 3 rows by 5 columns.
    QCOMPARE(w.outputRows(), 3);
    QCOMPARE(w.outputColumns(), 5);
    QCOMPARE(w.outputCrs().authid(), QString("EPSG:32650"));

    QCompleter *completer = w.form().expressionEdit->completer();
    QVERIFY(completer);
    QCOMPARE(completer->caseSensitivity(), Qt::CaseInsensitive);
    auto *model = qobject_cast<QStringListModel *>(completer->model());
    QVERIFY(model);
    // The completer offers exactly these entries, in this order.
    QCOMPARE(model->stringList(),
             (QStringList{"sqrt()", "cos()", "sin()", "tan()", "log10()", "acos()", "asin()",
                          "atan()", "ln()", "!=", "<=", ">=", "AND", "OR", "abs()", "min()",
                          "max()"}));
  }

  // The first extent, replaced by a later one only when it lies inside; the
  // CRS of the last raster.
  void extentAndSize_data() {
    QTest::addColumn<bool>("largeFirst");
    QTest::addColumn<QgsRectangle>("extent");
    QTest::addColumn<int>("side");
    // large spans 0..100 on both axes and small spans 10..50, so small lies inside large.
    QTest::newRow("small inside large") << true << QgsRectangle(10, 10, 50, 50) << 4;
    QTest::newRow("large after small") << false << QgsRectangle(10, 10, 50, 50) << 4;
  }
  void extentAndSize() {
    QFETCH(bool, largeFirst);
    QFETCH(QgsRectangle, extent);
    QFETCH(int, side);
    const QString large = square("large.tif", 0, 100, 10, 10, "EPSG:32650");
    const QString small = square("small.tif", 10, 50, 4, 10, "EPSG:32651");
    rasterCalculator w;
    // Large first: small lies inside, replaces the extent and gives its CRS, 32651. Small first:
    // large is not inside, so small's extent stays and the last CRS, 32650, applies. Both cases
    // give a side of 40 / 10 = 4 cells.
    w.setLayerList(largeFirst ? QVector<QString>{large, small} : QVector<QString>{small, large});
    QCOMPARE(w.outputExtent(), extent);
    QCOMPARE(w.outputRows(), side);
    QCOMPARE(w.outputColumns(), side);
    QCOMPARE(w.outputCrs().authid(), largeFirst ? QString("EPSG:32651") : QString("EPSG:32650"));
  }

  void returnAddsTheLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("expressions");
    QTest::addColumn<QString>("lineAfter");
    // Return adds any non-empty text, even unfinished or blank, and clears the line.
    QTest::newRow("unfinished expression") << "sqrt(" << int(Qt::Key_Return)
                                           << QStringList{"sqrt("} << "";
    QTest::newRow("blanks") << "   " << int(Qt::Key_Return) << QStringList{"   "} << "";
    // An empty line adds no row.
    QTest::newRow("empty line") << "" << int(Qt::Key_Return) << QStringList{} << "";
    // Only Key_Return commits: keypad Enter and Tab leave both the table and the line unchanged.
    QTest::newRow("keypad Enter") << "1 + 1" << int(Qt::Key_Enter) << QStringList{} << "1 + 1";
    QTest::newRow("other key") << "1" << int(Qt::Key_Tab) << QStringList{} << "1";
  }
  void returnAddsTheLine() {
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QStringList, expressions);
    QFETCH(QString, lineAfter);
    rasterCalculator w;
    w.setLayerList({oneBand});
    // A first row is added so the expected column always begins with it.
    addExpression(w, "\"band(00)\"");
    w.form().expressionEdit->setText(text);
    QTest::keyClick(w.form().expressionEdit, Qt::Key(key));
    QCOMPARE(column(w.form().expressionTable, 0), QStringList{"\"band(00)\""} + expressions);
    QCOMPARE(w.form().expressionEdit->text(), lineAfter);
  }

  void doubleClickInsertsReference_data() {
    QTest::addColumn<int>("tableColumn");
    QTest::newRow("reference column") << 0;
    QTest::newRow("file column") << 1;
  }
  void doubleClickInsertsReference() {
    QFETCH(int, tableColumn);
    rasterCalculator w;
    w.setLayerList({threeBands, oneBand});
    QLineEdit *line = w.form().expressionEdit;
    line->setText("1 + ");
    // The cursor sits at the start, yet the reference lands at the end, so it is appended rather
    // than inserted at the cursor.
    line->setCursorPosition(0);
    // A double-click on either column gives that row's quoted reference.
    emit w.form().bandTable->cellDoubleClicked(1, tableColumn);
    QCOMPARE(line->text(), QString("1 + \"band(01)\""));
  }

  void outputPathDialog() {
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    rasterCalculator w;
    // The second scripted answer is empty, standing for a cancelled dialog, which keeps the
    // earlier path.
    prompt.files << dir.filePath("out.tif") << "";
    QTest::mouseClick(w.form().outputPathButton, Qt::LeftButton);
    QCOMPARE(prompt.fileCaptions, QStringList{"Create raster layer"});
    QCOMPARE(w.form().outputPathEdit->text(), dir.filePath("out.tif"));
    QTest::mouseClick(w.form().outputPathButton, Qt::LeftButton);  // cancelled
    QCOMPARE(w.form().outputPathEdit->text(), dir.filePath("out.tif"));
  }

  // Results of a run, to a new temporary file each time or to the chosen one.
  void calculates_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("chosenOutput");
    QTest::addColumn<std::vector<double>>("expected");
    // Data functions run after initTestCase, so threeBandValues is filled by now.
    QTest::newRow("double, temporary file")
        << "\"band(00)\" * 2" << false << scaled(threeBandValues[0], 2);
    QTest::newRow("third band of the first raster, chosen file")
        << "\"band(02)\" + 1" << true << scaled(threeBandValues[2], 1, 1);
    std::vector<double> sum = threeBandValues[1];
    // The sum pairs cell k of a.tif band 1 with cell k of b.tif.
    for (size_t k = 0; k < sum.size(); ++k) sum[k] += oneBandValues[k];
    QTest::newRow("two rasters") << "\"band(01)\" + \"band(10)\"" << false << sum;
  }
  void calculates() {
    QFETCH(QString, expression);
    QFETCH(bool, chosenOutput);
    QFETCH(std::vector<double>, expected);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    // Made before the window so that any temporary output lands in the watched folder.
    TempFolder temp;
    rasterCalculator w;
    w.setLayerList({threeBands, oneBand});
    const QString chosen = dir.filePath("chosen.tif");
    // chosen.tif may be left from an earlier data row.
    QFile::remove(chosen);
    if (chosenOutput) w.form().outputPathEdit->setText(chosen);
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);
    addExpression(w, expression);
    // Double-clicking column 0 of an expression row runs that expression.
    emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
    // The first message's text, if any, is printed when this fails.
    QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.value(0).text));
    QCOMPARE(finished.size(), 1);
    // The first argument of sig_finish is the output path.
    const QString output = finished.first().first().toString();
    if (chosenOutput) {
      QCOMPARE(output, chosen);
      QVERIFY(temp.files().isEmpty());
    } else {
      // A temporary output goes in the redirected folder.
      QCOMPARE(QFileInfo(output).absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
      QVERIFY(output.endsWith(".tif"));
    }
    int width = 0, height = 0;
    // The result keeps the inputs' 5 by 3 size, along with their CRS and the computed extent.
    QCOMPARE(test::readRaster(output, 1, &width, &height), expected);
    QCOMPARE(width, 5);
    QCOMPARE(height, 3);
    const QgsRasterLayer result(output, "r", "gdal");
    QCOMPARE(result.crs().authid(), QString("EPSG:32650"));
    QCOMPARE(result.extent(), w.outputExtent());

    // A second run: a new temporary file, or the chosen one written again.
    emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
    QCOMPARE(finished.size(), 2);
    const QString second = finished.last().first().toString();
    // Each temporary run gets a new file name, while a chosen path is written again under the same
    // name.
    QCOMPARE(second == output, chosenOutput);
    QCOMPARE(test::readRaster(second), expected);
  }

  // A failed run reports nothing, even when the chosen file is left from an
  // earlier run and still opens; a temporary file made for it goes again.
  void failures_data() {
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("chosenOutput");
    QTest::newRow("syntax error, existing chosen file") << "\"band(00)\" *" << true;
    QTest::newRow("syntax error, temporary file") << "\"band(00)\" * * 2" << false;
    QTest::newRow("unknown reference") << "\"band(05)\" + 1" << true;
    QTest::newRow("reference of another program") << "\"a@1\" + 1" << true;
    QTest::newRow("unknown function") << "foo(\"band(00)\")" << false;
  }
  void failures() {
    QFETCH(QString, expression);
    QFETCH(bool, chosenOutput);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    TempFolder temp;
    rasterCalculator w;
    w.setLayerList({threeBands, oneBand});
    const QString chosen = dir.filePath("earlier.tif");
    QFile::remove(chosen);
    // A valid run first writes earlier.tif, so a readable earlier result exists before the failing
    // run.
    if (chosenOutput) {
      w.form().outputPathEdit->setText(chosen);
      addExpression(w, "\"band(10)\" + 0");
      emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
      QVERIFY(QFile::exists(chosen));
      QVERIFY(prompt.messages.isEmpty());
    }
    // Byte snapshot used to prove that the failed run leaves the earlier file untouched.
    const QByteArray before = chosenOutput ? test::readAll(chosen) : QByteArray();
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);
    addExpression(w, expression);
    emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(prompt.messages.size(), 1);
    const auto &m = prompt.messages.first();
    // The prompt must be an Information box titled "information" with only an Ok button and no
    // parent.
    QCOMPARE(int(m.icon), int(Prompt::Icon::Information));
    QCOMPARE(m.title, QString("information"));
    QCOMPARE(m.text, QString("Fail to calculate"));
    QCOMPARE(m.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!m.hadParent);
    // A temporary file made for the failed run must be gone.
    QVERIFY(temp.files().isEmpty());
    if (chosenOutput) QCOMPARE(test::readAll(chosen), before);
    // The window must be usable again after the failure.
    QVERIFY(w.isEnabled());
  }

  // The chosen output may not be one of the rasters read, nor a file GDAL
  // reads beside one, nor have a side file that is one: the run would
  // replace or remove the input while reading it.
  void outputOverAnInput_data() {
    QTest::addColumn<QString>("inputName");  // the copy of a listed raster
    QTest::addColumn<QString>("output");     // relative to the test folder
    QTest::addColumn<QString>("link");       // "hard" or "symbolic": the output links the input
    QTest::newRow("the same file under another spelling")
        << "input copy.tif" << "./input copy.tif" << "";
    QTest::newRow("a hard link of the input") << "input copy.tif" << "hard copy.tif" << "hard";
    QTest::newRow("a symbolic link to the input")
        << "input copy.tif" << "linked copy.tif" << "symbolic";
    QTest::newRow("the input's statistics") << "input copy.tif" << "input copy.tif.aux.xml" << "";
    QTest::newRow("the input's world file") << "input copy.tif" << "input copy.tfw" << "";
    QTest::newRow("the input is the output's mask") << "result.tif.msk" << "result.tif" << "";
  }
  void outputOverAnInput() {
    QFETCH(QString, inputName);
    QFETCH(QString, output);
    QFETCH(QString, link);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    // A copy is used so the shared a.tif is never put at risk.
    const QString copy = dir.filePath(inputName);
    const QString path = dir.path() + "/" + output;
    // Leftovers from earlier data rows are removed so the copy and the link can be made fresh.
    QFile::remove(copy);
    QFile::remove(path);
    QVERIFY(QFile::copy(threeBands, copy));
    // The link must be created, or the row fails before the calculator runs.
    if (link == "hard") QVERIFY(!test::hardLink(copy, path).isEmpty());
    if (link == "symbolic") QVERIFY(QFile::link(copy, path));
    rasterCalculator w;
    w.setLayerList({copy, oneBand});
    // The copy must be listed first, so it stays among the rasters read.
    QCOMPARE(w.rasters().first(), copy);
    w.form().outputPathEdit->setText(path);
    const QByteArray before = test::readAll(copy);
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);
    // The expression reads only b.tif, yet the run is still refused because the copy is listed.
    addExpression(w, "\"band(10)\" * 2");
    // In a fresh window row 0 is the only expression.
    emit w.form().expressionTable->cellDoubleClicked(0, 0);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QString("Fail to calculate"));
    QCOMPARE(test::readAll(copy), before);
  }

  // A chosen output replaces only the file of its name: the earlier result
  // goes with its side files, and the rest of a shapefile whose table it
  // replaces stays.
  void chosenOutputReplacesOnlyItsFile() {
    // A private folder, so the final listing sees only this case's files.
    QTemporaryDir caseDir;
    const QString roads = test::makeShapefile(
        caseDir.filePath("roads.shp"), wkbPoint, {{QStringLiteral("name"), OFTString, 8}},
        {{"POINT (500010 3999990)", {"main"}}});
    QVERIFY(!roads.isEmpty());
    const QByteArray shp = test::readAll(roads);
    const QByteArray shx = test::readAll(caseDir.filePath("roads.shx"));
    // The output takes the name of the shapefile's attribute table.
    const QString output = caseDir.filePath("roads.dbf");
    // A side file of the earlier result, which the run must remove.
    test::writeText(output + ".aux.xml", "<PAMDataset/>");
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    rasterCalculator w;
    w.setLayerList({threeBands, oneBand});
    w.form().outputPathEdit->setText(output);
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);
    addExpression(w, "\"band(10)\" * 2");
    emit w.form().expressionTable->cellDoubleClicked(0, 0);
    QCOMPARE(finished.size(), 1);
    QVERIFY(prompt.messages.isEmpty());
    // The new raster reads back from the .dbf path.
    QCOMPARE(test::readRaster(output), scaled(oneBandValues, 2));
    QCOMPARE(test::readAll(roads), shp);
    QCOMPARE(test::readAll(caseDir.filePath("roads.shx")), shx);
    // Hidden files are included: exactly the four shapefile parts remain, the .aux.xml is gone,
    // and the run left no side file.
    QCOMPARE(QDir(caseDir.path(), {}, QDir::Name, QDir::Files | QDir::Hidden).entryList(),
             (QStringList{"roads.dbf", "roads.prj", "roads.shp", "roads.shx"}));
  }

  // With nothing to read from, the calculator is not run and nothing is
  // written.
  void noRaster_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("no layers") << QStringList{};
    QTest::newRow("only a GeoJSON") << QStringList{"only.geojson"};
  }
  void noRaster() {
    QFETCH(QStringList, names);
    // An empty collection, so it holds no raster to list.
    test::writeText(dir.filePath("only.geojson"),
                    R"({"type":"FeatureCollection","features":[]})");
    QVector<QString> paths;
    for (const QString &n : names) paths << dir.filePath(n);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    TempFolder temp;
    rasterCalculator w;
    w.setLayerList(paths);
    // No band references are listed, yet running is still attempted.
    QCOMPARE(w.form().bandTable->rowCount(), 0);
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);
    // Even a constant expression is refused when there is no raster.
    addExpression(w, "1 + 1");
    emit w.form().expressionTable->cellDoubleClicked(0, 0);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QString("Fail to calculate"));
    QVERIFY(temp.files().isEmpty());
  }

  // Twelve rasters, the second with eleven bands: raster 1 band 10 and raster
  // 11 band 0 are both "band(110)". That name is refused; the others work.
  void sharedReferenceNames() {
    test::RasterLayout fixture;
    QVector<QString> paths;
    for (int i = 0; i < 12; ++i) {
      // Raster 1 has eleven bands, so its last band index is 10.
      fixture.bands = i == 1 ? 11 : 1;
      // Every cell of every band of raster i holds i.
      fixture.values.assign(fixture.bands, std::vector<double>(fixture.width * fixture.height, i));
      paths << raster(QString("r%1.tif").arg(i), fixture);
    }
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    TempFolder temp;
    rasterCalculator w;
    w.setLayerList(paths);
    // "band(1" + "10)" and "band(11" + "0)" read the same.
    QCOMPARE(column(w.form().bandTable, 0).count("band(110)"), 2);
    QSignalSpy finished(&w, &rasterCalculator::sig_finish);

    addExpression(w, "\"band(110)\" * 2");
    emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
    QCOMPARE(finished.size(), 0);
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QString("Fail to calculate"));
    QVERIFY(temp.files().isEmpty());

    // "band(100)" is raster 10 band 0, holding 10, and "band(19)" is raster 1 band 9, holding 1,
    // so each of the 15 cells holds 11.
    addExpression(w, "\"band(100)\" + \"band(19)\"");
    emit w.form().expressionTable->cellDoubleClicked(lastRow(w), 0);
    // The prompt count stays at 1, so this run added no message.
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(test::readRaster(finished.first().first().toString()),
             std::vector<double>(15, 10 + 1));
  }
};

ORVO_TEST_MAIN(TestRasterCalculator)
#include "test_rastercalculator.moc"
