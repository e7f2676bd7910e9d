// The Markov demand of the sample county for 2030, as the tour runs it: with
// the changes the sample's transition-restriction CSV forbids, the projection
// follows the 2010-2020 trend; with nothing forbidden, two maps leave the
// estimate free to send every class back to cropland.
#include <QFile>
#include <cmath>
#include <QPoint>
#include <QStringList>

#include "common/markovdemand.h"
#include "support/fixtures.h"
#include "support/testmain.h"

namespace {

QString sampleFile(const char *name) {
  return orvo::test::sourceDir() + QStringLiteral("/data/sample/") + QLatin1String(name);
}

// The "False" cells of a restriction CSV as (from-code, to-code) pairs, its
// "Type <code>" labels giving the codes.
QVector<QPoint> forbiddenChanges(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  const QStringList lines = QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
  auto code = [](const QString &label) { return label.section(' ', 1).toInt(); };
  const QStringList header = lines.value(0).split(',');
  QVector<QPoint> pairs;
  for (int i = 1; i < lines.size(); ++i) {
    const QStringList cells = lines[i].split(',');
    for (int j = 1; j < cells.size() && j < header.size(); ++j)
      if (cells[j] == QLatin1String("False")) pairs.push_back(QPoint(code(cells[0]), code(header[j])));
  }
  return pairs;
}

}  // namespace

class TestSampleMarkov : public QObject {
  Q_OBJECT

 private slots:
  void demandFor2030();
};

void TestSampleMarkov::demandFor2030() {
  const QVector<QString> maps{sampleFile("landuse_2010.tif"), sampleFile("landuse_2020.tif")};
  const QVector<QPoint> forbidden = forbiddenChanges(sampleFile("transition_restriction.csv"));
  QCOMPARE(forbidden.size(), 14);

  const orvo::markov::MarkovFit fit = orvo::markov::fitMaps(maps, {});
  QVERIFY2(fit.ok, qPrintable(fit.failure));
  const int builtUp = fit.counts.classes.indexOf(5);
  QVERIFY(builtUp >= 0);
  const double trend = fit.counts.counts[1][builtUp] - fit.counts.counts[0][builtUp];
  QCOMPARE(trend, 2867.0);

  const orvo::markov::DemandResult restricted = orvo::markov::computeDemand(maps, forbidden, 1);
  QVERIFY2(restricted.ok, qPrintable(restricted.failure));
  QVERIFY2(std::abs(restricted.demand[builtUp] - trend) <= 0.1 * trend,
           qPrintable(QString::number(restricted.demand[builtUp])));

  const orvo::markov::DemandResult free = orvo::markov::computeDemand(maps, {}, 1);
  QVERIFY2(free.ok, qPrintable(free.failure));
  QCOMPARE(free.demand[builtUp], qint64(0));
}

ORVO_TEST_MAIN(TestSampleMarkov)
#include "test_samplemarkov.moc"
