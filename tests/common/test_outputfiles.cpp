// The files a run writes: inputs they would replace, outputs that are one
// file, the removal of an earlier run's file with its side files, and the
// write under a temporary name that replaces only the output's own file.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/filepaths.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

class TestOutputFiles : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  // A fresh folder holding in/a.tif, in/b.tif, in/copy.tif (a copy of a.tif),
  // in/p.png, in/j.jpg, in/m.bmp, the parts .shp, .shx, .dbf and .prj of
  // in/zones, in/o.tif.msk, in/o.tif.ovr and in/o.tif.aux.xml (named like
  // side files of in/o.tif, which is not there), out/, the symbolic links
  // link.tif -> in/a.tif and outlink -> out, and hard.tif, a hard link of
  // in/a.tif.
  QString folder() {
    static int n = 0;
    const QString dir = tmp.filePath(QString::number(++n));
    QDir().mkpath(dir + "/in");
    QDir().mkpath(dir + "/out");
    for (const char *name : {"a.tif", "copy.tif"}) orvo::test::writeText(dir + "/in/" + name, "a");
    for (const char *name : {"b.tif", "p.png", "j.jpg", "m.bmp", "zones.shp", "zones.shx",
                             "zones.dbf", "zones.prj", "o.tif.msk", "o.tif.ovr", "o.tif.aux.xml"})
      orvo::test::writeText(dir + "/in/" + name, name);
    QFile::link(dir + "/in/a.tif", dir + "/link.tif");
    QFile::link(dir + "/out", dir + "/outlink");
    orvo::test::hardLink(dir + "/in/a.tif", dir + "/hard.tif");
    return dir;
  }

 private slots:
  // An input against outputs spelt in several ways, naming it or one of the
  // files GDAL reads beside it; the clash names the input as given, or its
  // side file.
  void inputAmongOutputs_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("named");  // empty: no clash
    QTest::newRow("same spelling") << "in/a.tif" << "in/a.tif" << "in/a.tif";
    QTest::newRow("output through ..") << "in/a.tif" << "out/../in/a.tif" << "in/a.tif";
    QTest::newRow("output through .") << "in/a.tif" << "in/./a.tif" << "in/a.tif";
    QTest::newRow("output is a link to the input") << "in/a.tif" << "link.tif" << "in/a.tif";
    QTest::newRow("input is a link to the output") << "link.tif" << "in/a.tif" << "link.tif";
    QTest::newRow("output is a hard link of the input") << "in/a.tif" << "hard.tif" << "in/a.tif";
    QTest::newRow("input is a hard link of the output") << "hard.tif" << "in/a.tif" << "hard.tif";
    QTest::newRow("hard link against symbolic link") << "hard.tif" << "link.tif" << "hard.tif";
    QTest::newRow("doubled separator") << "in/a.tif" << "in//a.tif" << "in/a.tif";
    QTest::newRow("another file") << "in/a.tif" << "in/b.tif" << "";
    QTest::newRow("a copy of the input") << "in/a.tif" << "in/copy.tif" << "";
    QTest::newRow("same name in another folder") << "in/a.tif" << "out/a.tif" << "";
    QTest::newRow("letter case differs") << "in/a.tif" << "in/A.tif" << "";
    QTest::newRow("missing input") << "in/c.tif" << "in/c.tif" << "";
    QTest::newRow("empty input") << "" << "in/a.tif" << "";
    QTest::newRow("empty output") << "in/a.tif" << "" << "";
    // Side files, which need not exist yet: GDAL would read what is written there.
    QTest::newRow("statistics") << "in/a.tif" << "in/a.tif.aux.xml" << "in/a.tif.aux.xml";
    QTest::newRow("overviews") << "in/a.tif" << "in/a.tif.ovr" << "in/a.tif.ovr";
    QTest::newRow("mask") << "in/a.tif" << "in/a.tif.msk" << "in/a.tif.msk";
    QTest::newRow("statistics through ..") << "in/a.tif" << "out/../in/a.tif.aux.xml"
                                           << "in/a.tif.aux.xml";
    QTest::newRow("statistics of a link input") << "link.tif" << "link.tif.aux.xml"
                                                << "link.tif.aux.xml";
    QTest::newRow("TIFF world file") << "in/a.tif" << "in/a.tfw" << "in/a.tfw";
    QTest::newRow("PNG world file") << "in/p.png" << "in/p.pgw" << "in/p.pgw";
    QTest::newRow("PNG world file, long form") << "in/p.png" << "in/p.pngw" << "in/p.pngw";
    QTest::newRow("PNG world file, upper case") << "in/p.png" << "in/p.PGW" << "in/p.PGW";
    QTest::newRow("JPEG world file") << "in/j.jpg" << "in/j.jgw" << "in/j.jgw";
    QTest::newRow("BMP generic world file") << "in/m.bmp" << "in/m.wld" << "in/m.wld";
    QTest::newRow("another input's statistics") << "in/a.tif" << "in/b.tif.aux.xml" << "";
    QTest::newRow("statistics of a missing input") << "in/c.tif" << "in/c.tif.aux.xml" << "";
    QTest::newRow("name longer than a side file") << "in/a.tif" << "in/a.tif.aux.xml.bak"
                                                  << "";
    QTest::newRow("world file of another raster") << "in/p.png" << "in/j.jgw" << "";
    // A shapefile is read with all its parts, which need not exist either.
    QTest::newRow("shapefile itself") << "in/zones.shp" << "in/zones.shp" << "in/zones.shp";
    QTest::newRow("shapefile table") << "in/zones.shp" << "in/zones.dbf" << "in/zones.dbf";
    QTest::newRow("shapefile index") << "in/zones.shp" << "in/zones.shx" << "in/zones.shx";
    QTest::newRow("shapefile projection") << "in/zones.shp" << "in/zones.prj" << "in/zones.prj";
    QTest::newRow("shapefile code page") << "in/zones.shp" << "in/zones.cpg" << "in/zones.cpg";
    QTest::newRow("shapefile spatial index") << "in/zones.shp" << "in/zones.qix"
                                             << "in/zones.qix";
    QTest::newRow("shapefile binary index") << "in/zones.shp" << "in/zones.sbn" << "in/zones.sbn";
    QTest::newRow("shapefile binary index part") << "in/zones.shp" << "in/zones.sbx"
                                                 << "in/zones.sbx";
    QTest::newRow("shapefile table, upper case") << "in/zones.shp" << "in/zones.DBF"
                                                 << "in/zones.DBF";
    QTest::newRow("shapefile table through a linked folder")
        << "in/zones.shp" << "outlink/../in/zones.dbf" << "in/zones.dbf";
    QTest::newRow("table of a shapefile that is no input") << "in/a.tif" << "in/zones.dbf" << "";
    QTest::newRow("shapefile table beside another shapefile") << "in/zones.shp" << "in/roads.dbf"
                                                              << "";
    // Writing an output removes its earlier side files: an input there would
    // be lost.
    QTest::newRow("input is the output's mask") << "in/o.tif.msk" << "in/o.tif" << "in/o.tif.msk";
    QTest::newRow("input is the output's overviews") << "in/o.tif.ovr" << "in/o.tif"
                                                     << "in/o.tif.ovr";
    QTest::newRow("input is the output's statistics") << "in/o.tif.aux.xml" << "in/o.tif"
                                                      << "in/o.tif.aux.xml";
    QTest::newRow("input is the mask of an output through ..")
        << "in/o.tif.msk" << "out/../in/o.tif" << "in/o.tif.msk";
    QTest::newRow("input is the mask of another output") << "in/o.tif.msk" << "in/o" << "";
  }
  void inputAmongOutputs() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, named);
    const QString dir = folder() + "/";
    const QString in = input.isEmpty() ? QString() : dir + input;
    const QString out = output.isEmpty() ? QString() : dir + output;
    const QString found =
        orvo::inputAmongOutputs({dir + "in/b.tif.unused", in}, {dir + "out/x.tif", out});
    QCOMPARE(found, named.isEmpty() ? QString() : dir + named);
    QCOMPARE(orvo::inputReplacedMessage({in}, {out}).isEmpty(), named.isEmpty());
  }

  // The first clashing input is named as it was given.
  void firstClashingInputIsNamed() {
    const QString dir = folder();
    QCOMPARE(orvo::inputAmongOutputs({dir + "/in/b.tif", dir + "/link.tif", dir + "/in/a.tif"},
                                     {dir + "/in/a.tif", dir + "/in/b.tif"}),
             dir + "/in/b.tif");
  }

  // Outputs that are one file, or a file that is read or a side file of one,
  // or whose own side files are read, collide.
  void collidingOutputs() {
    const QString dir = folder();
    const QStringList outputs{dir + "/out/1.tif",  dir + "/outlink/1.tif",
                              dir + "/out/2.tif",  dir + "/in/a.tif",
                              dir + "/out/3.tif",  dir + "/hard.tif",
                              dir + "/in/b.tif.aux.xml", dir + "/in/copy.tif",
                              dir + "/in/o.tif", dir + "/in/zones.dbf"};
    QCOMPARE(orvo::collidingOutputs(outputs, {dir + "/link.tif", QString(), dir + "/in/b.tif",
                                              dir + "/in/o.tif.msk", dir + "/in/zones.shp"}),
             (QVector<bool>{true, true, false, true, false, true, true, false, true, true}));
    QCOMPARE(orvo::repeatedOutput(outputs), dir + "/outlink/1.tif");
    QCOMPARE(orvo::repeatedOutput({dir + "/out/1.tif", dir + "/out/2.tif"}), QString());
  }

  // Two hard links of one file are one output, whichever way they are
  // compared; a copy with the same bytes is another file.
  void hardLinksAreOneFile() {
    const QString dir = folder();
    orvo::test::writeText(dir + "/out/1.tif", "old");
    QVERIFY(!orvo::test::hardLink(dir + "/out/1.tif", dir + "/out/2.tif").isEmpty());
    const QStringList outputs{dir + "/out/1.tif", dir + "/out/3.tif", dir + "/out/2.tif"};
    QCOMPARE(orvo::repeatedOutput(outputs), dir + "/out/2.tif");
    QCOMPARE(orvo::collidingOutputs(outputs, {}), (QVector<bool>{true, false, true}));
    QVERIFY(orvo::sameFile(dir + "/hard.tif", dir + "/link.tif"));
    QVERIFY(!orvo::sameFile(dir + "/in/copy.tif", dir + "/in/a.tif"));
    QVERIFY(orvo::isOneOf(dir + "/hard.tif", {dir + "/in/b.tif", dir + "/in/a.tif"}));
    QVERIFY(!orvo::isOneOf(dir + "/hard.tif", {dir + "/in/b.tif", dir + "/in/copy.tif"}));
  }

  // Every file under dir, hidden ones included, with its bytes, by path
  // relative to dir (folders and links to them are not entered).
  static QMap<QString, QByteArray> filesUnder(const QString &dir) {
    QMap<QString, QByteArray> files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      files[QDir(dir).relativeFilePath(path)] = orvo::test::readAll(path);
    }
    return files;
  }

  // Writes cells (3 x 2, Byte) into ds.
  static bool fill(GDALDataset *ds, std::vector<unsigned char> cells) {
    return ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 3, 2, cells.data(), 3, 2, GDT_Byte, 0,
                                          0) == CE_None;
  }

  // A finished write leaves its result under the output's name and removes
  // nothing but the earlier file there and that file's side files: not the
  // other parts of a shapefile one of whose files it replaces, not the file
  // a symbolic or a hard link there shares. While it is written the earlier
  // file stays as it was; no temporary file is left; the result has the
  // permissions of a new file.
  void writeReplacesOnlyItsFile_data() {
    QTest::addColumn<QString>("output");
    QTest::newRow("earlier raster with side files") << "out/r.tif";
    QTest::newRow("table of a shapefile") << "user/roads.dbf";
    QTest::newRow("index of a shapefile") << "user/roads.shx";
    QTest::newRow("link to another file") << "link.tif";
    QTest::newRow("hard link of another file") << "hard.tif";
    QTest::newRow("new name") << "out/new.tif";
  }
  void writeReplacesOnlyItsFile() {
    QFETCH(QString, output);
    const QString dir = folder();
    QVERIFY(QDir().mkpath(dir + "/user"));
    QVERIFY(!orvo::test::makeShapefile(dir + "/user/roads.shp", wkbPoint,
                                       {{QStringLiteral("name"), OFTString, 8}},
                                       {{"POINT (1 2)", {"a"}}})
                 .isEmpty());
    orvo::test::writeText(dir + "/out/r.tif", "earlier raster");
    for (const QString &side : orvo::outputSideFiles(dir + "/out/r.tif"))
      orvo::test::writeText(side, "earlier side file");
    const QString path = dir + "/" + output;
    QMap<QString, QByteArray> kept = filesUnder(dir);
    const QByteArray earlier = kept.take(output);
    for (const QString &side : orvo::outputSideFiles(output)) kept.remove(side);

    orvo::GdalDatasetPtr ds = orvo::createGTiff(path, 3, 2, 1, GDT_Byte);
    QVERIFY(ds);
    QVERIFY(fill(ds.get(), {1, 2, 3, 4, 5, 6}));
    ds->FlushCache();
    QCOMPARE(QFileInfo::exists(path) ? orvo::test::readAll(path) : QByteArray(), earlier);
    QVERIFY(orvo::closeOutput(ds, path, true));

    QCOMPARE(orvo::test::readRaster(path), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    QVERIFY(!QFileInfo(path).isSymLink());
    QMap<QString, QByteArray> after = filesUnder(dir);
    after.remove(output);
    QCOMPARE(after.keys(), kept.keys());
    QVERIFY(after == kept);
    QFile fresh(dir + "/fresh");
    QVERIFY(fresh.open(QIODevice::WriteOnly));
    QCOMPARE(QFileInfo(path).permissions(), fresh.permissions());
  }

  // A write that does not finish leaves the earlier file at the output's
  // name as it was, with its side file, removes nothing else (an earlier VRT
  // there keeps the raster it reads) and leaves no temporary file.
  void unfinishedWriteKeepsTheEarlierFile_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("closed as failed") << "failed";
    QTest::newRow("dropped while an exception unwinds") << "exception";
    QTest::newRow("GDAL refuses to create it") << "not created";
  }
  void unfinishedWriteKeepsTheEarlierFile() {
    QFETCH(QString, how);
    const QString dir = folder();
    const QString source = orvo::test::makeRaster(dir + "/in/source.tif", {});
    const QString output = dir + "/out/r.tif";
    QVERIFY(!orvo::test::makeHugeVrt(output, source, 5, 3).isEmpty());
    orvo::test::writeText(output + ".aux.xml", "<PAMDataset/>");
    const QMap<QString, QByteArray> before = filesUnder(dir);
    if (how == "failed") {
      orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
      QVERIFY(ds && fill(ds.get(), {1, 2, 3, 4, 5, 6}));
      QVERIFY(!orvo::closeOutput(ds, output, false));
    } else if (how == "exception") {
      try {
        orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
        QVERIFY(ds && fill(ds.get(), {1, 2, 3, 4, 5, 6}));
        throw std::runtime_error("stopped");
      } catch (const std::runtime_error &) {
      }
    } else {
      // far past the 4 GB a classic TIFF holds
      QVERIFY(!orvo::createGTiff(output, 100000, 100000, 1, GDT_Float64,
                                 {QStringLiteral("BIGTIFF=NO")}));
    }
    QVERIFY(filesUnder(dir) == before);
  }

  // An earlier result's overviews and mask, with their extension in either
  // case, and its statistics go when a new result replaces it: GDAL would
  // read them as the new raster's own.
  void replacedResultLeavesNoStaleSideFile_data() {
    QTest::addColumn<QString>("extension");
    for (const char *e : {".ovr", ".OVR", ".msk", ".MSK", ".aux.xml"})
      QTest::newRow(e) << QString(e);
  }
  void replacedResultLeavesNoStaleSideFile() {
    QFETCH(QString, extension);
    const QString dir = folder();
    const QString output = dir + "/out/r.tif";
    orvo::test::RasterLayout layout;
    layout.width = 6;
    layout.height = 4;
    layout.type = GDT_Byte;
    layout.noData.reset();
    layout.values = {std::vector<double>(24, 9.0)};
    QVERIFY(!orvo::test::makeRaster(output, layout).isEmpty());
    const QString kind = extension.toLower();
    {
      // Opened read-only, so each goes into a file beside the raster.
      orvo::GdalDatasetPtr ds = orvo::openRaster(output);
      QVERIFY(ds);
      GDALRasterBand *band = ds->GetRasterBand(1);
      if (kind == ".ovr") {
        int level = 2;
        QCOMPARE(ds->BuildOverviews("NEAREST", 1, &level, 0, nullptr, nullptr, nullptr),
                 CE_None);
      } else if (kind == ".msk") {
        QCOMPARE(ds->CreateMaskBand(GMF_PER_DATASET), CE_None);
        std::vector<unsigned char> hidden(24, 0);
        QCOMPARE(band->GetMaskBand()->RasterIO(GF_Write, 0, 0, 6, 4, hidden.data(), 6, 4,
                                               GDT_Byte, 0, 0),
                 CE_None);
      } else {
        QCOMPARE(band->SetMetadataItem("EARLIER", "yes"), CE_None);
      }
    }
    if (extension != kind) QVERIFY(QFile::rename(output + kind, output + extension));
    auto stale = [&](GDALDataset *ds) {
      GDALRasterBand *band = ds->GetRasterBand(1);
      return band->GetOverviewCount() > 0 || band->GetMaskFlags() != GMF_ALL_VALID ||
             band->GetMetadataItem("EARLIER") != nullptr;
    };
    {
      orvo::GdalDatasetPtr earlier = orvo::openRaster(output);
      QVERIFY(earlier && stale(earlier.get()));
    }

    orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 6, 4, 1, GDT_Byte);
    QVERIFY(ds);
    std::vector<unsigned char> cells(24, 1);
    QCOMPARE(ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 6, 4, cells.data(), 6, 4, GDT_Byte,
                                            0, 0),
             CE_None);
    QVERIFY(orvo::closeOutput(ds, output, true));
    orvo::GdalDatasetPtr result = orvo::openRaster(output);
    QVERIFY(result);
    QVERIFY(!stale(result.get()));
    QCOMPARE(QDir(dir + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"r.tif"});
  }

  // Sets or clears the immutable flag of a file; false where the file
  // system or the user cannot.
  static bool setImmutable(const QString &path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
  }

  // When the finished file cannot take the output's name (a folder stands
  // there, or the earlier file cannot be replaced), the earlier file keeps
  // its side files, and nothing else is left.
  void failedMoveKeepsTheEarlierSideFiles_data() {
    QTest::addColumn<bool>("immutable");
    QTest::newRow("folder at the name") << false;
    QTest::newRow("immutable earlier file") << true;
  }
  void failedMoveKeepsTheEarlierSideFiles() {
    QFETCH(bool, immutable);
    const QString dir = folder();
    const QString output = dir + "/out/r.tif";
    if (immutable)
      orvo::test::writeText(output, "earlier raster");
    else
      QVERIFY(QDir().mkpath(output));
    orvo::test::writeText(output + ".aux.xml", "<PAMDataset/>");
    orvo::test::writeText(output + ".OVR", "earlier overviews");
    orvo::test::writeText(output + ".msk", "earlier mask");
    struct Mutable {
      QString path;
      ~Mutable() {
        if (!path.isEmpty()) setImmutable(path, false);
      }
    } guard;
    if (immutable) {
      if (!setImmutable(output, true)) QSKIP("this file system or user sets no immutable flag");
      guard.path = output;
    }
    const QMap<QString, QByteArray> before = filesUnder(dir);
    orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
    QVERIFY(ds && fill(ds.get(), {1, 2, 3, 4, 5, 6}));
    QVERIFY(!orvo::closeOutput(ds, output, true));
    QCOMPARE(filesUnder(dir).keys(), before.keys());
    QVERIFY(filesUnder(dir) == before);
  }

  // An output whose name is near the longest a file name may be is written
  // under a shorter temporary name in its folder.
  void longNamesAreWritten_data() {
    QTest::addColumn<QString>("name");
    for (int bytes : {248, 252, 255})
      QTest::addRow("%d bytes", bytes) << QString(bytes - 4, QLatin1Char('n')) + ".tif";
    QTest::newRow("252 bytes, two a character")
        << QString(124, QChar(0x00e9)) + ".tif";  // é is two bytes in UTF-8
  }
  void longNamesAreWritten() {
    QFETCH(QString, name);
    const QString dir = folder() + "/out";
    const QString output = orvo::test::writeText(dir + "/" + name, "earlier");
    QVERIFY(!output.isEmpty());
    orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
    QVERIFY(ds);
    QVERIFY(fill(ds.get(), {1, 2, 3, 4, 5, 6}));
    QVERIFY(orvo::closeOutput(ds, output, true));
    QCOMPARE(orvo::test::readRaster(output), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{name});
  }

  // A plain close of the dataset, as a fixture or a quick write does it,
  // gives the file its name too.
  void plainCloseGivesTheName() {
    const QString dir = folder();
    const QString output = orvo::test::writeText(dir + "/out/r.tif", "earlier");
    {
      orvo::GdalDatasetPtr ds = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
      QVERIFY(ds && fill(ds.get(), {6, 5, 4, 3, 2, 1}));
    }
    QCOMPARE(orvo::test::readRaster(output), (std::vector<double>{6, 5, 4, 3, 2, 1}));
    QCOMPARE(QDir(dir + "/out", {}, QDir::Name, QDir::Files | QDir::Hidden).entryList(),
             QStringList{"r.tif"});
  }

  // Two writes of one output at the same time each have a file of their
  // own; the one closed last is the result.
  void simultaneousWritesOfOneOutput() {
    const QString dir = folder();
    const QString output = dir + "/out/r.tif";
    orvo::GdalDatasetPtr first = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
    orvo::GdalDatasetPtr second = orvo::createGTiff(output, 3, 2, 1, GDT_Byte);
    QVERIFY(first && second);
    QVERIFY(fill(first.get(), {1, 1, 1, 1, 1, 1}) && fill(second.get(), {2, 2, 2, 2, 2, 2}));
    QVERIFY(orvo::closeOutput(first, output, true));
    QCOMPARE(orvo::test::readRaster(output), std::vector<double>(6, 1.0));
    QVERIFY(orvo::closeOutput(second, output, true));
    QCOMPARE(orvo::test::readRaster(output), std::vector<double>(6, 2.0));
    QCOMPARE(QDir(dir + "/out", {}, QDir::Name, QDir::Files | QDir::Hidden).entryList(),
             QStringList{"r.tif"});
  }

  // A process ended by a signal in the middle of a write leaves the earlier
  // file under the output's name, whole; what it wrote lies under a hidden
  // name only.
  void processEndedMidWriteKeepsTheEarlierFile() {
    const QString dir = folder();
    orvo::test::RasterLayout layout;
    layout.values = {std::vector<double>(15, 9.0)};
    const QString output = orvo::test::makeRaster(dir + "/out/r.tif", layout);
    const QByteArray before = orvo::test::readAll(output);
    QProcess child;
    child.start(QStringLiteral(ORVO_INTERRUPTED_WRITE), {output});
    QVERIFY2(child.waitForFinished(orvo::test::kPatienceMs), qPrintable(child.errorString()));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit,
             qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
    QCOMPARE(orvo::test::readAll(output), before);
    QCOMPARE(orvo::test::readRaster(output), std::vector<double>(15, 9.0));
    QCOMPARE(QDir(dir + "/out").entryList(QDir::Files), QStringList{"r.tif"});
  }

  // A stale output goes with every side file GDAL would read beside it; files
  // that merely start with its name stay.
  void removalTakesSideFiles() {
    const QString dir = folder() + "/out";
    const QStringList gone{"r.tif",     "r.tif.aux.xml", "r.tif.ovr", "r.tif.msk",
                           "r.tif.AUX.XML", "r.tif.OVR", "r.tif.MSK"};
    const QStringList kept{"r.tif.bak", "r.tiff.aux.xml", "r.aux.xml", "other.tif.aux.xml"};
    for (const QString &name : gone + kept) orvo::test::writeText(dir + "/" + name, "old");
    QString failed = "unchanged";
    QVERIFY(orvo::removeOutputFile(dir + "/r.tif", &failed));
    QCOMPARE(failed, QStringLiteral("unchanged"));
    QStringList expected = kept;
    expected.sort();
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name), expected);
  }

  // A side file left without its raster goes too; nothing there is no failure.
  void removalOfLoneSideFile() {
    const QString dir = folder() + "/out";
    orvo::test::writeText(dir + "/r.tif.aux.xml", "statistics of an older raster");
    QVERIFY(orvo::removeOutputFiles({dir + "/r.tif", dir + "/s.tif"}));
    QVERIFY(QDir(dir).entryList(QDir::Files).isEmpty());
  }

  // An output that is a link is removed itself; the file it points at stays.
  void removalOfALinkKeepsItsTarget() {
    const QString dir = folder();
    QVERIFY(orvo::removeOutputFile(dir + "/link.tif"));
    QVERIFY(!QFileInfo(dir + "/link.tif").isSymLink());
    QCOMPARE(orvo::test::readAll(dir + "/in/a.tif"), QByteArray("a"));
  }

  // A folder is held by one claim at a time, whatever its spelling, and is
  // free again once that claim ends; an empty folder is never held.
  void folderClaims() {
    const QString dir = folder();
    {
      const orvo::OutputFolderClaim first(dir + "/out");
      QVERIFY(first.held());
      QVERIFY(!orvo::OutputFolderClaim(dir + "/outlink").held());
      QVERIFY(!orvo::OutputFolderClaim(dir + "/in/../out/").held());
      QVERIFY(orvo::OutputFolderClaim(dir + "/in").held());
    }
    QVERIFY(orvo::OutputFolderClaim(dir + "/outlink").held());
    QVERIFY(!orvo::OutputFolderClaim(QString()).held());
  }

  // A name that cannot be removed (here a folder) stops the removal and is
  // reported.
  void removalFailureNamesThePath() {
    const QString dir = folder() + "/out";
    QDir().mkpath(dir + "/r.tif.aux.xml");
    orvo::test::writeText(dir + "/s.tif", "old");
    QString failed;
    QVERIFY(!orvo::removeOutputFiles({dir + "/r.tif", dir + "/s.tif"}, &failed));
    QCOMPARE(failed, dir + "/r.tif.aux.xml");
    QVERIFY(QFileInfo::exists(dir + "/s.tif"));
  }
};

ORVO_TEST_MAIN(TestOutputFiles)
#include "test_outputfiles.moc"
