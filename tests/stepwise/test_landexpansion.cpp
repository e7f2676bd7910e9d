// Land expansion: the rule against a per-cell form with a class list, the
// no-data marker, the written raster's georeference, and the window.
#include <QMap>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <random>

#include "common/gdalutil.h"
#include "stepwise/detectionchangelanduse.h"
#include "stepwise/landexpansion.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using Icon = orvo::Prompt::Icon;
using Cells = std::vector<double>;

// Declaring both types as metatypes lets QTest::addColumn and QFETCH carry the cell vectors and
// the optional no-data value as row data.
Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// The rule cell by cell, with the class list searched linearly.
std::vector<std::uint8_t> perCellRule(const std::vector<std::uint8_t> &prev,
                                      const std::vector<std::uint8_t> &next, double noData,
                                      std::uint8_t marker) {
  // The classes are the distinct values of the subsequent map, in the order they first appear; the
  // no-data value is listed too when a cell holds it, but it can never be marked gained.
  std::vector<int> classes;
  for (const std::uint8_t v : next)
    if (std::find(classes.begin(), classes.end(), v) == classes.end()) classes.push_back(v);
  // A class is gained when at least one cell differs between the maps and holds that class in the
  // subsequent map. A cell equal to the no-data value never counts, so the no-data class is never
  // gained.
  std::vector<bool> gained(classes.size(), false);
  for (size_t c = 0; c < classes.size(); ++c)
    for (size_t i = 0; i < next.size(); ++i)
      if (prev[i] != next[i] && double(next[i]) != noData && next[i] == classes[c]) {
        gained[c] = true;
        break;
      }
  // A changed cell keeps its new class. An unchanged cell becomes the marker when its class was
  // gained elsewhere, and keeps its class otherwise. In the "growth over old class 2" row, cells 1
  // and 4 go from 1 to 2, so class 2 is gained and the old 2 cells 2, 3 and 7 become 255; class 1
  // gained nothing and keeps its cells.
  std::vector<std::uint8_t> out(next.size());
  for (size_t i = 0; i < next.size(); ++i) {
    const bool changed = prev[i] != next[i] && double(next[i]) != noData;
    // Every value of next is in classes, so the index is always in range for gained.
    const size_t c = size_t(std::find(classes.begin(), classes.end(), next[i]) - classes.begin());
    out[i] = changed ? next[i] : (gained[c] ? marker : next[i]);
  }
  return out;
}

// Converts each double to a byte by plain conversion. The rows only hold whole values from 0 to
// 255.
std::vector<std::uint8_t> bytes(const Cells &v) { return {v.begin(), v.end()}; }

// Writes a one-band raster, 5 by 3 by default, that declares noData when it is set. Clearing the
// projection or dropping the geotransform makes the inputs used by the georeference and failure
// cases.
QString map(const QString &path, const Cells &values, std::optional<double> noData,
            bool projection = true, bool geoTransform = true, int width = 5, int height = 3) {
  RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.values = {values};
  layout.noData = noData;
  if (!projection) layout.projection.clear();
  layout.hasGeoTransform = geoTransform;
  return orvo::test::makeRaster(path, layout);
}

}  // namespace

class TestLandExpansion : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  // Each row gives both maps, the subsequent map's declared no-data (the previous map always
  // declares 255), the marker the per-cell form must use, the no-data value the written raster
  // must declare, and the expected cells.
  void rule_data() {
    QTest::addColumn<Cells>("previous");
    QTest::addColumn<Cells>("subsequent");
    QTest::addColumn<std::optional<double>>("noData");
    QTest::addColumn<int>("marker");
    QTest::addColumn<double>("declared");
    QTest::addColumn<Cells>("expected");
    const Cells mixed{1, 1, 2, 3, 3, 1, 2, 2, 3, 1, 1, 1, 2, 2, 3};
    // When nothing changes, no class is gained, so the output equals both maps.
    QTest::newRow("identical maps") << mixed << mixed << std::optional<double>(255) << 255
                                    << 255.0 << mixed;
    const Cells ones(15, 1);
    const Cells block{1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1};
    // Cells that turned from 1 to 2 keep 2. Class 2 existed nowhere before, and every 2 cell is
    // new, so no cell is marked.
    QTest::newRow("new block") << ones << block << std::optional<double>(255) << 255 << 255.0
                               << block;
    // some 1 became 2, nothing became 1: old 2 cells are N, 1 keeps all
    const Cells before{1, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1};
    const Cells grown{1, 2, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("growth over old class 2")
        << before << grown << std::optional<double>(255) << 255 << 255.0
        << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    const Cells swapBefore{1, 1, 2, 1, 1, 1, 1, 2, 1, 2, 1, 1, 1, 3, 1};
    // 1 -> 2 at 0 and 3, 2 -> 1 at 9: both gained, only the swapped keep
    QTest::newRow("swap")
        << swapBefore << Cells{2, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 3, 1} << std::optional<double>(255)
        << 255 << 255.0 << Cells{2, 255, 255, 2, 255, 255, 255, 255, 255, 1, 255, 255, 255, 3, 255};
    // no-data cells of the subsequent map are never changed and stay 255
    const Cells withNoData{255, 255, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 255, 1};
    QTest::newRow("N = 255") << before << withNoData << std::optional<double>(255) << 255 << 255.0
                             << Cells{255, 255, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 255, 1};
    // An N that is no byte value matches no cell; its low byte (255 for -1,
    // 2 for 258) could be a class, so the marker is a byte neither map holds.
    QTest::newRow("N = -1") << before << grown << std::optional<double>(-1) << 255 << 255.0
                            << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    // Class 255 is present, so 255 cannot be the marker. The largest byte neither map holds is
    // 254, and the written raster declares 254.
    QTest::newRow("N = -1, class 255")
        << Cells{1, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 255}
        << Cells{1, 2, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 255} << std::optional<double>(-1) << 254
        << 254.0 << Cells{1, 2, 254, 254, 2, 1, 1, 254, 1, 1, 1, 1, 1, 1, 255};
    // A no-data value of 258 is checked as a double, so no byte cell equals it; marking still uses
    // 255.
    QTest::newRow("N = 258") << before << grown << std::optional<double>(258) << 255 << 255.0
                             << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("N = 2.5") << before << grown << std::optional<double>(2.5) << 255 << 255.0
                             << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    // without a usable N the marker is the largest byte neither map holds
    QTest::newRow("no declared no-data")
        << before << grown << std::optional<double>() << 255 << 255.0
        << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    // the previous map's own no-data plays no part: 255 -> 1 is a change
    QTest::newRow("no declared no-data, 255 taken")
        << Cells{255, 1, 2, 2, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1}
        << Cells{1, 2, 2, 2, 2, 1, 1, 2, 1, 1, 1, 1, 1, 1, 254} << std::optional<double>() << 253
        << 253.0 << Cells{1, 2, 253, 253, 2, 253, 253, 253, 253, 253, 253, 253, 253, 253, 254};
    // No cell compares equal to NaN, so every changed cell counts, as with an undeclared value.
    QTest::newRow("N = NaN") << before << grown << std::optional<double>(std::nan("")) << 255
                             << 255.0 << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
    // A value of 1e12 is far outside the byte range, so the result is the same as for 258.
    QTest::newRow("N past the int range")
        << before << grown << std::optional<double>(1e12) << 255 << 255.0
        << Cells{1, 2, 255, 255, 2, 1, 1, 255, 1, 1, 1, 1, 1, 1, 1};
  }

  // The written raster against the expected cells and the per-cell form.
  void rule() {
    // The same row is checked three ways: the written raster against the expected cells, the
    // per-cell form against them, and the declared no-data of the band.
    QFETCH(Cells, previous);
    QFETCH(Cells, subsequent);
    QFETCH(std::optional<double>, noData);
    QFETCH(int, marker);
    QFETCH(double, declared);
    QFETCH(Cells, expected);
    // Every row writes into the one shared temporary folder, so the tag, with spaces turned into
    // underscores, keeps each row's files apart.
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_');
    const QString prev = map(dir.filePath(tag + "_p.tif"), previous, 255);
    const QString next = map(dir.filePath(tag + "_s.tif"), subsequent, noData);
    const QString out = dir.filePath(tag + "_out.tif");
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    // A null parent is passed. An empty message list shows that a run which succeeds opens no box.
    QVERIFY(orvo::extractLandExpansion(nullptr, prev, next, out));
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(orvo::test::readRaster(out), expected);

    // A missing no-data value is compared as kUnsetNoData, the same value the engine test below
    // passes for an undeclared one.
    const double compared = noData ? *noData : orvo::kUnsetNoData;
    QCOMPARE(perCellRule(bytes(previous), bytes(subsequent), compared, std::uint8_t(marker)),
             bytes(expected));

    // The output is one Byte band, and it always declares a no-data value equal to the marker.
    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    QCOMPARE(ds->GetRasterCount(), 1);
    GDALRasterBand *band = ds->GetRasterBand(1);
    QCOMPARE(band->GetRasterDataType(), GDT_Byte);
    QVERIFY(orvo::hasNoData(band));
    QCOMPARE(band->GetNoDataValue(), declared);
  }

  // The two passes with a lookup table give the per-cell form, byte for byte.
  void ruleMatchesPerCellForm() {
    // The fixed seed gives a 300 by 200 grid of classes 0 to 6. About one cell in ten is redrawn,
    // and a redraw may pick the class it already had.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> cls(0, 6);
    std::bernoulli_distribution flip(0.1);
    const size_t n = 300 * 200;
    std::vector<std::uint8_t> prev(n), next(n);
    for (size_t i = 0; i < n; ++i) {
      prev[i] = std::uint8_t(cls(gen));
      next[i] = flip(gen) ? std::uint8_t(cls(gen)) : prev[i];
    }
    // The no-data values include classes that are present (0, 3, 6) and values outside the byte
    // range. The per-cell form is run with the same marker, 200, for each of them.
    for (const double nd : {0.0, 3.0, 6.0, -1.0, 255.0, orvo::kUnsetNoData}) {
      std::vector<std::uint8_t> out(n);
      orvo::applyLandExpansionRule(prev.data(), next.data(), std::int64_t(n), nd, 200, out.data());
      QCOMPARE(out, perCellRule(prev, next, nd, 200));
      // written over the previous grid, as the file routine does
      std::vector<std::uint8_t> inPlace = prev;
      // The output pointer is the same as the previous grid. Since the result must still match,
      // the rule cannot depend on reading a previous cell after its output cell has been written.
      orvo::applyLandExpansionRule(inPlace.data(), next.data(), std::int64_t(n), nd, 200,
                                   inPlace.data());
      QCOMPARE(inPlace, out);
    }
  }

  void allByteValuesLeaveNoMarker() {
    // With all 256 byte values present, there is no free byte left to use as a marker.
    bool present[256];
    std::fill(std::begin(present), std::end(present), true);
    QVERIFY(!orvo::expansionNoData(orvo::kUnsetNoData, present).ok);
    // A declared no-data of 255 can serve as the marker itself, so no free byte is needed. An
    // unset value or -1 is not a byte, so both fail.
    QVERIFY(orvo::expansionNoData(255.0, present).ok);  // a byte value needs no free byte
    QVERIFY(!orvo::expansionNoData(-1.0, present).ok);
    // The 16 by 16 maps hold each byte value once and declare no no-data, so the file routine must
    // refuse with one box and write no file.
    Cells all(256);
    std::iota(all.begin(), all.end(), 0.0);
    const QString prev = map(dir.filePath("all_p.tif"), all, std::nullopt, true, true, 16, 16);
    const QString next = map(dir.filePath("all_s.tif"), all, std::nullopt, true, true, 16, 16);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QVERIFY(!orvo::extractLandExpansion(nullptr, prev, next, dir.filePath("all_out.tif")));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text, QString("The land-use data is invalid!"));
    QVERIFY(!QFile::exists(dir.filePath("all_out.tif")));
  }

  // The projected row expects the layout's origin. The other row expects 90, the value worked out
  // in its comment.
  void georeference_data() {
    QTest::addColumn<bool>("projection");
    QTest::addColumn<double>("originY");
    QTest::newRow("projected") << true << 4000000.0;
    QTest::newRow("no projection") << false << 90.0;  // -(3 rows * -30)
  }

  void georeference() {
    QFETCH(bool, projection);
    QFETCH(double, originY);
    const Cells v(15, 1);
    const QString prev = map(dir.filePath("geo_p.tif"), v, 255, projection);
    // The subsequent map gets the opposite projection setting. A matching projection string then
    // shows that the output follows the previous map alone.
    const QString next = map(dir.filePath("geo_s.tif"), v, 255, !projection);
    const QString out = dir.filePath(QString("geo_%1.tif").arg(projection));
    QVERIFY(orvo::extractLandExpansion(nullptr, prev, next, out));
    orvo::GdalDatasetPtr src = orvo::openRaster(prev);
    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    QCOMPARE(gt[0], 500000.0);
    QCOMPARE(gt[1], 30.0);
    QCOMPARE(gt[3], originY);
    QCOMPARE(gt[5], -30.0);
    QCOMPARE(QString(ds->GetProjectionRef()), QString(src->GetProjectionRef()));
  }

  // Failures before and after the output: a box over the parent, no file.
  void failures_data() {
    // Each row gives the three paths and the one message text expected.
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("subsequent");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("message");
    const Cells v(15, 1);
    const QString good = map(dir.filePath("f_good.tif"), v, 255);
    const QString wide = map(dir.filePath("f_wide.tif"), Cells(18, 1), 255, true, true, 6, 3);
    // This raster has neither a projection nor a geotransform. As the previous map it must trigger
    // the geotransform refusal.
    const QString bare = map(dir.filePath("f_bare.tif"), v, 255, false, false);
    QTest::newRow("missing previous") << dir.filePath("none.tif") << good << dir.filePath("f1.tif")
                                      << "The land-use data is invalid!";
    QTest::newRow("empty subsequent") << good << QString() << dir.filePath("f2.tif")
                                      << "The land-use data is invalid!";
    QTest::newRow("size mismatch") << good << wide << dir.filePath("f3.tif")
                                   << "Mismatch of land-use data!";
    QTest::newRow("no geotransform") << bare << good << dir.filePath("f4.tif")
                                     << "The previous land-use data has no geotransform!";
    // The refusal says why the file cannot be created.
    QTest::newRow("output not created")
        << good << good << dir.filePath("no/such/dir/f5.tif")
        << "The land-expansion raster cannot be created! The file " +
               dir.filePath("no/such/dir/f5.tif") + " could not be written: its folder " +
               dir.filePath("no/such/dir") + " does not exist!";
    // A plain text file stands where the output's folder should be.
    const QString plain = orvo::test::writeText(dir.filePath("f_plain.txt"), "not a folder");
    QTest::newRow("output under a file")
        << good << good << plain + "/f7.tif"
        << "The land-expansion raster cannot be created! The file " + plain +
               "/f7.tif could not be written: " + plain + " is a file, not a folder!";
    // The VRT built over the good map is too large to be read, so the refusal comes before any
    // cell is read.
    const QString huge = orvo::test::makeHugeVrt(dir.filePath("f_huge.vrt"), good);
    QTest::newRow("too large to hold") << huge << huge << dir.filePath("f6.tif")
                                       << "The land-use data is too large to be read!";
  }

  // Every failure shows exactly one Critical box titled "error", shown with the given parent, and
  // leaves no output file.
  void failures() {
    QFETCH(QString, previous);
    QFETCH(QString, subsequent);
    QFETCH(QString, output);
    QFETCH(QString, message);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QWidget parent;
    QVERIFY(!orvo::extractLandExpansion(&parent, previous, subsequent, output));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, Icon::Critical);
    QCOMPARE(p.messages[0].title, QString("error"));
    QCOMPARE(p.messages[0].text, message);
    QVERIFY(p.messages[0].hadParent);
    QVERIFY(!QFile::exists(output));
  }

  // An output that is one of the two maps: the engine refuses it with one box
  // before reading, the window's save dialog refuses it too; the map stays.
  void outputThatIsAMap_data() {
    // which is the map that must stay untouched; spelling is how the output names it: directly,
    // through "..", or through a symbolic link to the previous map.
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("spelling");
    QTest::newRow("previous map") << "o_prev.tif" << "o_prev.tif";
    QTest::newRow("subsequent map") << "o_next.tif" << "o_next.tif";
    QTest::newRow("subsequent map through ..") << "o_next.tif" << "o_sub/../o_next.tif";
    QTest::newRow("previous map through a link") << "o_prev.tif" << "o_link.tif";
  }
  void outputThatIsAMap() {
    QFETCH(QString, which);
    QFETCH(QString, spelling);
    const QString prev = map(dir.filePath("o_prev.tif"), Cells(15, 1), 255);
    const QString next = map(dir.filePath("o_next.tif"), Cells(15, 2), 255);
    QDir(dir.path()).mkpath("o_sub");
    // The link points to the previous map, so the engine must resolve links, not just compare path
    // strings.
    QFile::link(prev, dir.filePath("o_link.tif"));
    const QString output = dir.filePath(spelling);
    // The map's bytes are kept so the test can show afterwards that it was not rewritten.
    const QByteArray before = orvo::test::readAll(dir.filePath(which));
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QWidget parent;
    QVERIFY(!orvo::extractLandExpansion(&parent, prev, next, output));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("error"));
    // Only part of the text is checked, because the full message includes the path as it was
    // spelled.
    QVERIFY2(p.messages[0].text.contains("would replace the input"),
             qPrintable(p.messages[0].text));
    QCOMPARE(orvo::test::readAll(dir.filePath(which)), before);

    detectionChangeLandUse w;
    // The answers are queued in order: the previous map, the subsequent map, a valid first output,
    // and then the output that names a map.
    p.files << prev << next << dir.filePath("o_first.tif") << output;
    w.form().pushButton->click();
    w.form().pushButton_2->click();
    w.form().pushButton_3->click();
    p.messages.clear();
    // The second output pick names an input map. It must show exactly one box and keep the output
    // chosen before.
    w.form().pushButton_3->click();
    QCOMPARE(p.messages.size(), 1);
    QVERIFY(p.messages[0].text.contains("would replace the input"));
    QCOMPARE(w.form().lineEdit_3->text(), dir.filePath("o_first.tif"));
  }

  // An output named like a part of a shapefile that no map is (the user
  // agreed to replace that file) replaces that file alone: the other parts
  // stay.
  void outputBesideAShapefile_data() {
    // Only the chosen part is replaced; the loop below keeps the bytes of the other parts.
    QTest::addColumn<QString>("part");
    QTest::newRow("table") << "dbf";
    QTest::newRow("index") << "shx";
  }
  void outputBesideAShapefile() {
    QFETCH(QString, part);
    QTemporaryDir caseDir;
    const QString prev = map(caseDir.filePath("prev.tif"), Cells(15, 1), 255);
    const QString next = map(caseDir.filePath("next.tif"), Cells(15, 2), 255);
    const QString roads = orvo::test::makeShapefile(
        caseDir.filePath("roads.shp"), wkbLineString, {{QStringLiteral("name"), OFTString, 8}},
        {{"LINESTRING (500010 3999990,500100 3999950)", {"main"}}});
    QVERIFY(!roads.isEmpty());
    QMap<QString, QByteArray> parts;
    for (const QString &ext : QStringList{"shp", "shx", "dbf", "prj"})
      if (ext != part) parts[ext] = orvo::test::readAll(caseDir.filePath("roads." + ext));
    const QString output = caseDir.filePath("roads." + part);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    // Writing over roads.dbf or roads.shx must succeed silently and produce a readable raster of
    // 15 cells.
    QVERIFY(orvo::extractLandExpansion(nullptr, prev, next, output));
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(orvo::test::readRaster(output).size(), size_t(15));
    for (auto it = parts.cbegin(); it != parts.cend(); ++it)
      QVERIFY2(orvo::test::readAll(caseDir.filePath("roads." + it.key())) == it.value(),
               qPrintable(it.key()));
  }

  void windowForm() {
    detectionChangeLandUse w;
    QCOMPARE(w.objectName(), QString("detectionChangeLandUse"));
    QCOMPARE(w.windowTitle(), QString("Extract Land Expansion"));
    QCOMPARE(w.size(), QSize(600, 335));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    auto &ui = w.form();
    QVERIFY(ui.lineEdit->isReadOnly());
    QVERIFY(!ui.lineEdit_2->isReadOnly());
    QVERIFY(!ui.lineEdit_3->isReadOnly());
    // Weight 75 is Qt's bold weight.
    QCOMPARE(ui.label_4->font().weight(), 75);
    QVERIFY(ui.label_4->wordWrap());
    QCOMPARE(ui.groupBox->title(), QString("Land-Use Data"));
    QCOMPARE(ui.groupBox_2->title(), QString("Output Path"));
    QCOMPARE(ui.label->text(), QString("Previous land-use data"));
    QCOMPARE(ui.label_2->text(), QString("Subsequent land-use data"));
    QCOMPARE(ui.pushButton_4->text(), QString("Run"));
    QCOMPARE(ui.pushButton->font().family(), QString("Times New Roman"));
  }

  void pickers() {
    RasterLayout floats;
    floats.type = GDT_Float32;
    // A Float32 raster, used to check that the picker refuses a map that is not Byte.
    const QString f = orvo::test::makeRaster(dir.filePath("p_float.tif"), floats);
    const QString good = map(dir.filePath("p_good.tif"), Cells(15, 1), 255);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    detectionChangeLandUse w;
    p.files << good;
    w.form().pushButton->click();
    QCOMPARE(w.form().lineEdit->text(), good);
    QCOMPARE(w.previousPath(), good);
    // Nothing is queued for this click, so the dialog returns no file and the previous choice
    // stays.
    w.form().pushButton->click();  // cancelled
    p.files << f;
    w.form().pushButton_2->click();  // not Byte
    // Neither refusal touches the previous map's field or path, and the subsequent path stays
    // empty.
    QCOMPARE(w.form().lineEdit->text(), good);
    QCOMPARE(w.previousPath(), good);
    QVERIFY(w.subsequentPath().isEmpty());
    QStringList shown;
    for (const auto &m : p.messages) {
      QCOMPARE(m.icon, Icon::Critical);
      QCOMPARE(m.title, QString("error"));
      QVERIFY(m.hadParent);
      shown << m.text;
    }
    // Exactly these two boxes appear, in this order, each Critical, titled "error" and shown with
    // a parent.
    QCOMPARE(shown, (QStringList{"The Layer is Invalid!", "The land-use data is invalid!"}));
    // Each of the three raster picks opened a dialog with the same caption.
    QCOMPARE(p.fileCaptions, (QStringList{"Open raster file", "Open raster file", "Open raster file"}));
    p.files << dir.filePath("x.tif");
    w.form().pushButton_3->click();
    QCOMPARE(w.form().lineEdit_3->text(), dir.filePath("x.tif"));
    w.form().pushButton_3->click();  // cancelled: unchanged
    QCOMPARE(w.form().lineEdit_3->text(), dir.filePath("x.tif"));
  }

  // Run's checks, the remembered paths, and a success that reports and closes.
  void run() {
    const QString prev = map(dir.filePath("r_p.tif"), Cells(15, 1), 255);
    const QString next = map(dir.filePath("r_s.tif"), Cells(15, 2), 255);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    // The window is created on the heap and watched through QPointer, because a successful run
    // closes it and WA_DeleteOnClose deletes it.
    QPointer<detectionChangeLandUse> w = new detectionChangeLandUse(nullptr);
    w->show();
    QSignalSpy finished(w.data(), &detectionChangeLandUse::sig_finished);
    auto &ui = w->form();
    auto runShows = [&](const QString &text) {
      p.messages.clear();
      ui.pushButton_4->click();
      QCOMPARE(p.messages.size(), 1);
      QCOMPARE(p.messages[0].text, text);
    };
    // The checks run in order: the land-use maps first, then the output path, then whether the
    // maps can be read.
    runShows("The land-use data is empty!");
    p.files << prev;
    ui.pushButton->click();
    ui.lineEdit_2->setText(next);  // typed, not picked
    runShows("The output path is empty!");
    const QString out = dir.filePath("r_out.tif");
    ui.lineEdit_3->setText(out);
    // The typed subsequent path is not taken as a picked map, so Run reports invalid data. No file
    // is written, no sig_finished is emitted, and the window stays open.
    runShows("The land-use data is invalid!");
    QVERIFY(!QFile::exists(out));
    QVERIFY(finished.isEmpty());
    QVERIFY(w->isVisible());

    p.files << next;
    ui.pushButton_2->click();
    p.messages.clear();
    ui.pushButton_4->click();
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toString(), out);
    // Every cell changed from 1 to 2, so each keeps its new class and none is marked.
    QCOMPARE(orvo::test::readRaster(out), Cells(15, 2));
    // Processing the deferred delete that the close posted must destroy the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
  }

  // The README tour on the sample county; with ORVO_SCREENSHOT_DIR set a
  // picture of the window is kept.
  void sampleCounty() {
    const QString sample = orvo::test::sourceDir() + "/data/sample/";
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    QPointer<detectionChangeLandUse> w = new detectionChangeLandUse(nullptr);
    const QString out = dir.filePath("sample_expansion.tif");
    // The queued answers fill the previous map, the subsequent map and the output, in that order.
    p.files << sample + "landuse_2010.tif" << sample + "landuse_2020.tif" << out;
    w->form().pushButton->click();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    if (qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR")) {
      w->show();
      QVERIFY(QTest::qWaitForWindowExposed(w.data()));
      w->grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/land_expansion.png");
    }
    w->form().pushButton_4->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    const Cells got = orvo::test::readRaster(out);
    // The sample output must match the per-cell form with no-data and marker both set to 255, byte
    // for byte.
    const std::vector<std::uint8_t> expected =
        perCellRule(bytes(orvo::test::readRaster(sample + "landuse_2010.tif")),
                    bytes(orvo::test::readRaster(sample + "landuse_2020.tif")), 255, 255);
    QCOMPARE(bytes(got), expected);
    // Class 5 appears in the output, so some cells became that class between the maps.
    QVERIFY(std::count(got.begin(), got.end(), 5.0) > 0);  // new built-up land
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
  }
};

// The test main macro, also used by the other test files, runs this test class.
ORVO_TEST_MAIN(TestLandExpansion)
#include "test_landexpansion.moc"
