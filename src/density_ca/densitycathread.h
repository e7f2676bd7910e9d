#pragma once
// Worker of the density CA. One object does one job, chosen by its run mode:
// the urban centres of a density state raster (1), the density CA iterations
// (2), or the density-weighted urban centres of a density raster (3).
//
// Mode 2: the caller runs the setters and the three loaders in its own thread
// before start(); run() then works on the worker's grids only. Modes 1 and 3
// load their raster inside run(). Every job ends with sig_finished(), also when
// a step failed or threw; mode 2 sends sig_simulationEnd before it and sig_acc
// after it. A stop request (QThread::requestInterruption, the program
// quitting) ends a mode-2 run between the steps of an iteration; the rasters
// it wrote are removed. A request that comes after the last of those steps
// (while the last rasters are written) ends nothing: the result is complete.

#include <Eigen/Dense>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <array>
#include <memory>

#include "density_ca/densityiteration.h"
#include "density_ca/densitycarasters.h"
#include "density_ca/urbancenters.h"
#include "density_ca/zonegrowthmodel.h"

namespace orvo::density {

// The files a density simulation of `iterations` iterations writes into
// outputDir: "1.tif" .. "N.tif", "Neighbor.tif", "OP.tif".
QStringList simulationOutputPaths(const QString &outputDir, int iterations);

}  // namespace orvo::density

class densityCAThread : public QThread {
  Q_OBJECT

 public:
  enum RunMode : int { UrbanCenters = 1, DensitySimulation = 2, WeightedUrbanCenters = 3 };

  // How a density simulation (mode 2) ended.
  enum class SimulationEnd {
    Complete,  // every iteration ran
    Stopped,   // a stop request ended it; the rasters it wrote were removed
    Early      // it ended before its last iteration for another reason (a red
               // line says why); the rasters it wrote stay
  };
  Q_ENUM(SimulationEnd)

  // One urban centre handed in by addUrbanCenter.
  struct UrbanCenter {
    QPoint cell{0, 0};  // x = column, y = row
    int id = 0;
    double density = 100000.0;
    double mapY = 0.0;
    double mapX = 0.0;
  };

  explicit densityCAThread(QObject *parent = nullptr);
  ~densityCAThread() override;

  void setInputData(QString path, int mode);
  void setIterationRounds(int rounds);
  void setNeighborhoodSize(int size);
  void setProbabilityParas(double windowSize, double defaultMaxDensity);
  void setCellRadius(double radius);
  void setOutputDir(QString dir);
  void setReferenceData(QString path);
  // Only the second value is kept, as the attenuation factor.
  void setAttenuationParas(double unused, double attenuation);
  void setCenterNumber(int k);
  void setCenterSearchParas(double densityThreshold, int searchRadius);

  // Appends a centre at map point (x, y); its cell comes from the geotransform
  // in force, so call it after the loaders.
  void addUrbanCenter(double x, double y, double density);

  // Loaders of a mode-2 run, called before start(), state raster first.
  void readDensityStateData(QString path);
  void readOriginalDensityData(QString path);
  void readPgData(QString path);

  // Writers of an iteration: the grid goes to outputPath, georeferenced like
  // sourcePath.
  void saveNeighborhoodEffect(QString outputPath, QString sourcePath);
  void saveChangeProbability(QString outputPath, QString sourcePath);
  void saveUrbanDensity(QString outputPath, QString sourcePath);

  // Sets up the zone growth curves (t1 = the initial density raster, t2 = the
  // reference density raster). They are fitted by fitZoneGrowthModel, which a
  // mode-2 run calls in the worker thread before its first iteration, so the
  // caller's window stays responsive meanwhile.
  void buildZoneGrowthModel(QString initialPath, QString referencePath, QString zonePath);
  // Reads the samples and fits the curves once (in the calling thread); a
  // red line counts the zones left without a curve.
  void fitZoneGrowthModel();
  // Density change of cell (row, column) for the density, at the cell's
  // upper-left corner under the density rasters' geotransform (the grid the
  // zones were sampled on; the growth-probability raster's may differ in its
  // origin); 0 without a curve.
  double predictDensityChange(double row, double column, double density);

  // Steps of one mode-2 iteration (run() calls them, in this order).
  void calculateNeighborhoodEffect();
  void calculateChangeProbability();
  void calculateRandomFactor();
  void calculateUrbanDevelopment();
  void calculateUrbanDensity();
  void evaluateAccuracy(QString referencePath);

  // The generator and clock of the random factors (the C library's by default).
  void setRandomSource(std::shared_ptr<orvo::density::RandomSource> source);

  // Steps of modes 1 and 3 (run() calls them). Mode 3 keeps no grid: its
  // loader makes the weighted points, weightedCenterPoints().
  void readDensityData(QString path);
  void renewUrbanCenter();
  void renewWeightedUrbanCenter();
  void calculateCenterDensity(QVector<QPointF> centers);

  // Read access for callers and tests.
  int iterationRounds() const { return nIterations; }
  double piValue() const { return dPi; }
  double attenuationFactor() const { return dAttenuation; }
  double probabilityWindowSize() const { return dProbabilityWindow; }
  double defaultMaxDensity() const { return dDefaultMaxDensity; }
  int neighborhoodSize() const { return nNeighborhood; }
  int centerNumber() const { return nCenters; }
  double cellRadius() const { return dCellRadius; }
  double densityThreshold() const { return dDensityThreshold; }
  int searchRadius() const { return nSearchRadius; }
  int runMode() const { return nRunMode; }
  QString inputPath() const { return qstrInputPath; }
  QString outputDir() const { return qstrOutputDir; }
  QString referencePath() const { return qstrReferencePath; }
  QString logText() const { return qstrLog; }
  const orvo::density::GeoTransform &geoTransform() const { return adfGeoTransform; }
  const QVector<UrbanCenter> &urbanCenterList() const { return vUrbanCenters; }
  const QVector<double> &centerDensityList() const { return vCenterDensities; }
  const orvo::density::WeightedPoints &weightedCenterPoints() const { return weightedPoints; }

  // The grids; mutable so that a caller (or a test) can look at and prepare
  // them before start().
  Eigen::MatrixXd &stateGrid() { return mState; }
  Eigen::MatrixXd &constraintGrid() { return mConstraint; }
  Eigen::MatrixXd &initialDensityGrid() { return mInitialDensity; }
  Eigen::MatrixXd &neighborhoodEffectGrid() { return mNeighborhoodEffect; }
  Eigen::MatrixXd &changeProbabilityGrid() { return mChangeProbability; }
  Eigen::MatrixXd &simulatedDensityGrid() { return mSimulatedDensity; }
  QVector<Eigen::MatrixXd> &pgGrids() { return vPgGrids; }
  Eigen::MatrixXd &randomFactorGrid() { return mRandomFactor; }
  const CZoneGrowthModel *zoneModel() const { return zoneGrowthModel.get(); }
  const QVector<double> &mapeSeries() const { return vMAPE; }
  const QVector<double> &mseSeries() const { return vMSE; }
  const QVector<double> &rmseSeries() const { return vRMSE; }
  const QVector<double> &maeSeries() const { return vMAE; }
  const QVector<double> &mapePercentSeries() const { return vMAPEPercent; }

 signals:
  void sig_finished();
  void sig_urbanCenters(QVector<QPointF> centers);
  void sig_urbanCentersV2(QVector<QPointF> centers, QVector<double> densities);
  void sig_log(QString line, bool ok);
  void sig_acc(QVector<double> mapePercent, QVector<double> rmse);
  // An urban-centre search that ends without centres for another reason than
  // too few urban cells says why, just before its empty centres.
  void sig_searchFailed(QString reason);
  // How a mode-2 run ended, sent just before its sig_finished.
  void sig_simulationEnd(densityCAThread::SimulationEnd end);

 protected:
  void run() override;

 private:
  // Mode 2: the iterations over the loaded grids.
  void runDensitySimulation();
  void runJob();
  // Stores line as the log text and, when send is true, sends it with flag ok.
  void writeLog(const QString &line, bool send = true, bool ok = true);
  // Logs why a loader, or the reopening of the source raster of a write,
  // failed: "open <path> failed." or "get affine transformation parameters
  // failed." with the flag true, "read <path> failed." or "<path> is too
  // large to be read." with the flag false; nothing for a raster loaded.
  void logLoadFailure(orvo::density::LoadStatus status, const QString &path);
  void logWrite(orvo::density::WriteStatus status, const QString &outputPath,
                const QString &sourcePath, const QString &notSaved, const QString &saved);
  // The three rasters of an iteration: writing one (which touches no member
  // but its grid, so it may run beside a step that does not change that
  // grid) and sending its line.
  enum class OutputKind { NeighborhoodEffect, ChangeProbability, UrbanDensity };
  orvo::density::WriteStatus writeOutput(OutputKind kind, const QString &outputPath,
                                         const QString &sourcePath) const;
  void logOutput(OutputKind kind, orvo::density::WriteStatus status, const QString &outputPath,
                 const QString &sourcePath);
  void releaseGrids();
  // Sends the centre signal of the run mode (modes 1 and 3) once.
  void emitCenters(const QVector<QPointF> &centers, const QVector<double> &densities);
  // Logs a search that found no centres and sends empty centres; with
  // tellWindow also sig_searchFailed(reason) before them.
  void endSearchEmpty(const QString &reason, bool tellWindow = false);
  void logCenters(const QVector<QPointF> &centers);

  int nIterations = 10;
  double dPi = 3.1415926535;
  QVector<double> vMAPE;
  QVector<double> vMSE;
  QVector<double> vRMSE;
  QVector<double> vMAE;
  QVector<double> vMAPEPercent;
  QVector<Eigen::MatrixXd> vPgGrids;
  Eigen::MatrixXd mNeighborhoodEffect;
  Eigen::MatrixXd mConstraint;
  Eigen::MatrixXd mRandomFactor;
  Eigen::MatrixXd mInitialDensity;
  Eigen::MatrixXd mSimulatedDensity;
  double dAttenuation = 0.005;
  double dProbabilityWindow = 0.0;
  double dDefaultMaxDensity = 0.0;
  int nNeighborhood = 3;
  int nCenters = 5;
  double dCellRadius = 1.0;
  double dDensityThreshold = 100.0;
  int nSearchRadius = 3;
  QVector<double> vCenterDensities;
  // Mode 3: the copies of the weighted cells, as readDensityData made them.
  orvo::density::WeightedPoints weightedPoints;
  Eigen::MatrixXd mState;
  Eigen::MatrixXd mChangeProbability;
  QString qstrInputPath;
  int nRunMode = 0;
  QString qstrLog;
  QString qstrOutputDir;
  orvo::density::GeoTransform adfGeoTransform{};
  QVector<UrbanCenter> vUrbanCenters;
  QString qstrReferencePath;
  // The rasters the loaders read before the run: none may be an output.
  QString qstrDensityPath;
  QString qstrPgPath;
  std::unique_ptr<CZoneGrowthModel> zoneGrowthModel;
  bool bZoneModelFitted = false;
  bool bCentersSent = false;
  std::shared_ptr<orvo::density::RandomSource> randomSource;
  // Curves whose box holds each row's y, built when a run starts.
  QVector<QVector<int>> vRowCandidates;
  // False (with a line) when the loaded grids cannot carry an iteration.
  bool checkSimulationInputs();
  // True, after removing the rasters this run wrote (a red line names one
  // that stays), when the run was asked to stop (the program is quitting).
  bool stopRequested();
  // True when the upper-left corner of some cell of the grid lies in a curve's
  // zone (vRowCandidates built).
  bool anyCellInAZone() const;
  // Geotransform of the density rasters: the state raster's, then the
  // initial density raster's once read.
  orvo::density::GeoTransform densityGeoTransform{};
  // The rasters this run wrote so far.
  QStringList vWrittenFiles;
  SimulationEnd simulationEnd = SimulationEnd::Early;
};
