#pragma once
// The growth-probability estimation window: a land-use raster, its driving
// rasters, the learner and the sampling rule; "Convert" runs the
// growth-probability worker and hands the written raster on through
// sig_finished. A button opens the no-data tool on the land-use raster, whose
// copy then becomes the window's land-use raster.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "inputs/pgsampling.h"
#include "inputs/pgwindowparts.h"

class QAbstractButton;
class QButtonGroup;
class QCloseEvent;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTextBrowser;

// The values one Convert hands to the worker, in the worker's argument order.
struct PgRunSettings {
  QString landUse;
  QStringList drivingData;
  int learner = 0;
  int samplingMode = 0;
  double samplingRate = 0;
  QString sampleFile;
  QString output;
  int decisionTrees = 0;
  int hiddenLayer = 0;
  int runningTimes = 0;
};

class OverallProbabilityEstimation : public QWidget {
  Q_OBJECT

 public:
  explicit OverallProbabilityEstimation(QWidget *parent = nullptr);
  ~OverallProbabilityEstimation() override;

  // Button handlers.
  void openLandUseData();
  void openSetNoData();
  void openDrivingData();
  void updateDrivingTable();
  void openPolygonSampleData();
  void openPointSampleData();
  void setOutputPath();
  void runModel();
  void updateWidgetState();

  // What Convert passes to the worker, read from the members and widgets
  // unchecked: the point-sample path in mode 4, the polygon-sample path
  // otherwise; the rate is the spin value / 1000.
  PgRunSettings runSettings() const;

  struct Form {
    QTextBrowser *log = nullptr;
    QLineEdit *landUseField = nullptr;
    QPushButton *landUseButton = nullptr;
    QPushButton *setNoDataButton = nullptr;
    QTableWidget *drivingTable = nullptr;
    QPushButton *drivingButton = nullptr;
    QComboBox *learner = nullptr;
    QRadioButton *uniform = nullptr;
    QRadioButton *random = nullptr;
    QRadioButton *manual = nullptr;
    QRadioButton *stationary = nullptr;
    QLabel *rateLabel = nullptr;
    QSpinBox *rate = nullptr;
    QLineEdit *polygonField = nullptr;
    QPushButton *polygonButton = nullptr;
    QLineEdit *pointField = nullptr;
    QPushButton *pointButton = nullptr;
    QTabWidget *learnerPages = nullptr;
    QSpinBox *decisionTrees = nullptr;
    QSpinBox *hiddenLayer = nullptr;
    QSpinBox *runningTimes = nullptr;
    QLineEdit *outputField = nullptr;
    QPushButton *outputButton = nullptr;
    QPushButton *convert = nullptr;
  };
  // Read access for tests.
  const Form &form() const { return ui; }
  const QString &landUsePath() const { return landUseData; }
  const QStringList &drivingPaths() const { return drivingData->paths(); }
  int samplingMode() const { return samplingMethod; }
  bool isRunning() const { return running; }

 signals:
  void sig_finished(QString path);

 public slots:
  void setSamplingState(QAbstractButton *button);
  void updateRasterLayer(QString qstrFileName);
  void updateComboBox(int _nIndex);
  void outputLog(QString qstrLog, bool bState);
  void calculatePgEnd(QString qstrPgFileName);

 protected:
  void keyReleaseEvent(QKeyEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 private:
  void buildForm();
  // A single-file picker: the chosen path shown in field, or the error box.
  bool pick(bool save, const char *caption, const char *filter, QLineEdit *field);

  Form ui;
  QButtonGroup *samplingGroup = nullptr;
  std::unique_ptr<orvo::pg::DrivingDataList> drivingData;
  QString landUseData;
  int samplingMethod = orvo::pg::UniformSampling;
  bool running = false;
};
