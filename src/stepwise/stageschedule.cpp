/*
 * Maps each round of a stage-wise run to the stage-table row that supplies it.
 */
#include "stepwise/stageschedule.h"

namespace orvo::stepwise {

StageSchedule scheduleStages(const QVector<int> &ends, int rounds) {
  StageSchedule schedule;
  if (ends.isEmpty() || ends.last() != rounds) return schedule;
  int previous = 0;
  for (const int end : ends) {
    if (end < previous) return schedule;
    previous = end;
  }
  int row = 0;
  // Ends {2, 2, 5} with 5 rounds give rows 0, 0, 0, 2, 2: round 3 passes row 0 (2 < 3) and the
  // empty row 1.
  for (int k = 0; k < rounds; ++k) {
    while (ends[row] < k) ++row;
    schedule.rowOfRound.push_back(row);
  }
  schedule.ok = true;
  return schedule;
}

QVector<int> stageEnds(const QStringList &cellTexts) {
  QVector<int> ends;
  for (const QString &text : cellTexts) ends.push_back(text.toInt());
  return ends;
}

}  // namespace orvo::stepwise
