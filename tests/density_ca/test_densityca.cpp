// The density CA window: its input checks, pickers, raster total, a run on a
// small fixture through the prompt layer, the result map's colour ramp and the
// parameter file.
#include <qgscolorrampshader.h>
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qwt_plot_curve.h>

#include <QDir>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <limits>
#include <map>

#include "common/xml2document.h"
#include "density_ca/densityca.h"
#include "density_ca/densitycathread.h"
#include "density_ca/densityinputcheck.h"
#include "parameters/densityparameterfile.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"
#include "support/widgetreaders.h"
#include "densitywindowsession.h"

using orvo::test::RasterLayout;
using Values = std::vector<double>;

namespace {

// A quiet NaN placed in one fixture cell, so the raster total can be checked to carry NaN through
// instead of skipping it.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every fixture is three rows high, so each band needs width × 3 values: 12 for the default width
// 4, 9 for width 3 and 15 for width 5. The band count comes from the vector's size, and an unset
// noData leaves the raster without a no-data value.
RasterLayout grid(std::vector<Values> bands, GDALDataType type, int width = 4,
                  std::optional<double> noData = {}) {
  RasterLayout r;
  r.width = width;
  r.height = 3;
  r.bands = int(bands.size());
  r.type = type;
  r.values = std::move(bands);
  r.noData = noData;
  return r;
}


}  // namespace

// The temporary folder lives as long as the test object, so every fixture written in initTestCase
// stays readable for all later slots.
class TestDensityCA : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Filled by raster() and by the huge-VRT loop. A later write under the same name replaces the
  // earlier path.
  std::map<QString, QString> files;  // fixture name -> path

  // Writes the layout through makeRaster into the temporary folder as name.tif and records the
  // returned path under name.
  QString raster(const QString &name, const RasterLayout &layout) {
    const QString path = orvo::test::makeRaster(dir.filePath(name + ".tif"), layout);
    files[name] = path;
    return path;
  }
  // Unknown names fall back to a path inside the temporary folder. That is how "missing.tif"
  // becomes a path that exists nowhere, and how rows reach a file the fixtures never made.
  QString file(const QString &name) const {
    auto it = files.find(name);
    return it == files.end() ? dir.filePath(name) : it->second;
  }

  // The four required rasters plus an output folder "out", with the constraint and the numeric
  // fields left at their defaults. Changing nothing in this set must give an empty message
  // ("valid, no constraint").
  orvo::density::DensityCaInputs validInputs() const {
    orvo::density::DensityCaInputs in;
    in.density = file("density");
    in.reference = file("reference");
    in.state = file("state");
    in.pg = file("pg");
    in.outputDir = dir.filePath("out");
    return in;
  }

 private slots:
  // Builds every fixture once. Each name says what it breaks, and the rows further down refer to
  // them by that name.
  void initTestCase() {
    QVERIFY(dir.isValid());
    // Without the -1 cell these values sum to 0.5+1+2+3+0+4+5+6+7+8+9 = 45.5, the total the demand
    // and rasterTotal checks expect.
    const Values d{0.5, 1, 2, 3, 0, 4, 5, 6, 7, 8, -1, 9};  // -1 is no-data
    raster("density", grid({d}, GDT_Float32, 4, -1.0));
    raster("zeros", grid({Values(12, 0.0)}, GDT_Float32));
    // No no-data value is set here, so -0.5 counts as a real negative density.
    raster("negative", grid({{0.5, 1, 2, 3, 0, 4, 5, 6, 7, 8, -0.5, 9}}, GDT_Float32));
    raster("int16", grid({d}, GDT_Int16));
    raster("twoBandDensity", grid({Values(12, 1.0), Values(12, 1.0)}, GDT_Float32));
    raster("reference", grid({d}, GDT_Float32, 4, -1.0));
    raster("float64", grid({d}, GDT_Float64));
    // Width 3 instead of 4: same band and type as density but a different size.
    raster("narrow", grid({Values(9, 1.0)}, GDT_Float32, 3));
    // Same cells as reference but another projection and geotransform. Its row expects no message,
    // so the checks do not compare projections.
    RasterLayout wgs = grid({d}, GDT_Float32, 4, -1.0);
    wgs.projection = QStringLiteral("EPSG:4326");
    wgs.geoTransform = {{100.0, 0.01, 0.0, 30.0, 0.0, -0.01}};
    raster("referenceWgs", wgs);
    // State codes 1 and 2, with 0 in two cells. Declared as no-data ("state") the zeros are
    // accepted; without it ("strayZero") they fail the value rule.
    const Values s{1, 2, 2, 1, 0, 1, 1, 2, 2, 2, 1, 0};
    raster("state", grid({s}, GDT_Byte, 4, 0.0));
    raster("strayZero", grid({s}, GDT_Byte));
    raster("stateThree", grid({{1, 2, 2, 1, 3, 1, 1, 2, 2, 2, 1, 1}}, GDT_Byte));
    raster("stateInt16", grid({Values(12, 1.0)}, GDT_Int16));
    raster("stateWide", grid({Values(15, 1.0)}, GDT_Byte, 5));
    raster("stateTwoBands", grid({Values(12, 1.0), Values(12, 1.0)}, GDT_Byte));
    // Growth probability needs two Float32 bands of the common size; pgOneBand, pgByte and pgWide
    // each break exactly one of those.
    const Values g(12, 0.5);
    raster("pg", grid({g, g}, GDT_Float32, 4, -1.0));
    raster("pgOneBand", grid({g}, GDT_Float32));
    raster("pgByte", grid({Values(12, 1.0), Values(12, 1.0)}, GDT_Byte));
    raster("pgWide", grid({Values(15, 0.5), Values(15, 0.5)}, GDT_Float32, 5));
    // 255 is declared no-data here, so only 0 and 1 remain as values. constraintTwo has no no-data
    // and holds a 2, which the value rule refuses.
    raster("constraint", grid({{0, 1, 1, 255, 0, 1, 1, 1, 0, 0, 1, 1}}, GDT_Byte, 4, 255.0));
    raster("constraintTwo", grid({{0, 1, 1, 2, 0, 1, 1, 1, 0, 0, 1, 1}}, GDT_Byte));
    raster("constraintInt16", grid({Values(12, 1.0)}, GDT_Int16));
    raster("constraintWide", grid({Values(15, 1.0)}, GDT_Byte, 5));
    raster("constraintTwoBands", grid({Values(12, 1.0), Values(12, 1.0)}, GDT_Byte));
    // A raster with no geotransform and no projection, used for rule 3 and rule 7 and, later, for
    // a total of 0.
    RasterLayout bare = grid({d}, GDT_Float32, 4, -1.0);
    bare.hasGeoTransform = false;
    bare.projection.clear();
    raster("bareDensity", bare);
    // 200000 x 200000 cells: no window may try to hold them.
    for (const QString &name : {"density", "reference", "state"}) {
      const QString huge = "huge" + QString(name).replace(0, 1, QString(name[0]).toUpper());
      files[huge] = orvo::test::makeHugeVrt(dir.filePath(huge + ".vrt"), file(name));
      QVERIFY(!files[huge].isEmpty());
    }
  }

  // Each rule gives its own message at its place in the order; valid sets
  // give none.
  void inputRules_data() {
    // field may name several space-separated fields, all set to the same value; an empty message
    // means the inputs pass. The leading number in each row name is the rule's place in the order.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    // The open-failure message carries the full path of the file that could not be opened.
    const QString open = QStringLiteral("open failed! ") + dir.filePath("missing.tif");
    QTest::newRow("valid, no constraint") << "" << "" << "";
    // Both density rasters become all-zero, so zero cells are accepted as "not below 0".
    QTest::newRow("valid, zero densities") << "density reference" << "zeros" << "";
    QTest::newRow("valid, constraint with no-data") << "constraint" << "constraint" << "";
    QTest::newRow("valid, other projection") << "reference" << "referenceWgs" << "";
    QTest::newRow("1 iterations") << "iterations" << "0" << "The value of Iteration Rounds must be greater than 0.!";
    QTest::newRow("2 density missing") << "density" << "missing.tif" << open;
    QTest::newRow("3 density Int16") << "density" << "int16" << "The format of Density Data is error.";
    QTest::newRow("3 density without geotransform") << "density" << "bareDensity" << "The Density Data has no geotransform.";
    QTest::newRow("3 density too large") << "density" << "hugeDensity" << "The raster is too large to be read!";
    QTest::newRow("4 density negative") << "density" << "negative" << "The value of Density Data needs to be greater than 0.";
    QTest::newRow("5 reference missing") << "reference" << "missing.tif" << open;
    QTest::newRow("6 reference Float64") << "reference" << "float64" << "The format of Density Datas is Inconsistent.";
    QTest::newRow("6 reference narrower") << "reference" << "narrow" << "The format of Density Datas is Inconsistent.";
    QTest::newRow("7 two-band density") << "density" << "twoBandDensity" << "The band of Density Datas must be 1.";
    QTest::newRow("7 reference without geotransform") << "reference" << "bareDensity" << "The Density Data (Reference) has no geotransform.";
    QTest::newRow("8 reference negative") << "reference" << "negative" << "The value of Density Data (Reference) needs to be greater than 0.";
    QTest::newRow("9 state missing") << "state" << "missing.tif" << open;
    QTest::newRow("10 state Int16") << "state" << "stateInt16" << "The format of Density State Data is error.";
    QTest::newRow("10 state wider") << "state" << "stateWide" << "The format of Density State Data is error.";
    QTest::newRow("11 state two bands") << "state" << "stateTwoBands" << "The band of Density Datas must be 1.";
    QTest::newRow("12 state stray 0") << "state" << "strayZero" << "The value of Density State Data is error.";
    QTest::newRow("12 state 3") << "state" << "stateThree" << "The value of Density State Data is error.";
    QTest::newRow("13 pg missing") << "pg" << "missing.tif" << open;
    QTest::newRow("14 pg Byte") << "pg" << "pgByte" << "The format of Pg Data is error.";
    QTest::newRow("14 pg wider") << "pg" << "pgWide" << "The format of Pg Data is error.";
    QTest::newRow("15 pg one band") << "pg" << "pgOneBand" << "The band of Pg Data is error.";
    QTest::newRow("16 constraint missing") << "constraint" << "missing.tif" << open;
    QTest::newRow("17 constraint Int16") << "constraint" << "constraintInt16" << "The format of Constrain Data is error.";
    QTest::newRow("17 constraint wider") << "constraint" << "constraintWide" << "The format of Constrain Data is error.";
    QTest::newRow("18 constraint two bands") << "constraint" << "constraintTwoBands" << "The band of Constrain Data is error.";
    QTest::newRow("19 constraint 2") << "constraint" << "constraintTwo" << "The value of Constrain Data is error.";
    // A neighbourhood of 4 and of -1 fail while 5 passes, so even and negative sizes are both
    // refused.
    QTest::newRow("20 neighbourhood 4") << "neighborhood" << "4" << "The number of Neighbor is error.";
    QTest::newRow("20 neighbourhood -1") << "neighborhood" << "-1" << "The number of Neighbor is error.";
    QTest::newRow("20 neighbourhood 5") << "neighborhood" << "5" << "";
    QTest::newRow("21 demand") << "demand" << "-0.01" << "The number of Density Demand needs to be greater than 0.";
    QTest::newRow("22 radius") << "radius" << "-1" << "The number of Cell Radius (km) needs to be greater than 0.";
    QTest::newRow("23 output") << "output" << "" << "The Output File Path of Simulation Result is Null.";
  }
  // Applies the row's value to each named field of a valid set, then compares the single message
  // the check returns.
  void inputRules() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    orvo::density::DensityCaInputs in = validInputs();
    // SkipEmptyParts makes an empty field name change nothing, so the valid rows run on
    // validInputs() as is.
    for (const QString &f : field.split(' ', Qt::SkipEmptyParts)) {
      if (f == "density") in.density = file(value);
      if (f == "reference") in.reference = file(value);
      if (f == "state") in.state = file(value);
      if (f == "pg") in.pg = file(value);
      if (f == "constraint") in.constraint = file(value);
      if (f == "iterations") in.iterations = value.toInt();
      if (f == "neighborhood") in.neighborhoodSize = value.toInt();
      if (f == "demand") in.demand = value.toDouble();
      // The radius is read as an int here, so "-1" gives -1.
      if (f == "radius") in.cellRadius = value.toInt();
      if (f == "output") in.outputDir = value;
    }
    QCOMPARE(orvo::density::densityInputProblem(in), message);
  }

  // The window reads its line edits and writes one red line per failed check.
  void checkWritesOneRedLine() {
    // The session starts with no paths typed; the check reads the line edits, not the stored
    // picker paths.
    Session s;
    s.ui.lineDensity->setText(file("density"));
    s.ui.lineReference->setText(file("reference"));
    s.ui.lineState->setText(file("state"));
    s.ui.linePg->setText(file("pg"));
    s.ui.lineOutput->setText(dir.filePath("out"));
    // With valid inputs the check returns true and writes nothing to the log.
    QVERIFY(s.w.checkInputs());
    QVERIFY(s.ui.textLog->toPlainText().isEmpty());
    s.ui.lineDensity->setText(dir.filePath("missing.tif"));
    QVERIFY(!s.w.checkInputs());
    const QString html = s.ui.textLog->toHtml();
    // One failed check must add exactly one block (line) to the log, even though other inputs
    // could also be judged.
    QCOMPARE(s.ui.textLog->document()->blockCount(), 1);
    // A logged line reads " >> " followed by the message and a full stop.
    QVERIFY(s.ui.textLog->toPlainText().contains(" >> open failed! " + dir.filePath("missing.tif") + "."));
    QVERIFY(html.contains("#ff0000", Qt::CaseInsensitive));
  }

  // message is the box a refused pick shows; an empty fixture name stands for a cancelled dialog.
  void pickers_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("message");  // empty: the path is taken
    QTest::newRow("density Float64") << "density" << "float64" << "";
    // The density picker refuses Int16 and two-band rasters but takes Float64, while the input
    // check above refuses Float64 only as a reference that differs from the density.
    QTest::newRow("density Int16") << "density" << "int16" << "The density data is invalid!";
    QTest::newRow("density two bands") << "density" << "twoBandDensity" << "The density data is invalid!";
    QTest::newRow("reference Int16") << "reference" << "int16" << "The density data is invalid!";
    QTest::newRow("reference too large") << "reference" << "hugeReference" << "The raster is too large to be read!";
    QTest::newRow("density too large") << "density" << "hugeDensity" << "The raster is too large to be read!";
    QTest::newRow("state with no-data 0") << "state" << "state" << "";
    QTest::newRow("state stray 0") << "state" << "strayZero" << "The land-use data is invalid!";
    QTest::newRow("state 3") << "state" << "stateThree" << "The land-use data is invalid!";
    QTest::newRow("state too large") << "state" << "hugeState" << "The raster is too large to be read!";
    QTest::newRow("pg two bands") << "pg" << "pg" << "";
    QTest::newRow("pg one band") << "pg" << "pgOneBand" << "The Pg data is invalid!";
    QTest::newRow("pg two-band Byte") << "pg" << "pgByte" << "The Pg data is invalid!";
    // The border picker takes a raster here, so it does not check the file's kind.
    QTest::newRow("border any file") << "border" << "state" << "";
    QTest::newRow("density cancelled") << "density" << "" << "";
    QTest::newRow("pg cancelled") << "pg" << "" << "";
  }
  void pickers() {
    QFETCH(QString, button);
    QFETCH(QString, fixture);
    QFETCH(QString, message);
    Session s;
    // button is clicked, edit must show the result, and path points to the window getter that must
    // agree with it.
    struct Row {
      QPushButton *button;
      QLineEdit *edit;
      const QString &(densityCA::*path)() const;
    };
    const std::map<QString, Row> rows{
        {"density", {s.ui.buttonDensity, s.ui.lineDensity, &densityCA::densityFile}},
        {"reference", {s.ui.buttonReference, s.ui.lineReference, &densityCA::referenceFile}},
        {"state", {s.ui.buttonState, s.ui.lineState, &densityCA::stateFile}},
        {"pg", {s.ui.buttonPg, s.ui.linePg, &densityCA::pgFile}},
        {"border", {s.ui.buttonBorder, s.ui.lineBorder, &densityCA::cityBorderFile}}};
    // rows.at throws on an unknown button name, so a mistyped data row fails loudly.
    const Row &row = rows.at(button);
    // A previous choice that a refused or cancelled pick keeps.
    const QString before = file(button == "state" ? "state" : button == "pg" ? "pg" : "density");
    // The first pick sets the previous choice; counting boxes after it limits the later checks to
    // the second pick.
    s.pick(row.button, before);
    const int boxes = s.p.messages.size();
    const QString chosen = fixture.isEmpty() ? QString() : file(fixture);
    s.pick(row.button, chosen);
    // A cancel keeps the previous choice without a box.
    const QString expected = message.isEmpty() && !chosen.isEmpty() ? chosen : before;
    QCOMPARE(row.edit->text(), expected);
    // Calls the getter through the member pointer, so the stored path and the line edit are both
    // checked.
    QCOMPARE((s.w.*row.path)(), expected);
    if (message.isEmpty()) {
      QCOMPARE(s.p.messages.size(), boxes);
    } else {
      QCOMPARE(s.p.messages.size(), boxes + 1);
      QCOMPARE(s.p.messages.last().icon, orvo::Prompt::Icon::Critical);
      QCOMPARE(s.p.messages.last().title, QStringLiteral("error"));
      QCOMPARE(s.lastText(), message);
    }
  }

  // The reference picker sets the demand to the raster's total; the folder
  // picker's cancel box; the border field stays as typed.
  void referenceDemandAndFolder() {
    // The reference picker fills the demand with the raster total: 45.5 for this fixture.
    Session s;
    s.pick(s.ui.buttonReference, file("reference"));
    QCOMPARE(s.ui.spinDemand->value(), 45.5);  // the -1 cell is no-data
    // A cancelled folder dialog shows a Yes/No box and leaves the output folder empty.
    s.pick(s.ui.buttonOutput, QString());
    QCOMPARE(s.lastText(), QStringLiteral("The directory does not contain any files!"));
    QCOMPARE(s.p.messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(s.w.outputFolder().isEmpty());
    s.pick(s.ui.buttonOutput, dir.path());
    QCOMPARE(s.w.outputFolder(), dir.path());
    // Typing in the border field does not set the border file; only the picker does.
    s.ui.lineBorder->setText("typed.shp");
    QVERIFY(s.w.cityBorderFile().isEmpty());
  }

  void rasterTotal() {
    // The -1 no-data cell is left out of the sum, giving 45.5.
    QCOMPARE(densityCA::calculateRasterTotal(file("density")), 45.5);
    raster("withNaN", grid({{1, 2, kNaN, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, GDT_Float32));
    // A NaN cell is not skipped, so the total is NaN.
    QVERIFY(std::isnan(densityCA::calculateRasterTotal(file("withNaN"))));
    RasterLayout bare = grid({Values(12, 2.0)}, GDT_Float32);
    bare.hasGeoTransform = false;
    bare.projection.clear();
    raster("bare", bare);
    // A raster without a geotransform gives 0.0, the same as a file that cannot be opened.
    QCOMPARE(densityCA::calculateRasterTotal(file("bare")), 0.0);
    QCOMPARE(densityCA::calculateRasterTotal(dir.filePath("missing.tif")), 0.0);
  }

  void initialState() {
    // Building the session shows one opening notice and answers it.
    Session s;
    QCOMPARE(s.p.messages.size(), 1);
    const auto &notice = s.p.messages.first();
    // The notice is an Information box with Yes/No, Yes as default, shown without a parent widget.
    QCOMPARE(notice.icon, orvo::Prompt::Icon::Information);
    QCOMPARE(notice.title, QStringLiteral("information"));
    QCOMPARE(notice.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(notice.defaultButton, QMessageBox::Yes);
    QVERIFY(!notice.hadParent);
    // While the default scheme is checked the scheme button is disabled; unchecking it enables the
    // button. The constraint button starts disabled.
    QVERIFY(s.ui.checkDefaultScheme->isChecked());
    QVERIFY(!s.ui.buttonScheme->isEnabled());
    QVERIFY(!s.ui.buttonConstraint->isEnabled());
    s.ui.checkDefaultScheme->setChecked(false);
    QVERIFY(s.ui.buttonScheme->isEnabled());
    QVERIFY(s.w.canvas()->layers().isEmpty());
    // Closing this window must not quit the application.
    QVERIFY(!s.w.testAttribute(Qt::WA_QuitOnClose));
  }

  // Three runs in one window on a small fixture: disabled then enabled, one row
  // and one curve point per iteration, the map of the last iteration; the
  // class scheme's ramp; a missing last raster keeps the map.
  void runAndResults() {
    // Every required picker is answered with a valid fixture, so each run reaches the worker.
    Session s;
    const QString out = dir.filePath("run");
    QDir().mkpath(out);
    s.pick(s.ui.buttonDensity, file("density"));
    s.pick(s.ui.buttonReference, file("reference"));
    s.pick(s.ui.buttonState, file("state"));
    s.pick(s.ui.buttonPg, file("pg"));
    s.pick(s.ui.buttonOutput, out);
    QVector<bool> enabledStates;
    // Records each enabled change of the window. Returning false lets the event go on, and the
    // expected sequence {false, true} means one disable for the run and one re-enable after it.
    struct Watch : QObject {
      QVector<bool> *states;
      bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::EnabledChange) *states << static_cast<QWidget *>(o)->isEnabled();
        return false;
      }
    } watch;
    watch.states = &enabledStates;
    s.w.installEventFilter(&watch);

    // A close asked for while the run's log lines arrive is refused.
    bool closeTried = false, closed = true;
    // The first log line of the first run tries to close the window. close() must return false
    // while the run is active, and the flag keeps later lines from trying again.
    auto closer = QObject::connect(s.ui.textLog, &QTextEdit::textChanged, &s.w, [&] {
      if (closeTried) return;
      closeTried = true;
      closed = s.w.close();
    });
    // The third run rewrites the raster the second one left on the map.
    for (int n : {3, 2, 2}) {
      enabledStates.clear();
      s.ui.spinIterations->setValue(n);
      s.ui.buttonRun->click();
      QCOMPARE(enabledStates, (QVector<bool>{false, true}));
      // One accuracy row per iteration, with the iteration number (1-based) in column 0.
      QCOMPARE(s.ui.tableAccuracy->rowCount(), n);
      QCOMPARE(s.ui.tableAccuracy->item(n - 1, 0)->text(), QString::number(n));
      QCOMPARE(s.w.curveTotals().size(), n);
      const QwtPlotItemList curves = s.ui.plotDensity->itemList(QwtPlotItem::Rtti_PlotCurve);
      QCOMPARE(curves.size(), 1);
      auto *density = static_cast<QwtPlotCurve *>(curves.first());
      QCOMPARE(density->title().text(), QStringLiteral("Density"));
      QCOMPARE(int(density->dataSize()), n);
      // Each curve point equals the truncated total of that iteration's raster: a total of 45.5,
      // for example, is stored as 45 in curveTotals and plotted as 45.0.
      for (int i = 1; i <= n; ++i) {
        const double total = densityCA::calculateRasterTotal(out + QStringLiteral("/%1.tif").arg(i));
        QCOMPARE(s.w.curveTotals()[i - 1].value(0), qint64(std::trunc(total)));
        QCOMPARE(density->sample(size_t(i - 1)).y(), std::trunc(total));
      }
      QCOMPARE(s.ui.plotAccuracy->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2);
      QCOMPARE(s.w.canvas()->layers().size(), 1);
      // The map shows only the last iteration's raster, out/n.tif.
      QCOMPARE(s.w.canvas()->layers().first()->source(), out + QStringLiteral("/%1.tif").arg(n));
    }
    QVERIFY(s.ui.textLog->toPlainText().contains("MAPE"));
    QObject::disconnect(closer);
    QVERIFY(closeTried);
    QVERIFY(!closed);
    QVERIFY(s.w.isVisible());

    // Class scheme: codes out of order, one of them 0.
    s.w.getColorScheme({20, 0, 10}, {Qt::red, Qt::green, Qt::blue});
    s.w.showResults();
    auto *layer = qobject_cast<QgsRasterLayer *>(s.w.canvas()->layers().value(0));
    QVERIFY(layer);
    auto *renderer = dynamic_cast<QgsSingleBandPseudoColorRenderer *>(layer->renderer());
    QVERIFY(renderer);
    auto *ramp = dynamic_cast<const QgsColorRampShader *>(renderer->shader()->rasterShaderFunction());
    QVERIFY(ramp);
    const QList<QgsColorRampShader::ColorRampItem> items = ramp->colorRampItemList();
    const QVector<double> values{0, -1, 0, 10, 20, 21};
    const QVector<QColor> colours{Qt::white, Qt::white, Qt::green, Qt::blue, Qt::red, Qt::white};
    QCOMPARE(items.size(), values.size());
    for (int i = 0; i < items.size(); ++i) {
      QCOMPARE(items[i].value, values[i]);
      QCOMPARE(items[i].color, colours[i]);
    }

    // The last raster missing: the map stays, nothing else breaks.
    s.ui.spinIterations->setValue(9);
    s.w.showResults();
    QCOMPARE(s.w.canvas()->layers().value(0), static_cast<QgsMapLayer *>(layer));
  }

  // An input in the output folder under a name the run writes is refused by
  // the window (one red line, no worker) and by the worker driven directly;
  // the input stays whole.
  void inputNamedLikeARunFile_data() {
    // Names the run writes into its output folder: the iteration rasters n.tif, Neighbor.tif and
    // OP.tif.
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::newRow("reference as 1.tif") << "reference" << "1.tif";
    QTest::newRow("reference as the last iteration") << "reference" << "3.tif";
    QTest::newRow("state as Neighbor.tif") << "state" << "Neighbor.tif";
    QTest::newRow("growth probability as OP.tif") << "pg" << "OP.tif";
    QTest::newRow("initial density as 2.tif") << "density" << "2.tif";
  }
  void inputNamedLikeARunFile() {
    QFETCH(QString, role);
    QFETCH(QString, name);
    // Each row gets its own output folder named after its data tag, so files left by one row
    // cannot affect another.
    const QString out = dir.filePath("clash_" + QString(QTest::currentDataTag()).replace(' ', '_'));
    QDir().mkpath(out);
    std::map<QString, QString> in{{"density", file("density")}, {"reference", file("reference")},
                                  {"state", file("state")}, {"pg", file("pg")}};
    in[role] = out + "/" + name;
    // The input is a real copy of the fixture under the clashing name; its bytes are kept to prove
    // that nothing overwrote it.
    QVERIFY(QFile::copy(file(role), in[role]));
    const QByteArray before = orvo::test::readAll(in[role]);

    Session s;
    s.pick(s.ui.buttonDensity, in["density"]);
    s.pick(s.ui.buttonReference, in["reference"]);
    s.pick(s.ui.buttonState, in["state"]);
    s.pick(s.ui.buttonPg, in["pg"]);
    s.pick(s.ui.buttonOutput, out);
    s.ui.spinIterations->setValue(3);
    s.ui.buttonRun->click();
    // The window refuses with exactly one red line naming the input and the folder, and no
    // iteration runs.
    const QStringList red = orvo::test::redLines(s.ui.textLog);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains(in[role] + " is a file the simulation writes into " + out),
             qPrintable(red[0]));
    QCOMPARE(s.ui.tableAccuracy->rowCount(), 0);
    QCOMPARE(orvo::test::readAll(in[role]), before);

    // The same inputs go straight to a worker, bypassing the window's checks, so the worker must
    // refuse on its own.
    densityCAThread worker;
    worker.setIterationRounds(3);
    worker.setInputData(in["state"], densityCAThread::DensitySimulation);
    worker.readDensityStateData(in["state"]);
    worker.readOriginalDensityData(in["density"]);
    worker.readPgData(in["pg"]);
    worker.setOutputDir(out);
    worker.setReferenceData(in["reference"]);
    QStringList workerRed;
    // A direct connection runs the lambda on the worker's thread, so workerRed is complete when
    // wait returns without the test thread's event loop running.
    connect(&worker, &densityCAThread::sig_log, this,
            [&](QString text, bool ok) {
              if (!ok) workerRed << text;
            },
            Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QCOMPARE(workerRed.size(), 1);
    QVERIFY2(workerRed[0].contains("is a file the simulation writes"), qPrintable(workerRed[0]));
    QCOMPARE(orvo::test::readAll(in[role]), before);
    // The folder holds only the copied input, so the worker wrote no file before refusing.
    QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{name});
  }

  // An exported parameter file whose path is one of the window's rasters is
  // refused after the dialog; the raster stays.
  void exportOverAnInput() {
    const QString copy = dir.filePath("export_pg.tif");
    // QFile::copy does not overwrite an existing file, so a copy left from an earlier run is
    // removed first.
    QFile::remove(copy);
    QVERIFY(QFile::copy(file("pg"), copy));
    const QByteArray before = orvo::test::readAll(copy);
    Session s;
    s.pick(s.ui.buttonPg, copy);
    // Only the boxes from the export count; the queued path answers the export's save dialog with
    // the pg raster's path.
    s.p.messages.clear();
    s.p.files << copy;
    s.ui.buttonExport->click();
    orvo::test::expectRefusedOverInput(s.p, copy, before);
  }

  // A window's run holds its output folder: a second window asked to run
  // into it meanwhile (here spelt through a link) is refused with a red line;
  // once the first run has ended the folder is free again.
  void folderWrittenByAnotherWindow() {
    // The second window names the same folder through a symbolic link, so the refusal must see
    // that both paths lead to one folder.
    const QString out = dir.filePath("shared");
    QDir().mkpath(out);
    QFile::link(out, dir.filePath("sharedlink"));
    auto fill = [&](Session &s, const QString &folder) {
      s.pick(s.ui.buttonDensity, file("density"));
      s.pick(s.ui.buttonReference, file("reference"));
      s.pick(s.ui.buttonState, file("state"));
      s.pick(s.ui.buttonPg, file("pg"));
      s.pick(s.ui.buttonOutput, folder);
      s.ui.spinIterations->setValue(2);
    };
    // Each session's prompt answers its own pickers: fill one before the next
    // takes over the prompt.
    Session first;
    fill(first, out);
    Session second;
    fill(second, dir.filePath("sharedlink"));
    bool tried = false;
    // The second window's run starts from inside the first run's first log line, while the first
    // still holds the folder.
    auto during = QObject::connect(first.ui.textLog, &QTextEdit::textChanged, &first.w, [&] {
      if (tried) return;
      tried = true;
      second.ui.buttonRun->click();
    });
    first.ui.buttonRun->click();
    QObject::disconnect(during);
    QVERIFY(tried);
    // The first run finishes both iterations without a red line, while the second window gets one
    // red line and no rows.
    QCOMPARE(first.ui.tableAccuracy->rowCount(), 2);
    QVERIFY(orvo::test::redLines(first.ui.textLog).isEmpty());
    QStringList red = orvo::test::redLines(second.ui.textLog);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains("is being written by another window"), qPrintable(red[0]));
    QCOMPARE(second.ui.tableAccuracy->rowCount(), 0);

    // After the first run has ended the second run goes through. The red count stays 1 (the old
    // line) and the table gets two rows.
    second.ui.buttonRun->click();
    QCOMPARE(orvo::test::redLines(second.ui.textLog).size(), 1);
    QCOMPARE(second.ui.tableAccuracy->rowCount(), 2);
  }

  // An output folder that takes no file, or a folder standing under the
  // first raster's name, ends the run before its first iteration: one red
  // line naming the raster and why, no worker, nothing written, no accuracy.
  void unwritableOutputRefusedBeforeTheFirstIteration_data() {
    orvo::test::addUnwritableTargetRows();
  }
  void unwritableOutputRefusedBeforeTheFirstIteration() {
    QTemporaryDir local;
    // Returns a target for 1.tif that cannot be written, with the reason the message must quote.
    // An empty path means no such target could be made here.
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(local.path(), "1.tif");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    Session s;
    s.pick(s.ui.buttonDensity, file("density"));
    s.pick(s.ui.buttonReference, file("reference"));
    s.pick(s.ui.buttonState, file("state"));
    s.pick(s.ui.buttonPg, file("pg"));
    // The output folder is the folder holding the target, so 1.tif is the first raster the run
    // would write.
    s.pick(s.ui.buttonOutput, QFileInfo(t.path).absolutePath());
    s.ui.spinIterations->setValue(2);
    int workers = 0;
    // The hook counts every worker the window prepares; a count of zero shows the refusal came
    // before any worker.
    s.w.prepareWorker = [&workers](densityCAThread &) { ++workers; };
    s.ui.buttonRun->click();
    const QStringList red = orvo::test::redLines(s.ui.textLog);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains("The density raster " + t.path + " could not be written: " + t.reason +
                             "!"),
             qPrintable(red[0]));
    // The red line is the only log line, so no iteration logged anything.
    QCOMPARE(orvo::test::logLines(s.ui.textLog).size(), 1);
    QCOMPARE(workers, 0);
    QCOMPARE(s.ui.tableAccuracy->rowCount(), 0);
    QVERIFY(t.unchanged());
    // After the refusal the window is enabled again.
    QVERIFY(s.w.isEnabled());
  }

  // Three iterations on the sample county's density set, its districts as
  // city border, the map coloured by a class scheme.
  void sampleRun() {
    // The sample files are read from the source tree, not from the temporary folder.
    const QString sample = orvo::test::sourceDir() + "/data/sample/density/";
    Session s;
    const QString out = dir.filePath("sample");
    QDir().mkpath(out);
    s.pick(s.ui.buttonDensity, sample + "density_2010.tif");
    s.pick(s.ui.buttonReference, sample + "density_2020.tif");
    s.pick(s.ui.buttonState, sample + "density_state.tif");
    s.pick(s.ui.buttonPg, sample + "density_pg.tif");
    s.pick(s.ui.buttonBorder, sample + "districts.shp");
    s.pick(s.ui.buttonOutput, out);
    // Only the opening notice was shown, so every pick, including the shapefile border, was
    // accepted.
    QCOMPARE(s.p.messages.size(), 1);  // the notice only
    // The reference pick set a positive demand from the 2020 raster's total.
    QVERIFY(s.ui.spinDemand->value() > 0);
    s.ui.spinIterations->setValue(3);
    s.w.getColorScheme({10, 100, 500, 2000, 5000},
                       {QColor(255, 255, 204), QColor(254, 217, 118), QColor(253, 141, 60),
                        QColor(227, 26, 28), QColor(128, 0, 38)});
    s.ui.buttonRun->click();
    QCOMPARE(s.ui.tableAccuracy->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      bool ok = false;
      // Column 1 of every row must parse as a finite number; ok also rejects text that does not
      // parse.
      QVERIFY(std::isfinite(s.ui.tableAccuracy->item(row, 1)->text().toDouble(&ok)) && ok);
    }
    QCOMPARE(s.w.canvas()->layers().size(), 1);
    QCOMPARE(s.w.curveTotals().size(), 3);
    // The third iteration's truncated total is positive.
    QVERIFY(s.w.curveTotals()[2][0] > 0);
    orvo::test::snapshot(&s.w, "densityca-sample", 800);
  }

  // Export right after opening, also under a comma-decimal locale.
  void exportDefaults_data() {
    QTest::addColumn<bool>("commaLocale");
    QTest::newRow("C locale") << false;
    QTest::newRow("comma locale") << true;
  }
  void exportDefaults() {
    QFETCH(bool, commaLocale);
    // The comma-decimal locale object exists only in the comma row and is created before the
    // session, so the window is built and exports under it.
    std::unique_ptr<orvo::test::CommaDecimalLocale> locale;
    if (commaLocale) locale = std::make_unique<orvo::test::CommaDecimalLocale>();
    Session s;
    const QString path = dir.filePath("defaults.xml");
    s.p.files << path;
    s.ui.buttonExport->click();
    QCOMPARE(s.lastText(), QStringLiteral("Project saved successfully!"));
    QVERIFY(!s.p.messages.last().hadParent);
    // The file must match the stored defaults byte for byte in both rows, so number formatting in
    // the export does not follow the locale.
    QCOMPARE(orvo::test::readAll(path),
             orvo::test::readAll(orvo::test::sourceDir() + "/tests/density_ca/data/density_defaults.xml"));
  }

  // A parameter file that cannot be written is reported with its cause.
  void failedExportSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedExportSaysWhy() {
    QTemporaryDir out;
    // A density.xml target that cannot be written, with the reason the error box must name.
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "density.xml");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    Session s;
    // The opening notice is cleared so expectNotWritten sees only the export's boxes.
    s.p.messages.clear();
    s.p.files << t.path;
    s.ui.buttonExport->click();
    orvo::test::expectNotWritten(s.p, "The project file", t);
  }

  // A file with five paths imports; exported again it is the same file; a
  // second window reads it back.
  void exportImportRoundTrip() {
    // The parameter file is built directly with the density window's writer, without going through
    // any window.
    orvo::parameters::DensityCaParameters p;
    p.original = dir.filePath("a/density.tif");
    p.reference = dir.filePath("a/reference.tif");
    p.constraint = dir.filePath("a/constraint.tif");
    p.state = dir.filePath("a/state.tif");
    p.pg = dir.filePath("a/pg.tif");
    p.neighborhoodSize = 7;
    p.demand = 12345.25;
    p.radius = 30;
    p.iterationRounds = 4;
    CXml2Document doc;
    QVERIFY(orvo::parameters::buildDensityCaParameters(
        doc, p, orvo::parameters::DensityFileWriter::DensityWindow));
    const QString original = dir.filePath("original.xml");
    // save returns 0 on success.
    QCOMPARE(doc.save(original.toLocal8Bit().constData()), 0);

    Session a;
    // Importing and exporting again must give the same bytes, so no field is lost or reformatted
    // on the way.
    a.w.importParameterFile(original);
    const QString again = dir.filePath("again.xml");
    a.p.files << again;
    a.ui.buttonExport->click();
    QCOMPARE(orvo::test::readAll(again), orvo::test::readAll(original));

    Session b;
    // b's output folder is set before the import and checked after it, so importing leaves the
    // output folder alone.
    b.pick(b.ui.buttonOutput, dir.path());
    b.w.importParameterFile(again);
    QCOMPARE(b.w.densityFile(), p.original);
    QCOMPARE(b.ui.lineDensity->text(), p.original);
    QCOMPARE(b.w.referenceFile(), p.reference);
    QCOMPARE(b.w.constraintFile(), p.constraint);
    QCOMPARE(b.ui.lineConstraint->text(), p.constraint);
    QCOMPARE(b.w.stateFile(), p.state);
    QCOMPARE(b.w.pgFile(), p.pg);
    QCOMPARE(b.ui.spinNeighborhood->value(), 7);
    QCOMPARE(b.ui.spinDemand->value(), 12345.25);
    QCOMPARE(b.ui.spinRadius->value(), 30);
    QCOMPARE(b.ui.spinIterations->value(), 4);
    QCOMPARE(b.w.outputFolder(), dir.path());
  }

  // Refused names, unreadable files, files that end early, drops.
  void importFailures_data() {
    // The first three rows show that only names ending in lower-case ".xml" are accepted. The XML
    // rows show that no box appears for a file that is well formed but incomplete.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("message");  // "<path>": the file's
    QTest::addColumn<int>("neighborhood");  // after the import; the window held 5
    QTest::newRow("upper-case XML") << "p.XML" << QByteArray("<a/>") << "The project file is Invalid!" << 5;
    QTest::newRow(".xml.bak") << "p.xml.bak" << QByteArray("<a/>") << "The project file is Invalid!" << 5;
    QTest::newRow("no dot") << "pxml" << QByteArray("<a/>") << "The project file is Invalid!" << 5;
    QTest::newRow("malformed") << "bad.xml" << QByteArray("<CA_Model_Parameters><Density")
                               << "Error reading project file! The file <path> is not a well-formed XML file!" << 5;
    // Without a Pg element the neighbourhood size of 7 is not applied and stays 5. The "one value
    // after Pg" row shows a value after Pg is applied (9).
    QTest::newRow("no Pg") << "nopg.xml"
                           << QByteArray("<CA_Model_Parameters><Probability_Data><Neirhborhood_Size>7"
                                         "</Neirhborhood_Size></Probability_Data></CA_Model_Parameters>")
                           << "" << 5;
    QTest::newRow("one value after Pg") << "short.xml"
                                        << QByteArray("<CA_Model_Parameters><Probability_Data><Pg>x</Pg>"
                                                      "<Neirhborhood_Size>9</Neirhborhood_Size>"
                                                      "</Probability_Data></CA_Model_Parameters>")
                                        << "" << 9;
  }
  void importFailures() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QFETCH(int, neighborhood);
    // Density path, neighbourhood 5 and iterations 6 are set before the drop so each row can tell
    // which fields the import changed.
    Session s;
    s.pick(s.ui.buttonDensity, file("density"));
    s.ui.spinNeighborhood->setValue(5);
    s.ui.spinIterations->setValue(6);
    const int boxes = s.p.messages.size();
    const QString path = orvo::test::writeText(dir.filePath(name), content);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // The drop goes straight to dropEvent, the same way a user drop reaches the import.
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    s.w.dropEvent(&drop);
    if (message.isEmpty()) {
      QCOMPARE(s.p.messages.size(), boxes);
      // An import that reaches its fields empties the density path the file does not contain.
      QVERIFY(s.w.densityFile().isEmpty());  // a missing path element empties its field
    } else {
      QCOMPARE(s.p.messages.size(), boxes + 1);
      // The placeholder is replaced by the dropped file's full path.
      QCOMPARE(s.lastText(), message.replace("<path>", path));
      QCOMPARE(s.w.densityFile(), file("density"));
    }
    QCOMPARE(s.ui.spinNeighborhood->value(), neighborhood);
    // No row changes the iteration count.
    QCOMPARE(s.ui.spinIterations->value(), 6);
  }

  void dragAndDrop() {
    Session s;
    QMimeData two;
    // Two URLs in one drop are refused with a Critical box naming the one-file limit.
    two.setUrls({QUrl::fromLocalFile(dir.filePath("a.xml")), QUrl::fromLocalFile(dir.filePath("b.xml"))});
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    s.w.dropEvent(&drop);
    QCOMPARE(s.lastText(), QStringLiteral("Only drag one project file is supported!"));
    QCOMPARE(s.p.messages.last().icon, orvo::Prompt::Icon::Critical);

    QMimeData text;
    text.setText("plain");
    // A drag carrying only text is not accepted on enter.
    QDragEnterEvent plain(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    plain.setAccepted(false);
    QApplication::sendEvent(&s.w, &plain);
    QVERIFY(!plain.isAccepted());
    // A drag with file URLs is accepted on enter even when there are two; the one-file limit
    // applies only at the drop.
    QDragEnterEvent files(QPoint(5, 5), Qt::CopyAction, &two, Qt::LeftButton, Qt::NoModifier);
    files.setAccepted(false);
    QApplication::sendEvent(&s.w, &files);
    QVERIFY(files.isAccepted());
  }
};

ORVO_TEST_MAIN(TestDensityCA)
#include "test_densityca.moc"
