#pragma once
// Which stage row supplies the parameter files of each round of a stage-wise
// run.
//
// Row j of the stage table ends at round ends[j]; rounds are counted from 0,
// so row 0 covers rounds 0 to ends[0] and row j rounds ends[j-1] + 1 to
// ends[j]. Before round k the run advances past every row whose end lies
// below k: a row that covers no round (its end equal to the one above) is
// skipped, and every round has a row, because the last end equals the round
// count.

#include <QStringList>
#include <QVector>

namespace orvo::stepwise {

// The message of a stage table the run refuses.
inline const char *const kStageEndsInvalid = "Missing interation parameter!";

struct StageSchedule {
  // False when an end is below the one above it (below 0 for the first row),
  // when the last end differs from the round count, or when there is no row.
  bool ok = false;
  QVector<int> rowOfRound;  // one entry per round when ok
};

StageSchedule scheduleStages(const QVector<int> &ends, int rounds);

// The ends as the stage table's "Iteration" cells give them: decimal text, a
// text that is no integer reading 0.
QVector<int> stageEnds(const QStringList &cellTexts);

}  // namespace orvo::stepwise
