// The batch tools never write over their own inputs or over each other's
// outputs, and refuse inputs whose bands they could only write in part.

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"
#include "tools/normalizethread.h"
#include "tools/recoveringthread.h"
#include "tools/reprojectionthread.h"
#include "tools/resamplingthread.h"

using namespace orvo;

namespace {

// A 7 x 5 raster of the tool's input type.
QString raster(const QString &path, GDALDataType type, int bands = 1) {
  // Every raster is 7 x 5, so each band holds 35 values; band b alternates between 1 and 2,
  // starting at 2 when b is odd. The no-data value 255 therefore matches no cell.
  test::RasterSpec layout;
  layout.width = 7;
  layout.height = 5;
  layout.bands = bands;
  layout.type = type;
  layout.noData = 255.0;
  for (int b = 0; b < bands; ++b) {
    std::vector<double> v;
    for (int i = 0; i < 35; ++i) v.push_back(1 + (i + b) % 2);
    layout.values.push_back(v);
  }
  return test::makeRaster(path, layout);
}

// A VRT whose bands are of the given types (GTiff holds one type only).
QString mixedBands(const QString &path, std::initializer_list<GDALDataType> types) {
  GDALDriver *vrt = GetGDALDriverManager()->GetDriverByName("VRT");
  // The VRT starts with no bands, and then gets one band per listed type. For example, {GDT_Byte,
  // GDT_Float32} gives two bands of different types. The dataset is released when ds leaves scope,
  // before the path is returned.
  GdalDatasetPtr ds(vrt->Create(localPath(path).constData(), 7, 5, 0, GDT_Byte, nullptr));
  // North-up geotransform: origin at (500000, 4000000), with 30-unit pixels and y decreasing
  // downward.
  double gt[6] = {500000, 30, 0, 4000000, 0, -30};
  ds->SetGeoTransform(gt);
  for (GDALDataType t : types) ds->AddBand(t, nullptr);
  return path;
}

// The worker of a tool with its extra inputs in dir, and the prefix of its outputs.
struct Tool {
  std::unique_ptr<CBatchWorker> worker;
  QString prefix;
  GDALDataType type = GDT_Byte;
};

// A non-empty extraName replaces the default file name of the tool's extra raster, so a test can
// put that raster where an output will land. For normalize and resampling, the extra-input
// argument is an empty QString.
Tool makeTool(const QString &name, const QTemporaryDir &dir, const QVector<QString> &inputs,
              const QString &outDir, const QString &extraName = QString()) {
  Tool t;
  if (name == "normalize") {
    auto *w = new normalizeThread;
    w->setInputFiles(QString(), inputs);
    t.worker.reset(w);
    t.prefix = "normalize_";
    t.type = GDT_Float32;
  } else if (name == "recovering") {
    auto *w = new recoveringThread;
    // Recovering reads two extra rasters: a Float32 one named by extraName or "density.tif", and a
    // Byte "classes.tif".
    const QString density = raster(dir.filePath(extraName.isEmpty() ? "density.tif" : extraName),
                                   GDT_Float32);
    const QString classes = raster(dir.filePath("classes.tif"), GDT_Byte);
    w->setInputFiles(density, classes, inputs);
    t.worker.reset(w);
    t.prefix = "recovering_";
  } else if (name == "reprojection") {
    auto *w = new reprojectionThread;
    w->setInputFiles(raster(dir.filePath(extraName.isEmpty() ? "reference.tif" : extraName),
                            GDT_Byte),
                     inputs);
    t.worker.reset(w);
    t.prefix = "reprojection_";
  } else {
    auto *w = new resamplingThread;
    w->setInputFiles(QString(), inputs);
    w->setTargetSize(3, 2);
    t.worker.reset(w);
    // This prefix spells out the 3 x 2 target size set just above.
    t.prefix = "3_2_";
  }
  t.worker->setOutputDir(outDir);
  return t;
}

// Every row starts as true, and each sig_process emission sets rows[index] to its flag. A row the
// worker never reports stays true. The spy records emissions from the worker's thread, and wait()
// returns only after that thread has ended.
QVector<bool> run(CBatchWorker &w) {
  QSignalSpy process(&w, &CBatchWorker::sig_process);
  w.start();
  w.wait();
  QVector<bool> rows(w.inputFiles().size(), true);
  for (const auto &args : process) rows[args[0].toInt()] = args[1].toBool();
  return rows;
}

// Lists only the plain files directly in root, keyed by file name. Subfolders are not entered.
QMap<QString, QByteArray> filesUnder(const QString &root) {
  QMap<QString, QByteArray> files;
  QDir dir(root);
  // The map holds each file's full contents, so any later byte-for-byte change shows up.
  for (const QString &f : dir.entryList(QDir::Files)) files[f] = test::readAll(dir.filePath(f));
  return files;
}

const QStringList kTools{"normalize", "recovering", "reprojection", "resampling"};

}  // namespace

class TestBatchCollisions : public QObject {
  Q_OBJECT

 private slots:
  // Each case of each tool: the colliding rows are "False", every file that
  // existed before is byte-identical afterwards, the other rows are written.
  void collidingOutputsWriteNothing_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("layout");  // which collision
    for (const QString &tool : kTools) {
      QTest::newRow(qPrintable(tool + ": same name in two folders")) << tool << "two folders";
      QTest::newRow(qPrintable(tool + ": output is a listed input")) << tool << "listed input";
      if (tool == "recovering" || tool == "reprojection")
        QTest::newRow(qPrintable(tool + ": output is the extra input")) << tool << "extra input";
    }
  }
  void collidingOutputsWriteNothing() {
    QFETCH(QString, tool);
    QFETCH(QString, layout);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    QDir(dir.path()).mkpath("out");
    const GDALDataType type = tool == "normalize" ? GDT_Float32 : GDT_Byte;
    // This throwaway tool, built with no inputs, is only used to read its prefix. For recovering
    // and reprojection, it also writes the extra rasters into dir.
    const QString prefix = makeTool(tool, dir, {}, dir.path()).prefix;
    QVector<QString> inputs;
    QString outDir = dir.filePath("out"), extraName;
    QVector<bool> expected;
    // a.tif and sub/a.tif both map to out/<prefix>a.tif, so both are refused, while b.tif is still
    // written.
    if (layout == "two folders") {
      inputs << raster(dir.filePath("a.tif"), type) << raster(dir.filePath("sub/a.tif"), type)
             << raster(dir.filePath("b.tif"), type);
      expected = {false, false, true};
    } else if (layout == "listed input") {
      // With the output folder equal to the input folder, a.tif's output would be the second
      // listed input. The second row's own output, <prefix><prefix>a.tif, collides with nothing.
      inputs << raster(dir.filePath("a.tif"), type)
             << raster(dir.filePath(prefix + "a.tif"), type);
      outDir = dir.path();
      expected = {false, true};
    } else {
      inputs << raster(dir.filePath("a.tif"), type) << raster(dir.filePath("b.tif"), type);
      outDir = dir.path();
      // The extra raster is named exactly like a.tif's output in the same folder, so writing that
      // row would overwrite an input.
      extraName = prefix + "a.tif";
      expected = {false, true};
    }
    // makeTool rewrites the extra rasters here, before the snapshot below, so they count as files
    // that existed beforehand.
    Tool t = makeTool(tool, dir, inputs, outDir, extraName);
    QMap<QString, QByteArray> before;
    // cleanPath removes the "./" from the "." folder, so keys from all three folders compare as
    // plain paths.
    for (const QString &folder : {QString("."), QString("sub"), QString("out")})
      for (auto [name, bytes] : filesUnder(dir.filePath(folder)).toStdMap())
        before[QDir::cleanPath(dir.filePath(folder + "/" + name))] = bytes;
    QCOMPARE(run(*t.worker), expected);
    QMap<QString, QByteArray> after;
    for (const QString &folder : {QString("."), QString("sub"), QString("out")})
      for (auto [name, bytes] : filesUnder(dir.filePath(folder)).toStdMap())
        after[QDir::cleanPath(dir.filePath(folder + "/" + name))] = bytes;
    // Every file that existed is unchanged; the only new files are the
    // outputs of the rows reported "True".
    QStringList added;
    for (auto it = after.begin(); it != after.end(); ++it) {
      if (before.contains(it.key()))
        QVERIFY2(before[it.key()] == it.value(), qPrintable(it.key()));
      else
        added << it.key();
    }
    // For example, with "two folders" and three inputs, after must hold exactly one more file than
    // before: b's output.
    QCOMPARE(before.size() + int(expected.count(true)), after.size());
    // Each input's expected output path must appear among the new files exactly when its row is
    // expected to succeed.
    for (int i = 0; i < inputs.size(); ++i)
      QCOMPARE(added.contains(QDir::cleanPath(outDir + "/" + t.prefix +
                                              QFileInfo(inputs[i]).fileName())),
               expected[i]);
  }

  // Bands the output could hold only in part are refused for that row.
  void partialBandsAreRefused_data() {
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QString>("input");  // "two Byte bands", "Byte and Float32 bands"
    QTest::addColumn<bool>("written");
    // Recovering refuses even two bands of one type, while reprojection and resampling keep two
    // same-typed bands and refuse mixed types.
    QTest::newRow("recovering: two Byte bands") << "recovering" << "two Byte bands" << false;
    QTest::newRow("reprojection: mixed types") << "reprojection" << "Byte and Float32 bands" << false;
    QTest::newRow("resampling: mixed types") << "resampling" << "Byte and Float32 bands" << false;
    QTest::newRow("reprojection: two Byte bands") << "reprojection" << "two Byte bands" << true;
    QTest::newRow("resampling: two Byte bands") << "resampling" << "two Byte bands" << true;
  }
  void partialBandsAreRefused() {
    QFETCH(QString, tool);
    QFETCH(QString, input);
    QFETCH(bool, written);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("out");
    // GTiff holds a single data type, so the mixed-type input has to be a VRT.
    const QString path = input == "two Byte bands"
                             ? raster(dir.filePath("in.tif"), GDT_Byte, 2)
                             : mixedBands(dir.filePath("in.vrt"), {GDT_Byte, GDT_Float32});
    Tool t = makeTool(tool, dir, {path}, dir.filePath("out"));
    QCOMPARE(run(*t.worker), QVector<bool>{written});
    const QString output = dir.filePath("out/" + t.prefix + QFileInfo(path).fileName());
    QCOMPARE(QFile::exists(output), written);
    if (written) {
      // A written output must keep both input bands, not just the first.
      GdalDatasetPtr ds = openRaster(output);
      QVERIFY(ds);
      QCOMPARE(ds->GetRasterCount(), 2);
    }
  }
};

ORVO_TEST_MAIN(TestBatchCollisions)
#include "test_batchcollisions.moc"
