// The step-wise window's run, its project file and drops.
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <utility>

#include "common/filepicker.h"
#include "common/classcolour.h"
#include "common/logformat.h"
#include "common/outputfiles.h"
#include "common/projectfiledrop.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/xml2document.h"
#include "stepwise/landexpansion.h"
#include "stepwise/moskbystepwisemodel.h"
#include "stepwise/stepparameterfiles.h"
#include "stepwise/stepprojectfile.h"
#include "stepwise/steprun.h"

namespace sw = orvo::stepwise;

void moskByStepWiseModel::extractLandExpansion(QString previous, QString subsequent,
                                               QString output) {
  orvo::extractLandExpansion(this, previous, subsequent, output);
}

void moskByStepWiseModel::runModel() {
  // A click while a run is going on does nothing.
  if (bRunning) return;
  const QString missing =
      sw::missingRunInput(qstrLandUseFile.isEmpty(), qstrReferenceFile.isEmpty(),
                          qstrCAParaFile.isEmpty(), qstrOutputPath.isEmpty(), qstrPgParaFile.isEmpty());
  if (!missing.isEmpty()) {
    logCheckLine(missing, false);
    return;
  }

  // The sample path comes from the Pg file, so its existence is tested after that file is read.
  // checkInputs uses the constraint raster the CA file sets, so it runs last.
  if (!readCAParaFile()) return;
  if (!readPgParaFile()) return;
  if (!QFile::exists(qstrSampleFile)) {
    logCheckLine(QStringLiteral("Error reading sampling file!"), false);
    return;
  }
  if (!checkInputs()) return;

  // Step j's run is built anew on each call, so the expansion box and the form's iteration count
  // are read for every step.
  const auto stepRun = [this](int j) {
    return sw::StepRun{j,
                       qstrLandUseFile,
                       qstrReferenceFile,
                       qstrOutputPath,
                       ui.checkBoxExpansion->isChecked(),
                       sw::pgStepSettings(pgMembers()),
                       caSettings()};
  };
  // Every step reads the same files: none of them may be one that a later
  // step writes.
  const QString clash = sw::stepInputClash(sw::stepInputs(stepRun(0)), qstrOutputPath, 0,
                                           ui.spinBoxRounds->value() - 1,
                                           ui.spinBoxInternal->value());
  // The clash test covers steps 0 to the rounds count minus one. With 5 rounds, for example, that
  // is steps 0 to 4.
  if (!clash.isEmpty()) {
    logCheckLine(clash, false);
    return;
  }

  // Without a chosen scheme, each code gets a random colour; colours already set are kept.
  if (vColors.isEmpty())
    for (int k = 0; k < vCodes.size(); ++k) vColors.push_back(orvo::randomClassColour());

  bRunning = true;
  // The bound is read again on every pass, so the rounds spin box decides how many steps run.
  for (int j = 0; j < ui.spinBoxRounds->value(); ++j) {
    // j counts from 0 while the step shown counts from 1.
    nCurrentStep = j + 1;
    if (!sw::runStep(stepRun(j), sw::windowStepHooks(this))) break;
  }
  bRunning = false;
  // The window is enabled again whether the loop ended or broke.
  setEnabled(true);
}

void moskByStepWiseModel::closeEvent(QCloseEvent *event) {
  // A running step owns the workers and the step files: closing waits for it.
  if (bRunning) {
    // Ignoring the event keeps the window open.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// ------------------------------------------------------------ project file

void moskByStepWiseModel::exportParameterFile() {
  sw::StepProject project;
  project.landUse = qstrLandUseFile;
  project.reference = qstrReferenceFile;
  project.outputPath = qstrOutputPath;
  project.pgParaFile = qstrPgParaFile;
  project.caParaFile = qstrCAParaFile;
  project.rounds = ui.spinBoxRounds->value();
  project.iterations = ui.spinBoxInternal->value();
  if (!project.complete()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QString::fromLatin1(sw::kIncompleteProject), QMessageBox::Ok);
    return;
  }
  const QString path = orvo::pickProjectSaveFile(this);
  // The project file may not replace any of the four input files it names.
  if (path.isEmpty() ||
      orvo::refuseInputAsOutput(this, path,
                                {qstrLandUseFile, qstrReferenceFile, qstrCAParaFile,
                                 qstrPgParaFile}))
    return;
  if (!sw::writeStepProject(path, project))
    return orvo::reportNotWritten(this, QStringLiteral("The project file"), path);
  // This box has no parent window.
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QString::fromLatin1(sw::kProjectSaved),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void moskByStepWiseModel::importParameterFile(QString qstrFileName) {
  if (!orvo::openProjectFile(this, qstrFileName)) return;
  sw::StepProject project;
  if (sw::readStepProject(qstrFileName, &project) != sw::StepProjectRead::Read) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QString::fromLatin1(sw::kUnreadableProject), QMessageBox::Ok);
    return;
  }
  ui.lineEditLandUse->setText(project.landUse);
  qstrLandUseFile = project.landUse;
  // qstrLandUseFile is set first because initLandUseTypes scans it.
  if (!qstrLandUseFile.isEmpty()) initLandUseTypes();
  ui.lineEditReference->setText(project.reference);
  qstrReferenceFile = project.reference;
  ui.lineEditOutput->setText(project.outputPath);
  qstrOutputPath = project.outputPath;
  // These slots set the members and line edits and also paint both fields with the set colour.
  getPgModelFile(project.pgParaFile);
  getCAModelFile(project.caParaFile);
  ui.spinBoxRounds->setValue(project.rounds);
  ui.spinBoxInternal->setValue(project.iterations);
}

void moskByStepWiseModel::dropEvent(QDropEvent *event) {
  // One URL is always handed on: one that is no local file gives an empty
  // path, which the import refuses with its box.
  const QString path = orvo::droppedProjectFile(this, event);
  // Only a drop of exactly one URL is imported.
  if (event->mimeData()->urls().size() == 1) importParameterFile(path);
}
