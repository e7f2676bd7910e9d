// The density CA parameter editor: the raster tests behind its pickers, the
// demand summed from the reference raster, its two OK checks and the saved
// file.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "parameters/densityrasterchecks.h"
#include "parameters/setdensitymodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using orvo::test::RasterLayout;
using Icon = orvo::Prompt::Icon;

// Registers RasterLayout with Qt's meta-type system so it can be a QTest data column and be read
// back with QFETCH.
Q_DECLARE_METATYPE(RasterLayout)

namespace {

// Members are built in declaration order, so the scripted prompt and its guard exist before the
// editor is built, and `ui` and `finished` can refer to `w` only because they are declared after
// it; reordering these fields would break that.
struct DensitySession {
  orvo::test::ScriptedPrompt p;
  orvo::test::ScopedPrompt guard{&p};
  setDensityModelParas w;
  Ui::setDensityModelParas &ui = w.form();
  QSignalSpy finished{&w, &setDensityModelParas::sig_finished};

  // Queues `path` as the answer to the next file dialog, then clicks. A click with nothing queued
  // is how the tests cancel a dialog, as in cancelledPickers.
  void pick(QPushButton *button, const QString &path) {
    p.files << path;
    button->click();
  }
};

// Builds a one-band 3 x 2 raster. `values` is row-major, so {a, b, c, d, e, f} puts a, b, c in the
// top row; totalDensityAddsColumnByColumn relies on this.
RasterLayout floats(std::vector<double> values, GDALDataType type = GDT_Float32) {
  RasterLayout r;
  r.width = 3;
  r.height = 2;
  r.type = type;
  r.values = {std::move(values)};
  return r;
}

// Used both as a cell value and as a no-data marker, the case where an equality test against the
// marker cannot find the cells.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

class TestSetDensityModelParas : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Paths to valid inputs made once in initTestCase and shared by every test that needs a complete
  // editor.
  QString density, reference, state;

  // An empty returned path means the raster could not be written, which initTestCase checks.
  QString raster(const QString &name, const RasterLayout &layout) {
    return orvo::test::makeRaster(dir.filePath(name), layout);
  }

 private slots:
  void initTestCase() {
    density = raster("density.tif", floats({0.5, 1, 2, 3, 0, 0}));
    // Only 1.5 and 2.5 are valid cells, so the demand summed from this reference is 4, as
    // savedFileMatchesTheGoldenFile checks.
    RasterLayout ref = floats({1.5, -9, 2.5, -9, -9, -9});
    ref.noData = -9;
    reference = raster("reference.tif", ref);
    RasterLayout st;
    // Holds only 1, 2 and the no-data 255, so it passes the state check in densityState.
    st.values = {{1, 2, 2, 255, 1, 1, 2, 255, 1, 1, 1, 1, 2, 2, 2}};
    st.noData = 255;
    state = raster("state.tif", st);
    QVERIFY(!density.isEmpty() && !reference.isEmpty() && !state.isEmpty());
  }

  // Default widget states and ranges that the saved file and the OK checks depend on.
  void form() {
    DensitySession s;
    QCOMPARE(s.w.windowTitle(), QString("Set Density Model Paras"));
    QCOMPARE(s.w.size(), QSize(748, 579));
    QVERIFY(!s.w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!s.w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!s.ui.spinBox->isEnabled());
    QCOMPARE(s.ui.spinBox->value(), 10);
    QVERIFY(!s.ui.pushButton_4->isEnabled());
    QVERIFY(!s.ui.lineEdit_5->isReadOnly());
    QVERIFY(s.ui.lineEdit->isReadOnly());
    QCOMPARE(s.ui.spinBox_2->value(), 3);
    QCOMPARE(s.ui.doubleSpinBox->value(), 100000.0);
    QCOMPARE(s.ui.doubleSpinBox->maximum(), 1e16);
    QCOMPARE(s.ui.doubleSpinBox->decimals(), 2);
    QCOMPARE(s.ui.spinBox_3->value(), 1);
    QCOMPARE(s.ui.doubleSpinBox_2->value(), 0.005);
    QCOMPARE(s.ui.doubleSpinBox_2->decimals(), 3);
    s.w.show();
    // Cancel hides the editor without emitting sig_finished.
    s.ui.pushButton_7->click();  // Cancel
    QVERIFY(!s.w.isVisible());
    QCOMPARE(s.finished.size(), 0);
  }

  // The expected codes are GDAL's GDALDataType values: 6 for Float32, 7 for Float64 and 1 for
  // Byte. A raster with more than one band gives -1.
  void densityDataType_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<int>("type");
    RasterLayout twoBands = floats({1, 2, 3, 4, 5, 6});
    twoBands.bands = 2;
    QTest::newRow("Float32") << floats({1, 2, 3, 4, 5, 6}) << 6;
    QTest::newRow("Float64") << floats({1, 2, 3, 4, 5, 6}, GDT_Float64) << 7;
    QTest::newRow("Byte") << floats({1, 2, 3, 4, 5, 6}, GDT_Byte) << 1;
    QTest::newRow("two Float32 bands") << twoBands << -1;
  }
  void densityDataType() {
    QFETCH(RasterLayout, layout);
    QFETCH(int, type);
    const QString path = raster("type.tif", layout);
    QCOMPARE(orvo::parameters::densityDataType(path), type);
    // The two density pickers take only the one-band reals.
    for (const bool asReference : {false, true}) {
      DensitySession s;
      s.pick(asReference ? s.ui.pushButton_2 : s.ui.pushButton, path);
      // densityDataType reports Byte as 1, but the pickers accept only the two real types.
      const bool taken = type == 6 || type == 7;
      // A rejected pick stores no path and shows no text. The density picker is expected to fill
      // lineEdit, and the reference picker lineEdit_2.
      QCOMPARE((asReference ? s.w.referencePath() : s.w.densityPath()).isEmpty(), !taken);
      QCOMPARE((asReference ? s.ui.lineEdit_2 : s.ui.lineEdit)->text().isEmpty(), !taken);
      if (taken) {
        QVERIFY(s.p.messages.isEmpty());
        continue;
      }
      QCOMPARE(s.p.messages.size(), 1);
      QCOMPARE(s.p.messages[0].icon, Icon::Critical);
      QCOMPARE(s.p.messages[0].title, QString("error"));
      QCOMPARE(s.p.messages[0].text, QString("The density data is invalid!"));
      QVERIFY(s.p.messages[0].hadParent);
    }
    // A file that cannot be opened gives the same -1 as a multi-band raster.
    QCOMPARE(orvo::parameters::densityDataType(dir.filePath("missing.tif")), -1);
  }

  // No-data cells are skipped. 1.5 + 2.5 gives 4. With NaN as no-data, 1.5 + 2.5 + 1 gives 5. The
  // infinite cell is left out, so 1 + 2 gives 3. A raster without a geotransform sums to 0.
  void totalDensity_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<double>("sum");
    RasterLayout withNoData = floats({1.5, -9, 2.5, -9, -9, -9});
    withNoData.noData = -9;
    RasterLayout noGeoTransform = withNoData;
    noGeoTransform.hasGeoTransform = false;
    RasterLayout nanNoData = floats({1.5, kNaN, 2.5, kNaN, 1, kNaN});
    nanNoData.noData = kNaN;
    RasterLayout infinite = floats({1, std::numeric_limits<double>::infinity(), 2, 0, 0, 0});
    QTest::newRow("1.5, 2.5 and no-data") << withNoData << 4.0;
    QTest::newRow("no geotransform") << noGeoTransform << 0.0;
    QTest::newRow("NaN no-data") << nanNoData << 5.0;
    QTest::newRow("infinite cell") << infinite << 3.0;
    QTest::newRow("Float64 without no-data") << floats({1, 2, 3, 4, 5, 6.25}, GDT_Float64) << 21.25;
  }
  void totalDensity() {
    QFETCH(RasterLayout, layout);
    QFETCH(double, sum);
    const QString path = raster("sum.tif", layout);
    QCOMPARE(orvo::parameters::totalDensity(path), sum);
    // Picking the raster as reference sets "Density Demand".
    DensitySession s;
    s.pick(s.ui.pushButton_2, path);
    // The reference picker copies the summed demand into doubleSpinBox, so a wrong sum shows up in
    // the form as well.
    QCOMPARE(s.ui.doubleSpinBox->value(), sum);
  }

  // The sum runs column by column: the order shows in the last bits.
  void totalDensityAddsColumnByColumn() {
    RasterLayout r64 = floats({1e16, 1, 1, -1e16, 1, 1}, GDT_Float64);
    const QString path64 = raster("order64.tif", r64);
    // Columns: (1e16 + -1e16) + (1 + 1) + (1 + 1) = 4; rows first would lose the ones.
    QCOMPARE(orvo::parameters::totalDensity(path64), 4.0);
    // A raster that does not open sums to 0 rather than failing.
    QCOMPARE(orvo::parameters::totalDensity(dir.filePath("missing.tif")), 0.0);
  }

  // The accepted form is a one-band Byte raster holding only 1 and 2 besides its no-data value. A
  // 0 passes only when it is the no-data value.
  void densityState_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<int>("result");
    RasterLayout valid = floats({1, 2, 255, 2, 1, 255}, GDT_Byte);
    valid.noData = 255;
    RasterLayout strayZero = valid;
    // Sets the fifth cell to 0 while no-data stays 255, which makes the raster invalid.
    strayZero.values[0][4] = 0;
    RasterLayout zeroNoData = floats({1, 0, 2, 0, 0, 1}, GDT_Byte);
    zeroNoData.noData = 0;
    RasterLayout three = valid;
    three.values[0][5] = 3;
    RasterLayout twoBands = valid;
    twoBands.bands = 2;
    twoBands.values = {valid.values[0], valid.values[0]};
    RasterLayout noNoData = floats({1, 2, 1, 2, 1, 2}, GDT_Byte);
    QTest::newRow("1, 2 and no-data") << valid << 1;
    QTest::newRow("1 and 2 without no-data") << noNoData << 1;
    QTest::newRow("0 as no-data") << zeroNoData << 1;
    QTest::newRow("a stray 0") << strayZero << -1;
    QTest::newRow("a 3") << three << -1;
    QTest::newRow("Float32") << floats({1, 2, 1, 2, 1, 2}) << -1;
    QTest::newRow("two bands") << twoBands << -1;
  }
  void densityState() {
    QFETCH(RasterLayout, layout);
    QFETCH(int, result);
    const QString path = raster("state_case.tif", layout);
    QCOMPARE(orvo::parameters::checkDensityStateData(path), result);
    DensitySession s;
    // A valid state is picked first, so a rejected second pick can be seen to keep it.
    s.pick(s.ui.pushButton_3, state);
    s.pick(s.ui.pushButton_3, path);
    if (result == 1) {
      QCOMPARE(s.w.statePath(), path);
      QVERIFY(s.p.messages.isEmpty());
      return;
    }
    QCOMPARE(s.w.statePath(), state);  // the previous choice stays
    QCOMPARE(s.ui.lineEdit_3->text(), state);
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].text, QString("The land-use data is invalid!"));
    QCOMPARE(s.p.messages[0].title, QString("error"));
  }
  // A parameter file path that is the density raster is refused after the
  // dialog with one box; the raster stays.
  void saveOverTheDensity() {
    // The refusal is checked on a copy, whose bytes are compared afterwards, so the shared density
    // raster is never at risk.
    const QString copy = dir.filePath("density_copy.tif");
    QFile::remove(copy);
    QVERIFY(QFile::copy(density, copy));
    const QByteArray before = orvo::test::readAll(copy);
    DensitySession s;
    s.pick(s.ui.pushButton, copy);
    s.pick(s.ui.pushButton_2, reference);
    s.pick(s.ui.pushButton_3, state);
    // Only the messages raised by the save are passed to expectRefusedOverInput.
    s.p.messages.clear();
    s.pick(s.ui.pushButton_6, copy);
    orvo::test::expectRefusedOverInput(s.p, copy, before);
    QCOMPARE(s.finished.size(), 0);
  }

  // A file that cannot be written is reported with its cause; the editor
  // stays open without a signal.
  void failedSaveSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedSaveSaysWhy() {
    QTemporaryDir out;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "density.xml");
    // unwritableTarget returns an empty path when it cannot make a location this user is unable to
    // write.
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    DensitySession s;
    s.w.show();
    s.pick(s.ui.pushButton, density);
    s.pick(s.ui.pushButton_2, reference);
    s.pick(s.ui.pushButton_3, state);
    s.pick(s.ui.pushButton_6, t.path);
    orvo::test::expectNotWritten(s.p, "The parameter file", t);
    QCOMPARE(s.finished.size(), 0);
    QVERIFY(s.w.isVisible());
  }

  // Pressing OK with no density, then with density only, then with density and reference gives the
  // messages below. A missing reference is reported as density data, and the state is checked
  // last.
  void okChecksInOrder() {
    DensitySession s;
    s.ui.pushButton_6->click();
    s.pick(s.ui.pushButton, density);
    s.ui.pushButton_6->click();
    s.pick(s.ui.pushButton_2, reference);
    s.ui.pushButton_6->click();
    QCOMPARE(s.p.messages.size(), 3);
    QCOMPARE(s.p.messages[0].text, QString("Please check the density data!"));
    QCOMPARE(s.p.messages[1].text, QString("Please check the density data!"));
    QCOMPARE(s.p.messages[2].text, QString("Please check the density state data!"));
    for (const auto &m : s.p.messages) {
      QCOMPARE(m.icon, Icon::Critical);
      QCOMPARE(m.title, QString("error"));
      QVERIFY(m.hadParent);
    }
    // Only the two picks opened file dialogs, because OK never got as far as its save dialog.
    QCOMPARE(s.p.fileCaptions.size(), 2);  // no save dialog
    QCOMPARE(s.finished.size(), 0);
  }

  void savedFileMatchesTheGoldenFile() {
    DensitySession s;
    s.w.show();
    s.pick(s.ui.pushButton, density);
    s.pick(s.ui.pushButton_2, reference);
    QCOMPARE(s.ui.doubleSpinBox->value(), 4.0);
    s.pick(s.ui.pushButton_3, state);
    s.pick(s.ui.pushButton_5, dir.filePath("border.shp"));
    QCOMPARE(s.p.fileCaptions.last(), QString("Open vector file"));
    QCOMPARE(s.ui.lineEdit_5->text(), dir.filePath("border.shp"));
    s.ui.spinBox_2->setValue(5);
    // The largest value doubleSpinBox allows, so the golden file records how a demand of this size
    // is written.
    s.ui.doubleSpinBox->setValue(1e16);
    s.ui.spinBox_3->setValue(3);
    s.ui.doubleSpinBox_2->setValue(0.012);
    orvo::test::snapshot(&s.w, "setdensitymodelparas");

    // A cancelled save dialog: nothing written or said, the editor stays.
    s.ui.pushButton_6->click();
    QCOMPARE(s.p.fileCaptions.last(), QString("Select Project Save Path"));
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.finished.size(), 0);
    QVERIFY(s.w.isVisible());

    const QString path = dir.filePath("density_model.xml");
    s.pick(s.ui.pushButton_6, path);
    QByteArray expected = orvo::test::readAll(orvo::test::sourceDir() +
                                              "/tests/parameters/data/density_editor.xml");
    // The golden file uses the @DIR@ placeholder, so its raster paths match wherever the temporary
    // folder was created.
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(orvo::test::readAll(path), expected);
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].icon, Icon::Information);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QCOMPARE(s.p.messages[0].text, QString("CA model paras set successfully!"));
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    // The success box has no parent, unlike the error boxes, which all have one.
    QVERIFY(!s.p.messages[0].hadParent);
    QCOMPARE(s.finished.size(), 1);
    QCOMPARE(s.finished[0][0].toString(), path);
    // WA_DeleteOnClose is off (checked in form), so the closed editor can still be inspected.
    QVERIFY(!s.w.isVisible());  // closed, not deleted
  }

  // Only a border picked with its button is written; typed text is not.
  void typedBorderIsIgnored() {
    DensitySession s;
    s.pick(s.ui.pushButton, density);
    s.pick(s.ui.pushButton_2, reference);
    s.pick(s.ui.pushButton_3, state);
    s.ui.lineEdit_5->setText(dir.filePath("typed.shp"));
    s.pick(s.ui.pushButton_6, dir.filePath("typed.xml"));
    QCOMPARE(s.finished.size(), 1);
    const QByteArray saved = orvo::test::readAll(dir.filePath("typed.xml"));
    // The file writes an empty element when no border was picked. The tag is matched exactly as
    // the editor spells it.
    QVERIFY(saved.contains("<Bourder/>"));
    QVERIFY(saved.contains("<Iteration_Rounds>10</Iteration_Rounds>"));
    QVERIFY(s.w.borderPath().isEmpty());
  }

  // Each picker clicked with no queued answer opens its dialog and gets nothing back. The density
  // path picked before stays, and no message appears. The five captions are that first pick plus
  // the four cancelled clicks.
  void cancelledPickers() {
    DensitySession s;
    s.pick(s.ui.pushButton, density);
    for (QPushButton *b : {s.ui.pushButton, s.ui.pushButton_2, s.ui.pushButton_3, s.ui.pushButton_5})
      b->click();
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.w.densityPath(), density);
    QCOMPARE(s.p.fileCaptions,
             (QStringList{"Open raster file", "Open raster file", "Open raster file",
                          "Open raster file", "Open vector file"}));
  }
};

ORVO_TEST_MAIN(TestSetDensityModelParas)
#include "test_setdensitymodelparas.moc"
