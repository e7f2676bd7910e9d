/*
 * Builds, in a temporary directory, a 30 by 30 county for multi-model runs and drives the
 * multi-model window over it. RunFixture's constructor first writes every raster, the sample CSV
 * and the zone shapefile. It then writes four parameter files that name them: one land-use and one
 * density CA file, and one PG file for each, the two PG files differing only in their land-use
 * map. RunSession installs the scripted prompt before the window exists and pins the worker seeds.
 * Its setModels fills the model table from a fixture and clicks pushButton_6, after which
 * messageTexts, logTexts and redTexts read back what was reported.
 */
#pragma once
// A 30 x 30 county for multi-model runs: a land-use model (start and
// reference maps of three classes) and a density model (state, start and
// reference densities, one zone), two driving rasters and a sample CSV,
// their parameter files written with the project's own writers, and a
// window whose dialogs a scripted prompt answers and whose workers run on
// one thread with pinned seeds.

#include <QDir>
#include <QRegularExpression>
#include <QTableWidgetItem>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "common/xml2document.h"
#include "inputs/calculatepgthread.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/moskfixtures.h"
#include "landuse_ca/moskmodelthread.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "parameters/densityparameterfile.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/seededworkers.h"
#include "support/widgetreaders.h"

namespace orvo::test {

// Side of every grid in cells. The class and density regions below are cut at rows and columns 8,
// 12, 18 and 22 of it.
constexpr int kSide = 30;

struct RunFixture {
  QTemporaryDir dir;
  QString out;
  QStringList drivers;
  QString sample;
  QString landUseCa, landUsePg, densityCa, densityPg;

  // learner is written unchanged into both PG parameter files.
  explicit RunFixture(int learner = 0) {
    std::vector<int> start, reference, state;
    orvo::test::RasterLayout density, densityReference;
    density.width = density.height = kSide;
    density.type = GDT_Float32;
    density.noData = -1;
    density.values.resize(1);
    densityReference = density;
    for (int r = 0; r < kSide; ++r)
      for (int c = 0; c < kSide; ++c) {
        // core is the top-left 8 by 8 block (64 cells) and grown the top-left 12 by 12 block (144
        // cells). Class 3 is the bottom-right 8 by 8 block in start and the bottom-right 12 by 12
        // block in reference, so classes 2 and 3 each grow from 64 to 144 cells. The state map
        // marks only the core as 2.
        const bool core = r < 8 && c < 8, grown = r < 12 && c < 12;
        start.push_back(core ? 2 : (r >= 22 && c >= 22 ? 3 : 1));
        reference.push_back(grown ? 2 : (r >= 18 && c >= 18 ? 3 : 1));
        state.push_back(core ? 2 : 1);
        // Densities never reach the -1 no-data value. Core cells hold 200+r+c (r=3, c=4 gives 207)
        // and the others hold 5 plus (r*c) mod 7 (r=20, c=5 gives 5+2=7). The reference holds
        // 260+r+c across the grown block and 6 plus the same remainder elsewhere.
        density.values[0].push_back(core ? 200.0 + r + c : 5.0 + (r * c) % 7);
        densityReference.values[0].push_back(grown ? 260.0 + r + c : 6.0 + (r * c) % 7);
      }
    const QString lu = mosktest::writeCodes(file("start.tif"), kSide, kSide, start);
    const QString luRef = mosktest::writeCodes(file("reference.tif"), kSide, kSide, reference);
    const QString st = mosktest::writeCodes(file("state.tif"), kSide, kSide, state);
    const QString d0 = makeRaster(file("density.tif"), density);
    const QString d1 = makeRaster(file("density_ref.tif"), densityReference);
    // Two opposite gradients: driver 0 rises from 0 at the top-left cell to 58/60 at the
    // bottom-right, and driver 1 falls the same way, so each cell's two values sum to 58/60.
    for (int k = 0; k < 2; ++k) {
      RasterLayout d;
      d.width = d.height = kSide;
      d.type = GDT_Float32;
      d.values.resize(1);
      for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
          d.values[0].push_back(k == 0 ? (r + c) / 60.0 : (2 * kSide - 2 - r - c) / 60.0);
      drivers << makeRaster(file(QStringLiteral("d%1.tif").arg(k)), d);
    }
    // Takes every second row from 0 to 28, and in it every second column, starting at column 0
    // when r/2 is even and at 1 when it is odd. That gives 15 rows of 15 cells, 225 "row,col"
    // lines in a staggered pattern.
    QByteArray lines;
    for (int r = 0; r < kSide; r += 2)
      for (int c = (r / 2) % 2; c < kSide; c += 2)
        lines += QByteArray::number(r) + ',' + QByteArray::number(c) + '\n';
    sample = writeText(file("samples.csv"), lines);
    // One zone over the whole grid (x 500000..500900, y 3999100..4000000).
    const QString zones = makeShapefile(
        file("zones.shp"), wkbPolygon, {{QStringLiteral("FID"), OFTString, 8}},
        {{QStringLiteral("POLYGON ((500000 3999100,500900 3999100,500900 4000000,"
                         "500000 4000000,500000 3999100))"),
          {"1"}}});

    orvo::landuse::LandUseCaParameters ca;
    ca.landUse = lu;
    ca.reference = luRef;
    ca.pg = file("nowhere/pg.tif");  // the run estimates its own
    ca.iterations = 50;
    // The codes match the three classes written into the start and reference maps.
    ca.codes = {1, 2, 3};
    ca.demand = {0, 0, 0};
    ca.neighborWeights = {1, 1, 1};
    ca.dkWeights = {1, 1, 1};
    CXml2Document luDoc;
    buildLandUseCaParameters(luDoc, ca);
    landUseCa = file("landuse_ca.xml");
    luDoc.save(landUseCa.toLocal8Bit().constData());

    orvo::parameters::DensityCaParameters dp;
    dp.original = d0;
    dp.reference = d1;
    dp.state = st;
    dp.border = zones;
    dp.neighborhoodSize = 3;
    dp.demand = 10;
    CXml2Document dDoc;
    orvo::parameters::buildDensityCaParameters(dDoc, dp,
                                               orvo::parameters::DensityFileWriter::Editor);
    // Five urban centres (the editor writes none): x, y and density of each.
    CXml2Node centres = dDoc.getNode("CA_Model_Parameters/Urban_Center", 0);
    // With 900 units across 30 cells each cell spans 30, so centre k lies at the middle of column
    // k and row 2k. k=0 is at 500015, 3999985 and k=4 at 500135, 3999745; the last lies outside
    // the 8 by 8 core but inside the grown block. Densities run from 1000 to 1004.
    for (int k = 0; k < 5; ++k) {
      CXml2Node centre = centres.createNode("Center");
      centre.createNode("X").setContent(QByteArray::number(500015 + 30 * k).constData());
      centre.createNode("Y").setContent(QByteArray::number(3999985 - 60 * k).constData());
      centre.createNode("Density").setContent(QByteArray::number(1000 + k).constData());
    }
    densityCa = file("density_ca.xml");
    dDoc.save(densityCa.toLocal8Bit().constData());

    // Both PG files share the drivers, the samples, the learner and five trees. Only the land-use
    // map differs: the class map for land use and the state map for density.
    orvo::pg::PgParameters pg;
    pg.drivingFiles = drivers;
    pg.sampleFile = sample;
    pg.learner = learner;
    pg.decisionTrees = 5;
    pg.landUse = lu;
    landUsePg = file("landuse_pg.xml");
    orvo::pg::savePgParameters(landUsePg, pg);
    pg.landUse = st;
    densityPg = file("density_pg.xml");
    orvo::pg::savePgParameters(densityPg, pg);

    out = file("out");
    // The directory exists before any run, and setModels hands this same path to the scripted
    // prompt.
    QDir().mkpath(out);
  }

  QString file(const QString &name) const { return dir.filePath(name); }
  // Joins onto out with a slash, whereas file resolves against the temporary directory itself.
  QString output(const QString &name) const { return out + QLatin1Char('/') + name; }
};

// A multi-model window with its rows set from a fixture.
struct RunSession {
  // Member order matters here. p is built before guard takes its address, and both are built
  // before w, so the prompt is in place before the window is constructed. Destruction runs in the
  // opposite order.
  ScriptedPrompt p;
  ScopedPrompt guard{&p};
  multiMoskByStepWiseModel w;
  // Bound only after w is constructed, since it refers into the window's form.
  Ui::multiMoskByStepWiseModel &ui = w.form();

  RunSession() { orvo::test::seedWorkers(w); }

  // types: "MOSK" or "DensityCA" per row, in order.
  void setModels(const RunFixture &f, const QStringList &types, int rounds, int iterations) {
    ui.tableWidget->setRowCount(0);
    for (int r = 0; r < types.size(); ++r) {
      w.addModel();
      const bool landUse = types[r] == QLatin1String("MOSK");
      ui.tableWidget->setItem(r, 0, new QTableWidgetItem(types[r]));
      // Set to r before the two loaders are called, so each row's files are loaded while that row
      // is current.
      w.currentRow = r;
      w.getCAModelFile(landUse ? f.landUseCa : f.densityCa);
      w.getPgModelFile(landUse ? f.landUsePg : f.densityPg);
    }
    ui.spinBox_3->setValue(rounds);
    ui.spinBox_2->setValue(iterations);
    // Queued before the click, so the prompt answers the window's next file request with the
    // fixture's output directory.
    p.files << f.out;
    ui.pushButton_6->click();
  }

  QStringList messageTexts() const {
    QStringList out;
    for (const auto &m : p.messages) out << m.text;
    return out;
  }
  // Log lines without their time stamps and closing dots; red ones start
  // with "RED ".
  QStringList logTexts() const {
    QStringList out;
    for (const LogLine &l : logLines(ui.textBrowser)) {
      // Keeps what follows the first " >> ": "t >> Run done." gives "Run done". A line without
      // that separator becomes empty.
      QString text = l.text.section(QStringLiteral(" >> "), 1).trimmed();
      if (text.endsWith(QLatin1Char('.'))) text.chop(1);
      out << (l.colour == QColor(Qt::red) ? QStringLiteral("RED ") + text : text);
    }
    return out;
  }
  // The "RED " prefix stays on the returned lines.
  QStringList redTexts() const { return logTexts().filter(QRegularExpression("^RED ")); }
};

}  // namespace orvo::test
