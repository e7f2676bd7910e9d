// The input checks of the single-run window: each check's message, colour
// and place in the order, on fixtures built for it.
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <functional>

#include "landuse_ca/changesimulationmodel.h"
#include "landusetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

// Four consistent rasters (5 x 3, codes 1 to 3) and valid parameters; a
// test case changes what it needs before the files are written.
struct Setup {
  RasterLayout start, reference, pg, constraint;
  bool writeStart = true, writeReference = true, writePg = true, writeConstraint = true;
  // checks() cuts the file after writing it, so the Pg raster still opens and only its cell read
  // fails.
  bool truncatePg = false;  // the Pg file keeps its header, loses its cells
  bool hugeStart = false;   // the start is 200000 x 200000 cells over its raster
  // These equal the form's own spin-box defaults, so a case that leaves them alone passes the
  // parameter checks.
  int iterations = 10, neighborSize = 3, stepSize = 400;
  double patchGenerate = 0.9;

  // The defaults give one band of 15 cells holding codes 1, 2 and 3, five cells each; the
  // reference copies it, so every later raster sees the same classes and size.
  Setup() {
    start.values = {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}};
    reference = start;
    pg.type = GDT_Float32;
    pg.bands = 3;
    pg.noData = -1;
    // One Float32 band per start class (three), every value inside 0 to 1; 1.0 itself is allowed,
    // so the bound is inclusive.
    pg.values = {std::vector<double>(15, 0.5), std::vector<double>(15, 0.2),
                 std::vector<double>(15, 1.0)};
    constraint.values = {std::vector<double>(15, 1)};
  }
};
using Change = std::function<void(Setup &)>;

}  // namespace

// Declared so a Change can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Change)

class TestChangeSimulationChecks : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  // Each row holds a Change applied to a fresh Setup, the log lines expected in order (the first
  // letter gives the colour, the rest the message) and the value checkInputs() must return. Where
  // a row's name starts with numbers, they give the check's place in the order.
  void checks_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");  // "E message" error, "W message" warning
    QTest::addColumn<bool>("ok");

    const QString otherProjection = QStringLiteral("EPSG:4326");
    // The refusal of a raster that does not open names it.
    const auto openFailed = [this](const char *name) {
      // The path matches what checks() sets for a raster that is not written, so the message shows
      // the full missing path.
      return QStringList{QStringLiteral("E open failed! ") + dir.filePath(name)};
    };
    // Cell 14 holds code 3 in the default start; making it 4 adds a fourth class while keeping 1,
    // 2 and 3.
    auto extraCode = [](RasterLayout &r) { r.values[0][14] = 4; };

    QTest::newRow("all inputs fit") << Change([](Setup &) {}) << QStringList{} << true;
    // With writeConstraint false and the default width, checks() leaves the constraint path empty,
    // which the checks accept without a message.
    QTest::newRow("no constraint is no check")
        << Change([](Setup &s) { s.writeConstraint = false; }) << QStringList{} << true;

    // Start raster.
    QTest::newRow("1 start does not open")
        << Change([](Setup &s) { s.writeStart = false; }) << openFailed("missing-start.tif")
        << false;
    QTest::newRow("2 start not Byte")
        << Change([](Setup &s) { s.start.type = GDT_UInt16; })
        << QStringList{"E The type of Land Use Data is not GByte!"} << false;
    // Both the type and the band count are wrong, yet only the type message appears: the first
    // error ends the checks.
    QTest::newRow("2 type before band count") << Change([](Setup &s) {
      s.start.type = GDT_Float32;
      s.start.bands = 2;
    }) << QStringList{"E The type of Land Use Data is not GByte!"}
                                              << false;
    QTest::newRow("3 start has two bands")
        << Change([](Setup &s) { s.start.bands = 2; })
        << QStringList{"E The nums of Land Use Data band is error!"} << false;

    QTest::newRow("3 start too large to hold")
        << Change([](Setup &s) { s.hugeStart = true; })
        << QStringList{"E The raster is too large to be read!"} << false;

    // Reference raster.
    QTest::newRow("4 reference does not open") << Change([](Setup &s) { s.writeReference = false; })
                                               << openFailed("missing-reference.tif") << false;
    QTest::newRow("5 reference not Byte")
        << Change([](Setup &s) { s.reference.type = GDT_Int16; })
        << QStringList{"E The type of Land Use Data Reference is not GByte!"} << false;
    QTest::newRow("6 reference has two bands")
        << Change([](Setup &s) { s.reference.bands = 2; })
        << QStringList{"E The nums of Land Use Data Reference band are error!"} << false;
    // A height of 4 needs 20 cells for a width of 5, so the values are padded to keep the file
    // consistent.
    QTest::newRow("7 reference of another height") << Change([](Setup &s) {
      s.reference.height = 4;
      s.reference.values[0].resize(20, 1);
    }) << QStringList{"E The size of land use datas is inconsistent!"}
                                                   << false;
    // Each raster is compared with the one before it, so a reference in
    // another projection also sets the Pg raster apart.
    QTest::newRow("8 reference projection differs: warnings")
        << Change([otherProjection](Setup &s) { s.reference.projection = otherProjection; })
        << QStringList{"W The projection of land use datas is inconsistent!",
                       "W The projection of Pg is inconsistent!"}
        << true;
    QTest::newRow("9 reference has one more class")
        << Change([extraCode](Setup &s) { extraCode(s.reference); })
        << QStringList{"E The nums of land use datas type are inconsistent!"} << false;
    // Pg and constraint follow the reference into the other projection, so each matches the raster
    // before it and only one warning is logged. The extra class goes unreported and the run is
    // accepted.
    QTest::newRow("9 skipped when the projections differ") << Change([=](Setup &s) {
      extraCode(s.reference);
      s.reference.projection = otherProjection;
      s.pg.projection = otherProjection;
      s.constraint.projection = otherProjection;
    }) << QStringList{"W The projection of land use datas is inconsistent!"}
                                                           << true;
    // The reference still has three classes (1, 2 and 4), so check 9 passes and check 10 finds
    // start class 3 missing.
    QTest::newRow("10 reference lacks a start class") << Change([](Setup &s) {
      for (double &v : s.reference.values[0])
        if (v == 3) v = 4;
    }) << QStringList{"E The Types of land use datas are inconsistent!"}
                                                      << false;

    // Growth-probability raster.
    QTest::newRow("11 Pg does not open")
        << Change([](Setup &s) { s.writePg = false; }) << openFailed("missing-pg.tif") << false;
    QTest::newRow("12 Pg of type Float64")
        << Change([](Setup &s) { s.pg.type = GDT_Float64; })
        << QStringList{"E The type of Pg data is not Float!"} << false;
    QTest::newRow("13 Pg band per class")
        << Change([](Setup &s) { s.pg.bands = 2; })
        << QStringList{"E The nums of land use data band are error!"} << false;
    // Cells 0 and 14 hold the no-data value 255; the remaining codes 1 to 6 make six classes, so
    // six Pg bands fit. A count that included 255 would ask for seven.
    QTest::newRow("13 no-data is no class: six classes, six bands") << Change([](Setup &s) {
      s.start.noData = 255;
      s.start.values = {{255, 1, 2, 3, 4, 5, 6, 1, 1, 1, 1, 1, 1, 1, 255}};
      s.reference = s.start;
      s.pg.bands = 6;
    }) << QStringList{} << true;
    QTest::newRow("14 Pg of another width")
        << Change([](Setup &s) { s.pg.width = 6; })
        << QStringList{"E The size of Pg data is inconsistent!"} << false;
    QTest::newRow("15 Pg projection differs: a warning") << Change([otherProjection](Setup &s) {
      s.pg.projection = otherProjection;
      s.constraint.projection = otherProjection;
    }) << QStringList{"W The projection of Pg is inconsistent!"}
                                                         << true;
    QTest::newRow("16 one cell above 1") << Change([](Setup &s) { s.pg.values[0][7] = 1.01; })
                                         << QStringList{"E Pg data is not normalized!"} << false;
    // Cell 0 holds the declared no-data value 9, and it is still judged against the bound of 1.
    QTest::newRow("16 a no-data value above 1 fails") << Change([](Setup &s) {
      s.pg.noData = 9;
      s.pg.values[0][0] = 9;
    }) << QStringList{"E Pg data is not normalized!"} << false;
    QTest::newRow("16 an unreadable Pg band is a read failure")
        << Change([](Setup &s) { s.truncatePg = true; })
        << QStringList{"E The Pg data cannot be read!"} << false;
    // Band 0 gets -1 and band 1 gets 5; the row passes, so only values above 1 in the first band
    // are refused.
    QTest::newRow("16 negative values pass, other bands are not looked at") << Change([](Setup &s) {
      s.pg.values[0][0] = -1;
      s.pg.values[1][0] = 5;
    }) << QStringList{} << true;

    // Constraint raster.
    QTest::newRow("17 constraint does not open") << Change([](Setup &s) {
      // The constraint is not written, and the width of -1 makes checks() name a missing.tif path
      // instead of leaving the field empty.
      s.writeConstraint = false;
      s.constraint.width = -1;
    }) << openFailed("missing.tif") << false;
    QTest::newRow("18 constraint not Byte")
        << Change([](Setup &s) { s.constraint.type = GDT_Float32; })
        << QStringList{"E The type of Constrain data is not GByte!"} << false;
    QTest::newRow("19 constraint has two bands")
        << Change([](Setup &s) { s.constraint.bands = 2; })
        << QStringList{"E The nums of Constrain data band are error!"} << false;
    QTest::newRow("20 constraint of another size")
        << Change([](Setup &s) { s.constraint.height = 2; })
        << QStringList{"E The size of Constrain data is inconsistent!"} << false;
    QTest::newRow("21 constraint projection differs: a warning")
        << Change([otherProjection](Setup &s) { s.constraint.projection = otherProjection; })
        << QStringList{"W The projection of Constrain data is inconsistent!"} << true;
    // The reference differs from the start, Pg (another code) differs from the reference, and the
    // constraint differs from Pg, so each comparison with the raster before it warns.
    QTest::newRow("8 15 21 three warnings in one call")
        << Change([](Setup &s) {
             s.reference.projection = QStringLiteral("EPSG:4326");
             s.pg.projection = QStringLiteral("EPSG:32650");
             s.constraint.projection = QStringLiteral("EPSG:4326");
           })
        << QStringList{"W The projection of land use datas is inconsistent!",
                       "W The projection of Pg is inconsistent!",
                       "W The projection of Constrain data is inconsistent!"}
        << true;
    // Pg shares the reference's projection, so only the reference warns; the earlier warning stays
    // in the log when Pg's value of 2 stops the checks.
    QTest::newRow("warnings stay when an error follows")
        << Change([](Setup &s) {
             s.reference.projection = QStringLiteral("EPSG:4326");
             s.pg.projection = QStringLiteral("EPSG:4326");
             s.pg.values[0][1] = 2;
           })
        << QStringList{"W The projection of land use datas is inconsistent!",
                       "E Pg data is not normalized!"}
        << false;

    // Run parameters (the spin boxes' own ranges keep some of them from the
    // user; the checks still hold for values set by other means).
    QTest::newRow("22 no iterations")
        << Change([](Setup &s) { s.iterations = 0; })
        << QStringList{"E The number of Iterations needs to be greater than 0!"} << false;
    // Zero is both not above 0 and even; only the first message shows, so the lower bound is
    // checked before oddness.
    QTest::newRow("23 neighbourhood 0, before the odd check")
        << Change([](Setup &s) { s.neighborSize = 0; })
        << QStringList{"E The number of Neighbor needs to be greater than 0!"} << false;
    QTest::newRow("24 even neighbourhood")
        << Change([](Setup &s) { s.neighborSize = 4; })
        << QStringList{"E The number of Neighbor needs to be odd!"} << false;
    QTest::newRow("25 patch generate 0")
        << Change([](Setup &s) { s.patchGenerate = 0; })
        << QStringList{"E The number of Patch Generate needs to be greater than 0 less than 1!"}
        << false;
    // Both 0 and 1 are refused, so the allowed range excludes its ends.
    QTest::newRow("25 patch generate 1")
        << Change([](Setup &s) { s.patchGenerate = 1; })
        << QStringList{"E The number of Patch Generate needs to be greater than 0 less than 1!"}
        << false;
    QTest::newRow("26 step size 0")
        << Change([](Setup &s) { s.stepSize = 0; })
        << QStringList{"E The number of Step Size needs to be greater than 0!"} << false;
    // The even neighbourhood would fail check 24, but the Pg open failure comes first and ends the
    // checks, so no parameter message is logged.
    QTest::newRow("parameters are checked only after the rasters pass") << Change([](Setup &s) {
      s.writePg = false;
      s.neighborSize = 4;
    }) << openFailed("missing-pg.tif") << false;
  }

  void checks() {
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    QFETCH(bool, ok);

    Setup s;
    // The case edits the layouts and flags before any file is written, so its changes reach the
    // rasters.
    change(s);
    // A raster that is not written is named by a path where none is.
    auto write = [&](bool wanted, const char *name, const RasterLayout &layout) {
      // makeRaster's return value becomes the field text; an unwritten raster gets a missing-
      // path, which openFailed expects.
      return wanted ? orvo::test::makeRaster(dir.filePath(name), layout)
                    : dir.filePath(QStringLiteral("missing-") + name);
    };
    changeSimulationModel w;
    auto &ui = w.form();
    // lineEdit_2 holds the start raster, lineEdit_5 the reference, lineEdit the Pg raster and
    // lineEdit_3 the constraint.
    ui.lineEdit_2->setText(write(s.writeStart, "start.tif", s.start));
    // The start path is swapped for a virtual raster that makeHugeVrt builds over the written
    // start file.
    if (s.hugeStart)
      ui.lineEdit_2->setText(
          orvo::test::makeHugeVrt(dir.filePath("start.vrt"), ui.lineEdit_2->text()));
    ui.lineEdit_5->setText(write(s.writeReference, "reference.tif", s.reference));
    ui.lineEdit->setText(write(s.writePg, "pg.tif", s.pg));
    if (s.truncatePg) {
      QFile pg(dir.filePath("pg.tif"));
      // 15 cells times 3 bands times 4 bytes of Float32 is 180; taking away 180 and adding back 8
      // shortens the file by 172 bytes.
      QVERIFY(pg.resize(pg.size() - 15 * 3 * 4 + 8));
    }
    // A constraint that is asked for but not written names a missing file.
    ui.lineEdit_3->setText(s.writeConstraint        ? write(true, "constraint.tif", s.constraint)
                           : s.constraint.width < 0 ? dir.filePath("missing.tif")
                                                    : QString());
    // The parameters are set past the spin boxes' ranges where a case needs it.
    ui.spinBox_3->setMinimum(0);
    // The form's minimums are 1 for iterations and step size and 3 for the neighbourhood; without
    // lowering them, setValue would clamp 0 up and the zero cases could not reach the checks. The
    // double spin box already spans 0 to 1.
    ui.spinBox->setMinimum(0);
    ui.spinBox_2->setMinimum(0);
    ui.spinBox_3->setValue(s.iterations);
    ui.spinBox->setValue(s.neighborSize);
    ui.doubleSpinBox->setValue(s.patchGenerate);
    ui.spinBox_2->setValue(s.stepSize);

    // The return value is compared first; the log is read afterwards, so a wrong result is
    // reported before any message mismatch.
    QCOMPARE(w.checkInputs(), ok);

    const QVector<orvo::test::LogLine> lines = orvo::test::logLines(ui.textBrowser);
    // The count is compared before the loop so indexing expected by i stays in range.
    QCOMPARE(lines.size(), expected.size());
    const QRegularExpression stamp(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> "));
    for (int i = 0; i < lines.size(); ++i) {
      const bool warning = expected[i].startsWith(QLatin1Char('W'));
      // Dropping the first two characters removes the "E " or "W " marker and leaves the bare
      // message.
      const QString message = expected[i].mid(2);
      QVERIFY2(stamp.match(lines[i].text).hasMatch(), qPrintable(lines[i].text));
      // The coloured line is followed by the blank after its closing tag.
      QCOMPARE(lines[i].text.mid(23), message + QStringLiteral(". "));
      // Warnings use the orange colour given here and errors pure red.
      QCOMPARE(lines[i].colour, warning ? QColor(0xFF, 0x9C, 0x24) : QColor(0xFF, 0, 0));
    }
  }

  // The checks never touch the window's codes, paths or tables.
  void checksChangeNothingElse() {
    // The start path names a file that does not exist, so the checks stop at the first open;
    // afterwards the path, the code list and the demand table must still be empty.
    changeSimulationModel w;
    w.form().lineEdit_2->setText(dir.filePath("nothing.tif"));
    QVERIFY(!w.checkInputs());
    QVERIFY(w.landUsePath().isEmpty());
    QVERIFY(w.landUseCodes().isEmpty());
    QCOMPARE(w.form().tableWidget_2->columnCount(), 0);
  }
};

ORVO_TEST_MAIN(TestChangeSimulationChecks)
#include "test_changesimulationchecks.moc"
