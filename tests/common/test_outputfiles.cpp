// The files a run writes: inputs they would replace, outputs that are one
// file, and the removal of an earlier run's file with its side files.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/outputfiles.h"
#include "support/fixtures.h"
#include "support/testmain.h"

class TestOutputFiles : public QObject {
  Q_OBJECT

  QTemporaryDir tmp;

  // A fresh folder holding in/a.tif, in/b.tif, out/ and the links
  // link.tif -> in/a.tif and outlink -> out.
  QString folder() {
    static int n = 0;
    const QString dir = tmp.filePath(QString::number(++n));
    QDir().mkpath(dir + "/in");
    QDir().mkpath(dir + "/out");
    orvo::test::writeText(dir + "/in/a.tif", "a");
    orvo::test::writeText(dir + "/in/b.tif", "b");
    QFile::link(dir + "/in/a.tif", dir + "/link.tif");
    QFile::link(dir + "/out", dir + "/outlink");
    return dir;
  }

 private slots:
  // The input a.tif against outputs spelt in several ways.
  void inputAmongOutputs_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("clash");
    QTest::newRow("same spelling") << "in/a.tif" << "in/a.tif" << true;
    QTest::newRow("output through ..") << "in/a.tif" << "out/../in/a.tif" << true;
    QTest::newRow("output through .") << "in/a.tif" << "in/./a.tif" << true;
    QTest::newRow("output is a link to the input") << "in/a.tif" << "link.tif" << true;
    QTest::newRow("input is a link to the output") << "link.tif" << "in/a.tif" << true;
    QTest::newRow("doubled separator") << "in/a.tif" << "in//a.tif" << true;
    QTest::newRow("another file") << "in/a.tif" << "in/b.tif" << false;
    QTest::newRow("same name in another folder") << "in/a.tif" << "out/a.tif" << false;
    QTest::newRow("letter case differs") << "in/a.tif" << "in/A.tif" << false;
    QTest::newRow("missing input") << "in/c.tif" << "in/c.tif" << false;
    QTest::newRow("empty input") << "" << "in/a.tif" << false;
    QTest::newRow("empty output") << "in/a.tif" << "" << false;
  }
  void inputAmongOutputs() {
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(bool, clash);
    const QString dir = folder() + "/";
    const QString in = input.isEmpty() ? QString() : dir + input;
    const QString out = output.isEmpty() ? QString() : dir + output;
    const QString found =
        orvo::inputAmongOutputs({dir + "in/b.tif.unused", in}, {dir + "out/x.tif", out});
    QCOMPARE(found, clash ? in : QString());
  }

  // The first clashing input is named as it was given.
  void firstClashingInputIsNamed() {
    const QString dir = folder();
    QCOMPARE(orvo::inputAmongOutputs({dir + "/in/b.tif", dir + "/link.tif", dir + "/in/a.tif"},
                                     {dir + "/in/a.tif", dir + "/in/b.tif"}),
             dir + "/in/b.tif");
  }

  // Outputs that are one file, or a file that is read, collide.
  void collidingOutputs() {
    const QString dir = folder();
    const QStringList outputs{dir + "/out/1.tif", dir + "/outlink/1.tif", dir + "/out/2.tif",
                              dir + "/in/a.tif", dir + "/out/3.tif"};
    QCOMPARE(orvo::collidingOutputs(outputs, {dir + "/link.tif", QString()}),
             (QVector<bool>{true, true, false, true, false}));
    QCOMPARE(orvo::repeatedOutput(outputs), dir + "/outlink/1.tif");
    QCOMPARE(orvo::repeatedOutput({dir + "/out/1.tif", dir + "/out/2.tif"}), QString());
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
