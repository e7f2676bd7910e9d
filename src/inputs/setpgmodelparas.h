#pragma once
// The growth-probability parameter editor: the land-use raster, the driving
// rasters, the sampling rule and rate and the learner of one model. OK draws
// a sample CSV and saves the growth-probability parameter file, whose path
// goes back to the window that opened the editor through sig_finished.

#include <QString>
#include <QWidget>
#include <memory>

#include "common/windowinputs.h"
#include "inputs/pgparameterfile.h"
#include "inputs/pgsampling.h"
#include "inputs/pgwindowparts.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

class setPgModelParas : public QWidget {
  Q_OBJECT

 public:
  explicit setPgModelParas(QWidget *parent = nullptr);
  ~setPgModelParas() override;

  // The land-use raster whose cells are sampled; the file is not opened here.
  void setLandUseData(QString path);
  // True enables the land-use "..." button; false changes nothing.
  void setLandUseEditable(bool editable);
  // The files of the window that opened this editor: OK refuses to save over
  // them as over the editor's own rasters and sample.
  void setWindowInputs(orvo::WindowInputs inputs) { windowInputs = std::move(inputs); }

  // Button handlers.
  void openLandUseData();
  void openDrivingData();
  void updateDrivingTable();
  void updateLearnerPages();
  void exportParameterFile();
  // Draws the sample of training cells from the land use, writing nothing;
  // false, with the box, when there is no land use it can sample.
  bool drawSample(orvo::pg::DrawnSample *sample);
  // Writes sample as a new sample CSV; true when it did (sampleFile then
  // names it), false with the box otherwise.
  bool writeSample(const orvo::pg::DrawnSample &sample);

  struct Form {
    QLineEdit *landUseField = nullptr;
    QPushButton *landUseButton = nullptr;
    QTableWidget *drivingTable = nullptr;
    QPushButton *drivingButton = nullptr;
    QComboBox *learner = nullptr;
    QRadioButton *uniform = nullptr;
    QRadioButton *random = nullptr;
    QSpinBox *rate = nullptr;
    QTabWidget *learnerPages = nullptr;
    QSpinBox *decisionTrees = nullptr;
    QSpinBox *hiddenLayer = nullptr;
    QSpinBox *runningTimes = nullptr;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
  };
  // Read access for tests.
  const Form &form() const { return ui; }
  const QString &landUsePath() const { return landUseData; }
  const QStringList &drivingPaths() const { return drivingData->paths(); }
  const QString &samplePath() const { return sampleFile; }
  int samplingMode() const { return samplingMethod; }

 signals:
  void sig_finished(QString path);

 public slots:
  void setSamplingState(QAbstractButton *button);
  void updateRasterLayer(QString path);
  void updateComboBox(int index);

 protected:
  void keyReleaseEvent(QKeyEvent *event) override;

 private:
  void buildForm();

  Form ui;
  QButtonGroup *samplingGroup = nullptr;
  std::unique_ptr<orvo::pg::DrivingDataList> drivingData;
  QString landUseData;
  QString sampleFile;
  orvo::WindowInputs windowInputs;
  int samplingMethod = orvo::pg::UniformSampling;
};
