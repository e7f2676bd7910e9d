/*
 * Builds the parameter editor's form in code, wires its buttons and runs the OK sequence. State is
 * kept in members: landUseData from the picker or setLandUseData, the driving list in drivingData,
 * samplingMethod from radio clicks, and sampleFile set by writeSample. OK validates the inputs,
 * draws a sample, asks for a save path, writes the sample CSV and then the parameter file. If a
 * later step refuses or fails, it removes the sample it wrote, so a failed save leaves no new CSV
 * behind.
 */
#include "inputs/setpgmodelparas.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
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
#include <QVBoxLayout>

#include "common/filepicker.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/windowhelpers.h"
#include "inputs/pgparameterfile.h"

using orvo::connectChecked;

namespace {

// The range is set before the value; otherwise a value such as 300 would first be clamped to the
// spin box's default maximum of 99.
QSpinBox *spinBox(int minimum, int maximum, int value) {
  auto *spin = new QSpinBox;
  spin->setRange(minimum, maximum);
  spin->setValue(value);
  return spin;
}

// A tab page holding label/spin rows, top-aligned.
QWidget *spinPage(const QVector<std::pair<const char *, QSpinBox *>> &rows) {
  auto *page = new QWidget;
  auto *layout = new QGridLayout(page);
  int r = 0;
  for (const auto &[text, spin] : rows) {
    layout->addWidget(new QLabel(QString::fromLatin1(text)), r, 0);
    layout->addWidget(spin, r++, 1);
  }
  // Column 1 stretches the spin boxes to the page width, and the stretch on the empty row after
  // the last pushes all rows to the top.
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(r, 1);
  return page;
}

}  // namespace

setPgModelParas::setPgModelParas(QWidget *parent) : QWidget(parent) {
  // buildForm must run first, because every later step uses the ui pointers it creates;
  // drivingData, for example, configures ui.drivingTable.
  buildForm();
  // The uniform radio starts checked, which matches the default samplingMethod of UniformSampling
  // until a radio is clicked.
  ui.uniform->setChecked(true);
  updateLearnerPages();
  setAttribute(Qt::WA_QuitOnClose, false);
  // With WA_DeleteOnClose, closing the editor also deletes it, so nothing may hold on to it after
  // close.
  setAttribute(Qt::WA_DeleteOnClose, true);
  drivingData = std::make_unique<orvo::pg::DrivingDataList>(ui.drivingTable);

  samplingGroup = new QButtonGroup(this);
  samplingGroup->setExclusive(true);
  samplingGroup->addButton(ui.uniform);
  samplingGroup->addButton(ui.random);
  // The group makes the two radios exclusive, and every click on either one recomputes
  // samplingMethod through setSamplingState.
  connectChecked(samplingGroup, SIGNAL(buttonClicked(QAbstractButton *)), this,
                 SLOT(setSamplingState(QAbstractButton *)));

  using W = setPgModelParas;
  connectChecked(ui.drivingButton, &QPushButton::clicked, this, &W::openDrivingData);
  connectChecked(ui.learner, SIGNAL(currentIndexChanged(int)), this, SLOT(updateComboBox(int)));
  connectChecked(ui.ok, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.cancel, &QPushButton::clicked, this, &QWidget::close);
  connectChecked(ui.landUseButton, &QPushButton::clicked, this, &W::openLandUseData);
}

setPgModelParas::~setPgModelParas() = default;

void setPgModelParas::buildForm() {
  setWindowTitle(QStringLiteral("Set Pg Model Paras"));
  setWindowIcon(QIcon(QStringLiteral(":/Orvo/icons/stepCA.png")));
  QFont font = this->font();
  font.setFamily(QStringLiteral("Times New Roman"));
  setFont(font);
  resize(800, 600);

  auto *layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Land Use Data")));
  auto *landUseRow = new QHBoxLayout;
  ui.landUseField = new QLineEdit;
  ui.landUseField->setReadOnly(true);
  ui.landUseButton = new QPushButton(QStringLiteral("..."));
  // The land-use picker stays disabled unless setLandUseEditable(true) is called.
  ui.landUseButton->setEnabled(false);
  landUseRow->addWidget(ui.landUseField, 1);
  landUseRow->addWidget(ui.landUseButton);
  layout->addLayout(landUseRow);

  layout->addWidget(new QLabel(QStringLiteral("Driving Data (Select and press the delete key to delete)")));
  auto *drivingRow = new QHBoxLayout;
  ui.drivingTable = new QTableWidget(0, 1);
  ui.drivingButton = new QPushButton(QStringLiteral("..."));
  drivingRow->addWidget(ui.drivingTable, 1);
  drivingRow->addWidget(ui.drivingButton, 0, Qt::AlignTop);
  layout->addLayout(drivingRow, 1);

  auto *group = new QGroupBox(QStringLiteral("Related Params"));
  auto *params = new QVBoxLayout(group);
  params->addWidget(new QLabel(QStringLiteral("Mining method of overall development probability")));
  ui.learner = new QComboBox;
  ui.learner->addItems({QStringLiteral("random forest"), QStringLiteral("neural network")});
  params->addWidget(ui.learner);
  params->addWidget(new QLabel(QStringLiteral("Sampling rule")));
  auto *radios = new QHBoxLayout;
  ui.uniform = new QRadioButton(QStringLiteral("Uniform Sampling"));
  ui.random = new QRadioButton(QStringLiteral("Random Sampling"));
  radios->addWidget(ui.uniform);
  radios->addWidget(ui.random);
  radios->addStretch(1);
  params->addLayout(radios);
  auto *rateRow = new QHBoxLayout;
  rateRow->addWidget(new QLabel(QStringLiteral("Sampling Rate (1/1000)")));
  // The rate is in thousandths: the default 300 becomes 0.3 when the sample is drawn and saved.
  ui.rate = spinBox(1, 1000, 300);
  rateRow->addWidget(ui.rate, 1);
  params->addLayout(rateRow);
  ui.learnerPages = new QTabWidget;
  ui.decisionTrees = spinBox(orvo::pg::kMinDecisionTrees, orvo::pg::kMaxDecisionTrees, 80);
  ui.hiddenLayer = spinBox(orvo::pg::kMinHiddenLayer, orvo::pg::kMaxHiddenLayer, 1);
  ui.runningTimes = spinBox(orvo::pg::kMinRunningTimes, orvo::pg::kMaxRunningTimes, 5);
  ui.learnerPages->addTab(spinPage({{"Decision Trees Number", ui.decisionTrees}}),
                          QStringLiteral("RF-based Paras"));
  ui.learnerPages->addTab(
      spinPage({{"Hidden Layer", ui.hiddenLayer}, {"Running Times", ui.runningTimes}}),
      QStringLiteral("NN-based Paras"));
  ui.learnerPages->setCurrentIndex(0);
  params->addWidget(ui.learnerPages);
  layout->addWidget(group);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ui.ok = new QPushButton(QStringLiteral("OK"));
  ui.cancel = new QPushButton(QStringLiteral("Cancel"));
  buttons->addWidget(ui.ok);
  buttons->addWidget(ui.cancel);
  layout->addLayout(buttons);
}

void setPgModelParas::setLandUseData(QString path) {
  landUseData = path;
  ui.landUseField->setText(path);
}

void setPgModelParas::setLandUseEditable(bool editable) {
  // The button is only ever enabled here; false does not disable a button that is already enabled.
  if (editable) ui.landUseButton->setEnabled(true);
}

void setPgModelParas::openLandUseData() {
  const QString path = orvo::pickOpenFile(this, QStringLiteral("Open raster file"),
                                          QStringLiteral("land-use image(*.tif *.tiff)"));
  // An empty path means the dialog was cancelled, so the current land use is kept.
  if (path.isEmpty()) return;
  setLandUseData(path);
}

void setPgModelParas::openDrivingData() { drivingData->pick(this); }

void setPgModelParas::updateDrivingTable() { drivingData->updateTable(); }

void setPgModelParas::updateLearnerPages() {
  orvo::pg::updateLearnerPages(ui.learner, ui.learnerPages);
}

void setPgModelParas::setSamplingState(QAbstractButton *) {
  // The clicked button is ignored; the checked radios decide, and if neither is checked the method
  // becomes RandomSampling.
  samplingMethod = orvo::pg::checkedSamplingMethod(
      {{ui.uniform, orvo::pg::UniformSampling}, {ui.random, orvo::pg::RandomSampling}},
      orvo::pg::RandomSampling);
  updateLearnerPages();
}

void setPgModelParas::updateRasterLayer(QString) {}

void setPgModelParas::updateComboBox(int) { updateLearnerPages(); }

void setPgModelParas::keyReleaseEvent(QKeyEvent *event) {
  // Only the Delete key acts here; releasing it removes the selected driving rows.
  if (event->key() == Qt::Key_Delete) drivingData->removeSelected();
}

bool setPgModelParas::drawSample(orvo::pg::DrawnSample *sample) {
  if (landUseData.isEmpty() ||
      !orvo::pg::drawSample(landUseData, samplingMethod, ui.rate->value() / 1000.0, sample)) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the land-use data!"));
    return false;
  }
  return true;
}

bool setPgModelParas::writeSample(const orvo::pg::DrawnSample &sample) {
  QString name;
  // The file name is derived inside writeSampleFile from the current date and time, and sampleFile
  // is updated only when the status is Written.
  if (orvo::pg::writeSampleFile(sample, QDateTime::currentDateTime(), &name) ==
      orvo::pg::SampleFileStatus::Written) {
    sampleFile = name;
    return true;
  }
  orvo::prompt().critical(this, QStringLiteral("error"),
                          QStringLiteral("The sample file could not be written!"));
  return false;
}

void setPgModelParas::exportParameterFile() {
  const QString error = QStringLiteral("error");
  if (landUseData.isEmpty()) {
    orvo::prompt().critical(this, error, QStringLiteral("Please check the land-use data!"));
    return;
  }
  if (drivingData->paths().isEmpty()) {
    orvo::prompt().critical(this, error, QStringLiteral("Please check the driving data!"));
    return;
  }
  // A file is saved only with the sample this press has drawn: an earlier
  // sample would not match the land use and rate now shown. It is drawn
  // before the dialog (a land use it cannot sample asks for no path) and
  // written only once the path is taken: a cancelled or refused save writes
  // nothing.
  orvo::pg::DrawnSample sample;
  if (!drawSample(&sample)) return;

  orvo::pg::PgParameters p;
  p.landUse = landUseData;
  p.drivingFiles = drivingData->paths();
  p.samplingMethod = samplingMethod;
  p.samplingRate = ui.rate->value() / 1000.0;
  // The learner is stored as its combo index: 0 is random forest and 1 is neural network, in the
  // order addItems used.
  p.learner = ui.learner->currentIndex();
  p.decisionTrees = ui.decisionTrees->value();
  p.hiddenLayer = ui.hiddenLayer->value();
  p.runningTimes = ui.runningTimes->value();

  // The save path is refused if it equals the land use, any driving file or any of the opener's
  // inputs; a refusal or a cancel returns before the sample is written.
  const QString path = orvo::pickProjectSaveFile(this);
  if (path.isEmpty() ||
      orvo::refuseInputAsOutput(this, path,
                                QStringList{p.landUse} + p.drivingFiles + windowInputs()))
    return;
  if (!writeSample(sample)) return;
  p.sampleFile = sampleFile;
  // The new sample takes a name no file had, so it is the file at path only
  // when path named no file and is that very name.
  if (orvo::refuseInputAsOutput(this, path, {p.sampleFile})) {
    QFile::remove(p.sampleFile);
    sampleFile.clear();
    return;
  }
  if (!orvo::pg::savePgParameters(path, p)) {
    // Named by no file, the sample goes with the parameter file.
    QFile::remove(p.sampleFile);
    sampleFile.clear();
    return orvo::reportNotWritten(this, QStringLiteral("The parameter file"), path);
  }

  // The box has no parent, and the signal is emitted before close, so the opener receives the path
  // before the editor goes away.
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("Pg model paras set successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  emit sig_finished(path);
  close();
}
