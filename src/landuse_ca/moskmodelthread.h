#pragma once
// Worker thread of the land-use CA: one run of CMoskCAModel off the GUI thread.
//
// The caller hands copies of every input through the four setters, connects the
// signals and starts the thread. Signals, in the order a run emits them:
//   sig_log(text, true)      progress lines in bare text ("Initialising the
//                            model..", "Launching the MOSK-CA model..",
//                            "Iteration %1", "Result is saved to %1");
//   sig_process(path, i)     after the raster of iteration i has been written;
//   sig_finished()           once, at the end of every run, also a failed one;
//   sig_accurary(FoM, PA, UA) once, right after sig_finished(): one entry per
//                            iteration that finished.
// A failing input or write ends the run with one sig_log(reason, false) line,
// then sig_finished() and sig_accurary with the iterations that finished
// (possibly none); runSucceeded() tells the two outcomes apart. A stop
// request (QThread::requestInterruption) ends the run at the next phase of an
// iteration without a line: the iteration rasters go, runSucceeded() is false.

#include <QByteArray>
#include <QColor>
#include <QPoint>
#include <QString>
#include <QThread>
#include <QVector>
#include <cstdio>
#include <memory>

#include "landuse_ca/moskgrids.h"

class CMoskRandom;
class CMoskConsole;

class moskModelThread : public QThread {
  Q_OBJECT
 public:
  explicit moskModelThread(QObject *parent = nullptr);
  ~moskModelThread() override;

  void setFilePaths(QString landUseFile, QString referenceFile, QString pgFile,
                    QString constraintFile, QString outputDir);
  void setCAParas(int neighborSize, QVector<double> neighborWeights, QVector<double> dkWeights,
                  QVector<double> seedWeights, int iterations, double patchGenerate,
                  int stepSize);
  void setDemandAndRestraint(QVector<int> landDemand, QVector<QPoint> restraints);
  void setScheme(QVector<int> typeCodes, QVector<QString> typeNames, QVector<QColor> typeColors);

  // Random source of the next runs; null (the default) gives a
  // CMoskCounterRandom seeded from the system source for each run.
  void setRandomSource(std::shared_ptr<CMoskRandom> source);
  // Threads of the engine's passes over all cells; 0 (the default) is one per
  // core. The rasters and series of a run do not depend on it.
  void setThreadCount(int threads);

  // Reads a growth-probability raster (one Float32 band per type, ascending
  // code order) into a cells x bands grid in the engine's cell numbering.
  // Returns an empty grid when the file does not open, has no geotransform or
  // cannot be read; error (when given) then says why. Every value read is also
  // printed to console (when null: standard output if the console switch is
  // on), one line per cell.
  static MoskPgGrid readPgData(const QByteArray &localPath, QString *error = nullptr,
                               CMoskConsole *console = nullptr, int threads = 0);

  // Where the engine's diagnostics go during the next runs: by default
  // standard output when the program's console switch is on (orvo::console-
  // Output() when the thread is made), else nowhere; null discards them.
  void setConsoleOutput(std::FILE *output);

  // True when the last run wrote every iteration.
  bool runSucceeded() const { return bSucceeded; }

 signals:
  void sig_accurary(QVector<double> fom, QVector<double> pa, QVector<double> ua);
  void sig_finished();
  void sig_log(QString text, bool ok);
  void sig_process(QString path, int iteration);

 protected:
  void run() override;

 private:
  bool runModel(QVector<double> &fom, QVector<double> &pa, QVector<double> &ua);

  QString qstrLandUseFile;
  QString qstrReferenceFile;
  QString qstrPgFile;
  QString qstrConstraintFile;
  QString qstrOutputDir;
  int nNeighborSize = 3;
  QVector<double> vNeighborWeights;
  QVector<double> vDkWeights;
  QVector<double> vSeedWeights;
  int nIterations = 10;
  double dPatchGenerate = 0.9;
  int nStepSize = 400;
  QVector<int> vTypeCodes;
  QVector<QString> vTypeNames;
  QVector<QColor> vTypeColors;
  QVector<int> vLandDemand;
  QVector<QPoint> vRestraints;

  std::shared_ptr<CMoskRandom> randomSource;
  std::FILE *consoleOutput = nullptr;
  int nThreads = 0;
  bool bSucceeded = false;
};
