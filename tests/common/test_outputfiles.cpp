// The files a run writes: inputs they would replace, outputs that are one
// file, and the removal of an earlier run's file with its side files.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/filepaths.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"
#include "support/fixtures.h"
#include "support/testmain.h"

class TestOutputFiles : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  // A fresh folder holding in/a.tif, in/b.tif, in/copy.tif (a copy of a.tif),
  // in/p.png, in/j.jpg, in/m.bmp, out/, the symbolic links link.tif -> in/a.tif
  // and outlink -> out, and hard.tif, a hard link of in/a.tif.
  QString folder() {
    static int n = 0;
    const QString dir = tmp.filePath(QString::number(++n));
    QDir().mkpath(dir + "/in");
    QDir().mkpath(dir + "/out");
    for (const char *name : {"a.tif", "copy.tif"}) orvo::test::writeText(dir + "/in/" + name, "a");
    for (const char *name : {"b.tif", "p.png", "j.jpg", "m.bmp"})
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
  // collide.
  void collidingOutputs() {
    const QString dir = folder();
    const QStringList outputs{dir + "/out/1.tif",  dir + "/outlink/1.tif",
                              dir + "/out/2.tif",  dir + "/in/a.tif",
                              dir + "/out/3.tif",  dir + "/hard.tif",
                              dir + "/in/b.tif.aux.xml", dir + "/in/copy.tif"};
    QCOMPARE(orvo::collidingOutputs(outputs, {dir + "/link.tif", QString(), dir + "/in/b.tif"}),
             (QVector<bool>{true, true, false, true, false, true, true, false}));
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

  // A failed output goes with its side files and nothing else: an earlier
  // file at its path that is a VRT keeps the raster it reads elsewhere.
  void failedOutputGoesAlone() {
    const QString dir = folder();
    orvo::test::RasterLayout layout;
    const QString source = orvo::test::makeRaster(dir + "/in/source.tif", layout);
    QVERIFY(!source.isEmpty());
    const QByteArray before = orvo::test::readAll(source);
    const QString output = dir + "/out/r.tif";
    QVERIFY(!orvo::test::makeHugeVrt(output, source, 5, 3).isEmpty());
    orvo::test::writeText(output + ".aux.xml", "<PAMDataset/>");
    orvo::GdalDatasetPtr none;
    QVERIFY(!orvo::closeOutput(none, output, false));
    QCOMPARE(orvo::test::readAll(source), before);
    QVERIFY(QDir(dir + "/out").entryList(QDir::Files).isEmpty());
  }

  // A stale output goes with every side file GDAL would read beside it; files
  // that merely start with its name stay.
  void removalTakesSideFiles() {
    const QString dir = folder() + "/out";
    const QStringList gone{"r.tif", "r.tif.aux.xml", "r.tif.ovr", "r.tif.msk"};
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
