// The stage-wise window's run: its stage files, input check and rounds.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>

#include "common/classcolour.h"
#include "common/logformat.h"
#include "common/projectfiledrop.h"
#include "landuse_ca/simulationinputcheck.h"
#include "stepwise/dynamicstepwisemodel.h"
#include "stepwise/stageschedule.h"
#include "stepwise/stepparameterfiles.h"
#include "stepwise/steprun.h"

namespace sw = orvo::stepwise;

void dynamicStepWiseModel::logCheckLine(const QString &message, bool warning) {
  ui.textBrowser->append(warning ? orvo::checkWarningLine(message) : orvo::checkErrorLine(message));
}

sw::CaSettingsRef dynamicStepWiseModel::caMembers() {
  return {neighborhoodSize, neighborWeights, dkWeights,  seedWeights,   patchGenerate,
          stepSize,         landUseDemands,  restraints, constraintFile};
}

sw::PgSettingsRef dynamicStepWiseModel::pgMembers() {
  return {drivingData, sampleFile, learner, decisionTrees, hiddenLayer, runningTimes};
}

sw::CaStepSettings dynamicStepWiseModel::caSettings() {
  sw::CaStepSettings ca = sw::caStepSettings(caMembers());
  ca.iterations = ui.spinBox_2->value();
  ca.codes = landUseCodes;
  ca.names = landUseNames;
  ca.colors = landUseColors;
  return ca;
}

bool dynamicStepWiseModel::readCAParaFile() {
  sw::CaFileExtras unused;  // the file's Pg path and iteration count
  const QString failure = sw::readStepCaFile(stageCAFile, landUseCodes, caMembers(), unused);
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}

bool dynamicStepWiseModel::readPgParaFile() {
  const QString failure = sw::readStepPgFile(stagePgFile, pgMembers());
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}

bool dynamicStepWiseModel::checkInputs() {
  const orvo::landuse::CheckReport report =
      orvo::landuse::checkLandUseRasters(ui.lineEdit_2->text(), ui.lineEdit_5->text(),
                                         constraintFile);
  for (const auto &finding : report.findings) logCheckLine(finding.message, finding.warning);
  if (!report.ok) return false;
  for (int row = 0; row < stageCAFiles.size(); ++row)
    if (stageCAFiles[row].isEmpty() || stagePgFiles.value(row).isEmpty()) {
      logCheckLine(QStringLiteral("Incomplete parameters!"), false);
      return false;
    }
  return true;
}

void dynamicStepWiseModel::runModel() {
  if (running) return;
  const QString missing =
      sw::missingRunInput(landUseData.isEmpty(), referenceData.isEmpty(), stageCAFiles.isEmpty(),
                          outputPath.isEmpty(), stagePgFiles.isEmpty());
  if (!missing.isEmpty()) {
    logCheckLine(missing, false);
    return;
  }
  if (landUseColors.isEmpty())
    for (int k = 0; k < landUseCodes.size(); ++k) landUseColors.push_back(orvo::randomClassColour());

  QStringList ends;
  for (int row = 0; row < ui.tableWidget_2->rowCount(); ++row) ends << stageText(row, 0);
  const sw::StageSchedule schedule =
      sw::scheduleStages(sw::stageEnds(ends), ui.spinBox_3->value());
  if (!schedule.ok) {
    logCheckLine(QString::fromLatin1(sw::kStageEndsInvalid), false);
    return;
  }
  // No file a stage reads may be one that a round writes, also when an
  // earlier stage's round would write it.
  QStringList inputs{landUseData, referenceData};
  for (int row = 0; row < ui.tableWidget_2->rowCount(); ++row)
    if (schedule.rowOfRound.contains(row))
      inputs += sw::stageFileInputs(stageText(row, 1), stageText(row, 2));
  const QString clash = sw::stepInputClash(inputs, outputPath, 0, schedule.rowOfRound.size() - 1,
                                           ui.spinBox_2->value());
  if (!clash.isEmpty()) {
    logCheckLine(clash, false);
    return;
  }

  running = true;
  for (int k = 0; k < schedule.rowOfRound.size(); ++k) {
    // The stage's files are read again before each of its rounds; the run
    // takes them from the cells, the check from the lists.
    const int stage = schedule.rowOfRound[k];
    stageCAFile = stageText(stage, 1);
    stagePgFile = stageText(stage, 2);
    if (!readCAParaFile() || !readPgParaFile() || !checkInputs()) break;
    currentRound = k + 1;
    const sw::StepRun round{k,           landUseData,   referenceData, outputPath,
                            ui.checkBox->isChecked(), sw::pgStepSettings(pgMembers()), caSettings()};
    if (!sw::runStep(round, sw::windowStepHooks(this))) break;
  }
  running = false;
  setEnabled(true);
}

void dynamicStepWiseModel::closeEvent(QCloseEvent *event) {
  // A running round owns the workers and the round files: closing waits.
  if (running) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void dynamicStepWiseModel::dropEvent(QDropEvent *event) {
  // This window reads no project file: one dropped file does nothing, more
  // than one is refused with a box.
  orvo::droppedProjectFile(this, event);
}
