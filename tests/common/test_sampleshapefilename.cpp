#include <QDir>
#include <QTemporaryDir>

#include "common/sampleshapefilename.h"
#include "support/fixtures.h"
#include "support/testmain.h"

class TestSampleShapefileName : public QObject {
  Q_OBJECT

  // The name rule replaces every "-" of the path, so the folder has none.
  QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/samplenames_XXXXXX")};

 private slots:
  void fileName_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("expected");
    QTest::newRow("scratch folder") << "../tmp" << "../tmp/2024_03_02_14_03_59_sample.shp";
    // the replacement covers the whole path, folder included
    QTest::newRow("folder with separators") << "/a-b c:d" << "/a_b_c_d/2024_03_02_14_03_59_sample.shp";
  }
  void fileName() {
    QFETCH(QString, folder);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2024, 3, 2), QTime(14, 3, 59));
    QCOMPARE(orvo::sampleShapefileName(when, folder), expected);
  }

  void namesNeverCollide() {
    const QDateTime when(QDate(2023, 1, 5), QTime(9, 0, 1));
    const QString folder = dir.filePath("names");
    QDir().mkpath(folder);
    // a file left by an earlier run with the plain name
    orvo::test::writeText(orvo::sampleShapefileName(when, folder), "x");
    const QString a = orvo::uniqueSampleShapefileName(when, folder);
    const QString b = orvo::uniqueSampleShapefileName(when, folder);
    QVERIFY(a != orvo::sampleShapefileName(when, folder));
    QVERIFY(a != b);
    QVERIFY(a.endsWith("_sample.shp") && b.endsWith("_sample.shp"));
  }
};

ORVO_TEST_MAIN(TestSampleShapefileName)
#include "test_sampleshapefilename.moc"
