// Launchers of the tool windows, one slot per window kind.
//
// A launcher whose window exists is written like this:
//   1. a new window with no parent, kept in the member pointer of its kind
//      (normalizing and reprojectionData keep none); a command chosen twice
//      gives two windows:
//        pgWindow = new OverallProbabilityEstimation(nullptr);
//   2. its inputs, when it takes layer paths: a copy of layerPaths, or the
//      current layer's paths from currentRasterPaths();
//   3. show();
//   4. for a window that writes a raster, its result signal to
//      appendRasterLayer(QString):
//        reportRasters(pgWindow, SIGNAL(sig_finished(QString)));
// The windows themselves set Qt::WA_DeleteOnClose where they delete themselves
// on close, and clear Qt::WA_QuitOnClose unless they keep the program running.
// The main window reads a kept pointer only in the launcher that wrote it and
// never deletes a tool window.
#include "app/orvo.h"
#include "landuse_ca/changesimulationmodel.h"
#include "tools/naturalbreaksv2.h"
#include "tools/normalize.h"
#include "tools/recoveringdiscretedata.h"
#include "tools/editcsv.h"
#include "tools/rastercalculator.h"

#include "accuracy/accuracyevaluation.h"
#include "accuracy/densityaccuracyevaluatev2.h"
#include "classification/supervisedclassification.h"
#include "classification/unsupervisedclassification.h"
#include "density_ca/densityca.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "tools/reprojection.h"
#include "tools/resampling.h"
#include "tools/setnodata.h"
#include "inputs/demandprediction.h"
#include "inputs/overallprobabilityestimation.h"
#include "stepwise/detectionchangelanduse.h"
#include "stepwise/dynamicstepwisemodel.h"
#include "stepwise/moskbystepwisemodel.h"
#include "urban/urbanlandextraction.h"
#include "urban/urbancenterexcavationv2.h"
#include "urban/urbanlandextractionv2.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/aboutus.h"
#include "app/layerrendering.h"
#include "common/prompt.h"

QVector<QString> Orvo::layerPathsNamed(const QVector<QString> &paths, const QString &fileName) {
  QVector<QString> found;
  for (const QString &path : paths)
    if (orvo::layerFileName(path) == fileName) found.append(path);
  return found;
}

void Orvo::showNotRasterBox() {
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("The file selected is not a raster file!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

QVector<QString> Orvo::currentRasterPaths(bool boxWhenNoLayer) {
  if (currentItem == nullptr) {
    if (boxWhenNoLayer) showNotRasterBox();
    return {};
  }
  const QString name = currentItem->text(0);
  const QString suffix = orvo::layerExtension(name);
  if (suffix == QLatin1String("shp") || suffix == QLatin1String("csv")) {
    showNotRasterBox();
    return {};
  }
  // A current layer removed from the tree since matches no path: handled as
  // if there were no current layer.
  const QVector<QString> paths = layerPathsNamed(layerPaths, name);
  if (paths.isEmpty() && boxWhenNoLayer) showNotRasterBox();
  return paths;
}

bool Orvo::reportRasters(QObject *window, const char *signal) {
  const bool ok = connect(window, signal, this, SLOT(appendRasterLayer(QString)));
  if (!ok) qWarning("Orvo: cannot connect %s of a tool window", signal);
  return ok;
}

void Orvo::createSharedWindows() {
  aboutWindow = new aboutUs(nullptr);
  csvPreview = new editCSV(nullptr);

  // Both are top-level windows without a parent that live as long as the main
  // window; they go with it.
  connect(this, &QObject::destroyed, aboutWindow, [about = aboutWindow] { delete about; });
  connect(this, &QObject::destroyed, csvPreview, [preview = csvPreview] { delete preview; });
}

void Orvo::showAbout() {
  aboutWindow->show();
  aboutWindow->raise();
}

void Orvo::calculatePgMatrix() {
  pgWindow = new OverallProbabilityEstimation(nullptr);
  pgWindow->show();
  reportRasters(pgWindow, SIGNAL(sig_finished(QString)));
}

void Orvo::rasterCalculate() {
  rasterCalculatorWindow = new rasterCalculator(nullptr);
  rasterCalculatorWindow->setLayerList(layerPaths);
  rasterCalculatorWindow->show();
  reportRasters(rasterCalculatorWindow, SIGNAL(sig_finish(QString)));
}

void Orvo::setNodata() {
  const QVector<QString> paths = currentRasterPaths(true);
  if (paths.isEmpty()) return;
  // Of two layers with the same file name the one loaded first is used. A
  // raster the window refuses leaves it hidden (it has said why itself); it
  // reports through sig_finish(QString) either way.
  setNoDataWindow = new setNoData(nullptr);
  setNoDataWindow->setLandUseData(paths.first());
  if (setNoDataWindow->bLoaded) setNoDataWindow->show();
  reportRasters(setNoDataWindow, SIGNAL(sig_finish(QString)));
}

void Orvo::unSupervisedClassify() {
  // The window keeps only the images it can classify.
  unSupervisedWindow = new unSupervisedClassification(nullptr);
  unSupervisedWindow->setImageList(layerPaths);
  unSupervisedWindow->show();
  reportRasters(unSupervisedWindow, SIGNAL(sig_finished(QString)));
}

void Orvo::supervisedClassify() {
  const QVector<QString> paths = currentRasterPaths(false);
  if (paths.isEmpty()) return;
  // Every loaded raster with the current layer's file name is offered.
  supervisedWindow = new supervisedClassification(nullptr);
  supervisedWindow->setImageList(paths);
  supervisedWindow->show();
  reportRasters(supervisedWindow, SIGNAL(sig_finished_sv(QString)));
}

void Orvo::resamplingFiles() {
  resamplingWindow = new resampling(nullptr);
  resamplingWindow->show();
}

void Orvo::accuracy() {
  accuracyWindow = new accuracyEvaluation(nullptr);
  accuracyWindow->show();
}

void Orvo::markovChain() {
  demandWindow = new demandPrediction(nullptr);
  demandWindow->show();
}

void Orvo::MEDModel() {
  recoveringWindow = new recoveringDiscreteData();
  recoveringWindow->show();
}

void Orvo::changeSimulation() {
  changeSimulationWindow = new changeSimulationModel(nullptr);
  changeSimulationWindow->show();
}

void Orvo::extractLandChange() {
  landExpansionWindow = new detectionChangeLandUse(nullptr);
  landExpansionWindow->show();
  reportRasters(landExpansionWindow, SIGNAL(sig_finished(QString)));
}

void Orvo::stepWiseCA() {
  stepWiseWindow = new moskByStepWiseModel(nullptr);
  stepWiseWindow->show();
}

void Orvo::multiStepWiseCA() {
  multiStepWiseWindow = new multiMoskByStepWiseModel(nullptr);
  multiStepWiseWindow->show();
}

void Orvo::openWebsite() {
  // This program's page is its README; the browser's answer is not needed.
  QDesktopServices::openUrl(
      QUrl(QStringLiteral("file://") + QStringLiteral(ORVO_README_PATH), QUrl::TolerantMode));
}

void Orvo::normalizing() {
  // Not kept: the window lives on its own until it is closed.
  auto *window = new KESTA::normalize();
  window->show();
}

void Orvo::reprojectionData() {
  // Not kept: the window deletes itself when closed.
  auto *window = new reprojection(nullptr);
  window->show();
}

void Orvo::discretization() {
  naturalBreaksWindow = new naturalBreaksV2();
  naturalBreaksWindow->show();
}

void Orvo::initDensityCALandUseState() {
  urbanLandWindow = new urbanLandExtraction(nullptr);
  urbanLandWindow->show();
  reportRasters(urbanLandWindow, SIGNAL(sig_finished(QString)));
}

void Orvo::initDensityCALandUseStateV2() {
  urbanLandV2Window = new urbanLandExtractionV2(nullptr);
  urbanLandV2Window->show();
  reportRasters(urbanLandV2Window, SIGNAL(sig_finished(QString)));
}

void Orvo::densityAccuracy() {
  // The only tool window that keeps the program running while it is open.
  densityAccuracyWindow = new densityAccuracyEvaluateV2(nullptr);
  densityAccuracyWindow->show();
}

void Orvo::editText() {
  // The clicked item's own file, found by its place under the CSV root (which
  // follows csvPaths), so a second file of the same name is never shown instead.
  if (!clickedItem || clickedItem->parent() != csvRootItem) return;
  const int k = csvRootItem->indexOfChild(clickedItem);
  if (k < 0 || k >= csvPaths.size()) return;
  csvPreview->loadCSVFile(csvPaths[k]);
  csvPreview->show();
}

void Orvo::extractUrbanCenter() {
  urbanCenterWindow = new urbanCenterExcavationV2(nullptr);
  urbanCenterWindow->show();
}

void Orvo::densityCAModel() {
  densityCAWindow = new densityCA(nullptr);
  densityCAWindow->show();
  densityCAWindow->initWindow();
}

void Orvo::dynamicStepWiseCA() {
  dynamicStepWiseWindow = new dynamicStepWiseModel(nullptr);
  dynamicStepWiseWindow->show();
}
