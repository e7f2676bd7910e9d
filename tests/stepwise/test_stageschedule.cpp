// The rows that supply each round of a stage-wise run.

#include <QtTest>

#include "stepwise/stageschedule.h"
#include "support/testmain.h"

using orvo::stepwise::scheduleStages;

class TestStageSchedule : public QObject {
  Q_OBJECT

 private slots:
  // Round r, counted from 0, goes to the first stage whose end is at least r: {3, 10} of 10 sends
  // rounds 0 to 3 to row 0, rounds 4 to 9 to row 1.
  void schedule_data() {
    QTest::addColumn<QVector<int>>("ends");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<QVector<int>>("rows");  // empty: refused
    QTest::newRow("3, 10 of 10") << QVector<int>{3, 10} << 10
                                 << QVector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    QTest::newRow("first end 0") << QVector<int>{0, 4} << 4 << QVector<int>{0, 1, 1, 1};
    // Row 1 also ends at 3, so it gets no round.
    QTest::newRow("3, 3, 10 skips row 1")
        << QVector<int>{3, 3, 10} << 10 << QVector<int>{0, 0, 0, 0, 2, 2, 2, 2, 2, 2};
    // Round 2 stops at row 1, the first end reaching 2.
    QTest::newRow("equal ends in a row") << QVector<int>{1, 2, 2, 2, 3} << 3
                                         << QVector<int>{0, 0, 1};
    QTest::newRow("one stage") << QVector<int>{5} << 5 << QVector<int>{0, 0, 0, 0, 0};
    QTest::newRow("one round") << QVector<int>{1} << 1 << QVector<int>{0};
    // Ends may repeat but not fall; the first must be 0 or more and the last must equal the
    // rounds.
    QTest::newRow("decreasing") << QVector<int>{4, 3, 10} << 10 << QVector<int>{};
    QTest::newRow("first end below 0") << QVector<int>{-1, 10} << 10 << QVector<int>{};
    QTest::newRow("last end below R") << QVector<int>{3, 9} << 10 << QVector<int>{};
    QTest::newRow("last end above R") << QVector<int>{3, 11} << 10 << QVector<int>{};
    QTest::newRow("no row") << QVector<int>{} << 10 << QVector<int>{};
  }
  void schedule() {
    QFETCH(QVector<int>, ends);
    QFETCH(int, rounds);
    QFETCH(QVector<int>, rows);
    const orvo::stepwise::StageSchedule s = scheduleStages(ends, rounds);
    // A refused schedule is expected to have no rounds, so ok should match whether rows are
    // expected.
    QCOMPARE(s.ok, !rows.isEmpty());
    QCOMPARE(s.rowOfRound, rows);
  }

  void endsFromCells() {
    // A leading space still parses; anything else that is not a whole integer becomes 0.
    QCOMPARE(orvo::stepwise::stageEnds({"3", " 7", "x", "", "12a"}), (QVector<int>{3, 7, 0, 0, 0}));
  }
};

ORVO_TEST_MAIN(TestStageSchedule)
#include "test_stageschedule.moc"
