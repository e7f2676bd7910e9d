/*
 * Builds, in code, the window that gathers the settings for a growth-probability run and starts a
 * calculatePgThread with them. buildForm creates every widget into ui, and the constructor then
 * groups the sampling radio buttons and connects the buttons. updateWidgetState enables the sample
 * fields and the rate to match the checked sampling rule. runModel copies the widgets into
 * PgRunSettings, refuses an output that is an input, and waits for the worker while the window's
 * loop keeps running. The worker's log lines go to the log pane, and its output path is re-emitted
 * through this window's own sig_finished. While running is set, both new runs and closing the
 * window are refused.
 */
#include "inputs/overallprobabilityestimation.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "common/filepicker.h"
#include "common/logformat.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "common/workerrun.h"
#include "inputs/calculatepgthread.h"
#include "inputs/pgparameterfile.h"
#include "tools/setnodata.h"

using orvo::connectChecked;

namespace {

// Builds a unit-step spin box with the given range and starting value.
QSpinBox *spinBox(int minimum, int maximum, int value) {
  auto *spin = new QSpinBox;
  spin->setRange(minimum, maximum);
  spin->setSingleStep(1);
  spin->setValue(value);
  return spin;
}

QLineEdit *readOnlyField() {
  auto *field = new QLineEdit;
  field->setReadOnly(true);
  return field;
}

QHBoxLayout *fieldRow(QLineEdit *field, QPushButton *button) {
  auto *row = new QHBoxLayout;
  // The field takes the spare width and the button keeps its own size.
  row->addWidget(field, 1);
  row->addWidget(button);
  return row;
}

}  // namespace

OverallProbabilityEstimation::OverallProbabilityEstimation(QWidget *parent) : QWidget(parent) {
  // buildForm must run first, because every line below uses the widgets it creates in ui.
  buildForm();
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, true);
  // The driving-data list works on the driving table built by buildForm and keeps its paths.
  drivingData = std::make_unique<orvo::pg::DrivingDataList>(ui.drivingTable);

  samplingGroup = new QButtonGroup(this);
  // Only one of the four sampling rules can be checked at a time.
  samplingGroup->setExclusive(true);
  for (QAbstractButton *b : {static_cast<QAbstractButton *>(ui.manual),
                             static_cast<QAbstractButton *>(ui.uniform),
                             static_cast<QAbstractButton *>(ui.random),
                             static_cast<QAbstractButton *>(ui.stationary)})
    samplingGroup->addButton(b);
  connectChecked(samplingGroup, SIGNAL(buttonClicked(QAbstractButton *)), this,
                 SLOT(setSamplingState(QAbstractButton *)));

  using W = OverallProbabilityEstimation;
  connectChecked(ui.landUseButton, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.setNoDataButton, &QPushButton::clicked, this, &W::openSetNoData);
  connectChecked(ui.drivingButton, &QPushButton::clicked, this, &W::openDrivingData);
  connectChecked(ui.learner, SIGNAL(currentIndexChanged(int)), this, SLOT(updateComboBox(int)));
  connectChecked(ui.polygonButton, &QPushButton::clicked, this, &W::openPolygonSampleData);
  connectChecked(ui.outputButton, &QPushButton::clicked, this, &W::setOutputPath);
  connectChecked(ui.convert, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.pointButton, &QPushButton::clicked, this, &W::openPointSampleData);

  // The NoData tool needs a land-use raster, so it is enabled only once one is picked.
  ui.setNoDataButton->setEnabled(false);
  // setChecked does not emit buttonClicked, so setSamplingState, and with it samplingMethod, is
  // not run by this line.
  ui.uniform->setChecked(true);
  updateWidgetState();
}

OverallProbabilityEstimation::~OverallProbabilityEstimation() = default;

void OverallProbabilityEstimation::buildForm() {
  setWindowTitle(QStringLiteral("Calculate Overall Development Probability"));
  setWindowIcon(QIcon(QStringLiteral(":/Orvo/icons/Pg.png")));
  QFont font = this->font();
  font.setFamily(QStringLiteral("Times New Roman"));
  setFont(font);
  resize(1200, 818);

  // The log column takes one share of the width and the settings column two.
  auto *columns = new QHBoxLayout(this);
  ui.log = new QTextBrowser;
  ui.log->setReadOnly(true);
  columns->addWidget(ui.log, 1);
  auto *right = new QVBoxLayout;
  columns->addLayout(right, 2);

  // Group 1: the land use and the driving rasters.
  auto *samples = new QGroupBox(QStringLiteral("Subsequent Land-use Samples"));
  auto *g1 = new QVBoxLayout(samples);
  g1->addWidget(new QLabel(QStringLiteral("Land Use Data")));
  ui.landUseField = readOnlyField();
  ui.landUseButton = new QPushButton(QStringLiteral("..."));
  g1->addLayout(fieldRow(ui.landUseField, ui.landUseButton));
  ui.setNoDataButton = new QPushButton(QStringLiteral("Set NoData Value"));
  g1->addWidget(ui.setNoDataButton, 0, Qt::AlignLeft);
  g1->addWidget(
      new QLabel(QStringLiteral("Driving Data (Select and press the delete key to delete)")));
  auto *drivingRow = new QHBoxLayout;
  ui.drivingTable = new QTableWidget(0, 1);
  ui.drivingButton = new QPushButton(QStringLiteral("..."));
  drivingRow->addWidget(ui.drivingTable, 1);
  drivingRow->addWidget(ui.drivingButton, 0, Qt::AlignTop);
  g1->addLayout(drivingRow, 1);
  // The three groups share the right column's height in the proportions 4, 3 and 1.
  right->addWidget(samples, 4);

  // Group 2: learner and sampling.
  auto *params = new QGroupBox(QStringLiteral("Related Params"));
  auto *g2 = new QVBoxLayout(params);
  g2->addWidget(new QLabel(QStringLiteral("Mining method of overall development probability")));
  ui.learner = new QComboBox;
  ui.learner->addItems({QStringLiteral("random forest"), QStringLiteral("neural network")});
  g2->addWidget(ui.learner);
  g2->addWidget(new QLabel(QStringLiteral("Sampling rule")));
  auto *radios = new QHBoxLayout;
  ui.uniform = new QRadioButton(QStringLiteral("Uniform Sampling"));
  ui.random = new QRadioButton(QStringLiteral("Random Sampling"));
  ui.manual = new QRadioButton(QStringLiteral("Manual Sampling"));
  ui.stationary = new QRadioButton(QStringLiteral("Stationary Sampling"));
  for (QRadioButton *r : {ui.uniform, ui.random, ui.manual, ui.stationary}) radios->addWidget(r);
  radios->addStretch(1);
  g2->addLayout(radios);
  auto *rateRow = new QHBoxLayout;
  ui.rateLabel = new QLabel(QStringLiteral("Sampling Rate (1/1000)"));
  // The rate is entered in thousandths. runSettings divides by 1000, so the default 300 becomes
  // 0.3.
  ui.rate = spinBox(1, 1000, 300);
  rateRow->addWidget(ui.rateLabel);
  rateRow->addWidget(ui.rate, 1);
  g2->addLayout(rateRow);
  g2->addWidget(new QLabel(QStringLiteral("Sample file data (Polygon vector data)")));
  ui.polygonField = readOnlyField();
  ui.polygonButton = new QPushButton(QStringLiteral("..."));
  g2->addLayout(fieldRow(ui.polygonField, ui.polygonButton));
  g2->addWidget(new QLabel(QStringLiteral("Sample file data (Point data)")));
  ui.pointField = readOnlyField();
  ui.pointButton = new QPushButton(QStringLiteral("..."));
  g2->addLayout(fieldRow(ui.pointField, ui.pointButton));

  ui.learnerPages = new QTabWidget;
  auto *rfPage = new QWidget;
  auto *rf = new QHBoxLayout(rfPage);
  // The learner limits come from the pg constants, so the form and the engine agree on them.
  ui.decisionTrees = spinBox(orvo::pg::kMinDecisionTrees, orvo::pg::kMaxDecisionTrees, 80);
  rf->addWidget(new QLabel(QStringLiteral("Decision Trees Number")));
  rf->addWidget(ui.decisionTrees, 1);
  auto *nnPage = new QWidget;
  auto *nn = new QGridLayout(nnPage);
  ui.hiddenLayer = spinBox(orvo::pg::kMinHiddenLayer, orvo::pg::kMaxHiddenLayer, 1);
  ui.runningTimes = spinBox(orvo::pg::kMinRunningTimes, orvo::pg::kMaxRunningTimes, 5);
  nn->addWidget(new QLabel(QStringLiteral("Hidden Layer")), 0, 0);
  nn->addWidget(ui.hiddenLayer, 0, 1);
  nn->addWidget(new QLabel(QStringLiteral("Running Times")), 1, 0);
  nn->addWidget(ui.runningTimes, 1, 1);
  nn->setColumnStretch(1, 1);
  ui.learnerPages->addTab(rfPage, QStringLiteral("RF-based Params"));
  ui.learnerPages->addTab(nnPage, QStringLiteral("NN-based Params"));
  ui.learnerPages->setCurrentIndex(1);
  g2->addWidget(ui.learnerPages);
  right->addWidget(params, 3);

  // Group 3: the output.
  auto *output = new QGroupBox(QStringLiteral("Output Pg Path"));
  auto *g3 = new QVBoxLayout(output);
  ui.outputField = readOnlyField();
  ui.outputButton = new QPushButton(QStringLiteral("..."));
  g3->addLayout(fieldRow(ui.outputField, ui.outputButton));
  right->addWidget(output, 1);

  ui.convert = new QPushButton(QStringLiteral("Convert"));
  right->addWidget(ui.convert);
}

void OverallProbabilityEstimation::updateWidgetState() {
  // The NoData button follows whether a land-use path is shown.
  ui.setNoDataButton->setEnabled(!ui.landUseField->text().isEmpty());
  orvo::pg::updateLearnerPages(ui.learner, ui.learnerPages);

  // Uniform and random sampling use only the rate. Manual sampling uses the polygon file and
  // stationary sampling the point file, neither of them the rate.
  bool polygon = false, rate = true, point = false;
  if (ui.manual->isChecked()) {
    polygon = true;
    rate = false;
  } else if (ui.stationary->isChecked()) {
    rate = false;
    point = true;
  }
  ui.polygonField->setEnabled(polygon);
  ui.polygonButton->setEnabled(polygon);
  ui.rateLabel->setEnabled(rate);
  ui.rate->setEnabled(rate);
  ui.pointField->setEnabled(point);
  ui.pointButton->setEnabled(point);
}

void OverallProbabilityEstimation::setSamplingState(QAbstractButton *) {
  // Maps the checked radio button to its sampling mode: stationary to listed cells, manual to
  // polygons.
  samplingMethod = orvo::pg::checkedSamplingMethod({{ui.stationary, orvo::pg::ListedSampling},
                                                    {ui.manual, orvo::pg::PolygonSampling},
                                                    {ui.uniform, orvo::pg::UniformSampling},
                                                    {ui.random, orvo::pg::RandomSampling}},
                                                   orvo::pg::RandomSampling);
  updateWidgetState();
}

void OverallProbabilityEstimation::updateComboBox(int) { updateWidgetState(); }

// Fills field with an opened or saved path and returns true only when a path was chosen. On
// cancel, the field keeps its text.
bool OverallProbabilityEstimation::pick(bool save, const char *caption, const char *filter,
                                        QLineEdit *field) {
  const QString c = QString::fromLatin1(caption), f = QString::fromLatin1(filter);
  if (!save) {
    const QString path = orvo::pickOpenFile(this, c, f);
    if (!path.isEmpty()) field->setText(path);
    return !path.isEmpty();
  }
  const QString path = orvo::prompt().getSaveFileName(this, c, QString(), f);
  if (path.isEmpty()) return false;  // cancelled
  field->setText(path);
  return true;
}

void OverallProbabilityEstimation::openLandUseData() {
  if (!pick(false, "Open raster file", "land-use image(*.tif *.tiff)", ui.landUseField)) return;
  // landUseData, not the field, is what runSettings and the NoData tool read.
  landUseData = ui.landUseField->text();
  ui.setNoDataButton->setEnabled(true);
}

void OverallProbabilityEstimation::openPolygonSampleData() {
  pick(false, "Open vector file", "*.shp", ui.polygonField);
}

void OverallProbabilityEstimation::openPointSampleData() {
  pick(false, "Set sampling point file", "sampling file(*.csv)", ui.pointField);
}

void OverallProbabilityEstimation::setOutputPath() {
  pick(true, "Create raster file", "land-use image(*.tif *.tiff)", ui.outputField);
}

void OverallProbabilityEstimation::openDrivingData() { drivingData->pick(this); }

void OverallProbabilityEstimation::updateDrivingTable() { drivingData->updateTable(); }

void OverallProbabilityEstimation::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete) drivingData->removeSelected();
}

void OverallProbabilityEstimation::openSetNoData() {
  // The tool has no parent and is shown as its own window. If it cannot load the raster, it is
  // deleted at once.
  auto *tool = new setNoData(nullptr);
  tool->setLandUseData(landUseData);
  if (!tool->bLoaded) {
    delete tool;
    return;
  }
  tool->show();
  // When the tool finishes, the file it wrote becomes the land-use input.
  connectChecked(tool, SIGNAL(sig_finish(QString)), this, SLOT(updateRasterLayer(QString)));
}

void OverallProbabilityEstimation::updateRasterLayer(QString qstrFileName) {
  ui.landUseField->setText(qstrFileName);
  landUseData = qstrFileName;
}

PgRunSettings OverallProbabilityEstimation::runSettings() const {
  PgRunSettings s;
  s.landUse = landUseData;
  s.drivingData = drivingData->paths();
  // The combo's index, 0 for random forest and 1 for neural network in the order the items were
  // added.
  s.learner = ui.learner->currentIndex();
  s.samplingMode = samplingMethod;
  s.samplingRate = ui.rate->value() / 1000.0;
  // Listed sampling reads the point CSV. Every other mode passes the polygon field's text.
  s.sampleFile = samplingMethod == orvo::pg::ListedSampling ? ui.pointField->text()
                                                              : ui.polygonField->text();
  s.output = ui.outputField->text();
  s.decisionTrees = ui.decisionTrees->value();
  s.hiddenLayer = ui.hiddenLayer->value();
  s.runningTimes = ui.runningTimes->value();
  return s;
}

void OverallProbabilityEstimation::runModel() {
  // runWorkerAndWait keeps this window's events flowing, so the button can be clicked again during
  // a run; this guard ignores those clicks.
  if (running) return;
  const PgRunSettings s = runSettings();
  auto *worker = new calculatePgThread(this);
  worker->setParameters(s.landUse, s.drivingData, s.learner, s.samplingMode, s.samplingRate,
                        s.sampleFile, s.output, s.decisionTrees, s.hiddenLayer, s.runningTimes);
  // An output that is an input is refused before anything is read.
  const QString clash = worker->outputClash();
  if (!clash.isEmpty()) {
    outputLog(clash, false);
    delete worker;
    return;
  }
  connectChecked(worker, &calculatePgThread::sig_log, this, &OverallProbabilityEstimation::outputLog);
  // Only the overload carrying a path is forwarded, and the worker emits it only after a
  // successful write.
  connectChecked(worker, qOverload<QString>(&calculatePgThread::sig_finished), this,
                 &OverallProbabilityEstimation::calculatePgEnd);
  running = true;
  // Waits for the plain sig_finished(). A false result is reported as an interrupted run.
  if (!orvo::runWorkerAndWait(worker, this, qOverload<>(&calculatePgThread::sig_finished)))
    outputLog(QStringLiteral("The simulation was interrupted!"), false);
  running = false;
}

void OverallProbabilityEstimation::closeEvent(QCloseEvent *event) {
  // The run waits in this window's loop and reports to it: the window stays
  // until the run has ended.
  if (running) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void OverallProbabilityEstimation::outputLog(QString qstrLog, bool bState) {
  // bState marks the line as a success or a failure for the log formatting.
  ui.log->append(orvo::outputLogLine(qstrLog, bState));
}

void OverallProbabilityEstimation::calculatePgEnd(QString qstrPgFileName) {
  // Re-emits the written path so that the window's owner can use the new raster.
  const QString path = qstrPgFileName;
  emit sig_finished(path);
}
